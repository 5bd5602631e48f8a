/*
 * Presses keys into a kit window's key map and checks which commands run, what the status bar says
 * and whether the key was taken. SetUp() loads actions that write to a script array named log,
 * bind() adds entries from JSON, and press() hands over one key unit at a time together with
 * pending, so a chord needs its presses in order and in a mode its entry allows. log() then shows
 * the commands in the order they ran. The test of keyPatternDisplayText() needs no window and
 * works on encoded patterns alone.
 */
#include "actions/KeyPatternText.h"
#include "actions/SuperAction.h"
#include "actions/SuperKeymap.h"
#include "actions/WindowActions.h"
#include "actions/tests/ActionsTestClasses.h"
#include "app/DebugLog.h"
#include "app/KeySequenceEncoder.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>

namespace test_SuperKeymapTest {

// The three values share 0x0400 for Ctrl and carry the letter's ASCII code below it: 0x0400 +
// 0x4B, the code of K, is 0x044B.
constexpr uint16_t kCtrlK = 0x044B;
constexpr uint16_t kCtrlC = 0x0443;
constexpr uint16_t kCtrlX = 0x0458;

class KeymapFixture : public testing::Test {
protected:
    void SetUp() override
    {
        run("var log = []; function note(x) { log.push(x); }");
        actions()->loadActions(QJsonDocument::fromJson(R"js({
            "T.D": {"script": "(function () { note('d'); })"},
            "T.Repeat": {"script": "(function () { note('r'); })"},
            "T.Named": {"script": "(function (action, keys) { note('reg:' + keys.reg); })"},
            "T.Chord": {"script": "(function () { note('chord'); })"},
            "T.Shipped": {"script": "(function () { note('shipped'); })"},
            "T.User": {"script": "(function () { note('user'); })"}})js")
                                   .toVariant()
                                   .toMap());
        pending = QVariantMap();
    }
    SuperAction* actions() const
    {
        return qobject_cast<WindowActions*>(fixture.window()->actionEngine())->registry();
    }
    SuperKeymap* keymap() const
    {
        return qobject_cast<WindowActions*>(fixture.window()->actionEngine())->keymap();
    }
    QVariant run(const char* script) { return fixture.window()->evaluate(script).toVariant(); }
    QString log() { return run("log.join(',')").toString(); }
    // Within a group the entry added last is tried first, and group 1 comes after group 0 even
    // when it was added later.
    void bind(const char* json, int group = 0)
    {
        keymap()->addKeys(QJsonDocument::fromJson(json).toVariant().toList(), group);
    }
    // Serves real QChar values. A literal such as 'd' picks the other overload, because char
    // converts to uint16_t by a built-in conversion, which C++ ranks above QChar's constructor.
    bool press(QChar key, Tovik::KeyModes mode) { return keymap()->handleKeyPress(key.unicode(), mode, pending); }
    bool press(uint16_t unit, Tovik::KeyModes mode) { return keymap()->handleKeyPress(unit, mode, pending); }
    QString status() const { return fixture.kit()->statusTip(); }
    QString level() const { return fixture.kit()->property("messageLevel").toString(); }

    ActionsWindow fixture;
    QVariant pending;
};

TEST_F(KeymapFixture, ACountTypedInCommandModeRepeatsOnlyRepeatableEntries)
{
    // The 3 is held back as a count and does not reach the widget. Before d it gives three runs;
    // before x, which is not repeatable, it is spent on a single one.
    bind(R"js([{"keys": "d", "modes": "command", "action": "T.Repeat", "repeatable": true},
             {"keys": "x", "modes": "command", "action": "T.D"}])js");
    EXPECT_TRUE(press('3', Tovik::CommandMode));
    EXPECT_EQ(status(), "(3) was pressed. Waiting for more keys...");
    EXPECT_EQ(level(), "InfoMessage");
    EXPECT_TRUE(press('d', Tovik::CommandMode));
    EXPECT_EQ(log(), "r,r,r");
    EXPECT_EQ(status(), "");
    press('3', Tovik::CommandMode);
    press('x', Tovik::CommandMode);
    EXPECT_EQ(log(), "r,r,r,d");
}

TEST_F(KeymapFixture, DigitsAreKeysInNormalModeAndZeroStartsNoCount)
{
    // The first entry names no mode and works in normal mode, where 3 is an ordinary key. In
    // command mode a 0 with no digit before it cannot be a count, so its own entry runs at once.
    bind(R"js([{"keys": "3", "action": "T.D"}, {"keys": "0", "modes": "command", "action": "T.Repeat"}])js");
    EXPECT_TRUE(press('3', Tovik::NormalMode));
    EXPECT_EQ(log(), "d");
    EXPECT_TRUE(press('0', Tovik::CommandMode));
    EXPECT_EQ(log(), "d,r");
}

TEST_F(KeymapFixture, AHugeCountIsCappedAndTheGuiThreadGoesOn)
{
    bind(R"js([{"keys": "d", "modes": "command", "action": "T.Repeat", "repeatable": true}])js");
    // Only push and join of log are used, so a counter object can take the array's place and a run
    // of thousands is not stored item by item.
    run("log = { n: 0, push: function () { this.n += 1; }, join: function () { return String(this.n); } }");
    for (const QChar digit : QStringLiteral("999999999"))
        press(digit, Tovik::CommandMode);
    press('d', Tovik::CommandMode);
    EXPECT_GT(log().toInt(), 0);
    EXPECT_LE(log().toInt(), SuperKeymap::kMaxCount);
    // A command that costs 5 ms would hold the window for 50 s at the capped
    // count: the repetitions stop after about a second, far short of the cap
    // however slow the machine.
    run("log = { n: 0, push: function () { this.n += 1; var t = Date.now(); while (Date.now() - t < 5) {} },"
        " join: function () { return String(this.n); } }");
    for (const QChar digit : QStringLiteral("999999999"))
        press(digit, Tovik::CommandMode);
    press('d', Tovik::CommandMode);
    EXPECT_GT(log().toInt(), 0);
    // Half the cap of 10,000 is 5,000 runs, or 25 s at 5 ms each; a stop after about a second
    // comes near 200, so the bound has ample room.
    EXPECT_LT(log().toInt(), SuperKeymap::kMaxCount / 2);
}

TEST_F(KeymapFixture, AnUnfinishedSequenceWaitsAndAWrongKeyEndsItWithAWarning)
{
    bind(R"js([{"keys": "<Ctrl+K><Ctrl+C>", "action": "T.Chord"}])js");
    EXPECT_TRUE(press(kCtrlK, Tovik::NormalMode));
    EXPECT_EQ(status(), "(Ctrl+K) was pressed. Waiting for more keys...");
    // True although nothing ran: a key that breaks a sequence is consumed with it and does not
    // reach the widget.
    EXPECT_TRUE(press(kCtrlX, Tovik::NormalMode));
    EXPECT_EQ(status(), "The key combination (Ctrl+K, Ctrl+X) is not a command.");
    EXPECT_EQ(level(), "WarningMessage");
    EXPECT_EQ(fixture.kit()->property("messageTimeout").toInt(), 3000);
    // The sequence was dropped: the chord works from the start again.
    press(kCtrlK, Tovik::NormalMode);
    press(kCtrlC, Tovik::NormalMode);
    EXPECT_EQ(log(), "chord");
    // A single unbound key goes on to the widget without a word.
    fixture.kit()->setStatusTip(QString());
    EXPECT_FALSE(press('q', Tovik::NormalMode));
    EXPECT_EQ(status(), "");
}

// Whatever a command said in the status bar was wiped as soon as its key
// had run; a script stopped for running too long was never reported so.
TEST_F(KeymapFixture, ACommandsOwnStatusMessageOutlivesTheKeyThatRanIt)
{
    constexpr uint16_t kF7 = 0x0136;
    bind(R"js([{"keys": "<F7>", "script": "(function () { window.activeKit.setStatusMessage('said by the script'); })"},
               {"keys": "<Ctrl+K><F7>", "script": "(function () { window.activeKit.setStatusMessage('said by the chord'); })"},
               {"keys": "<Ctrl+K><Ctrl+C>", "action": "T.Chord"}])js");
    struct Case {
        std::vector<uint16_t> keys;
        const char* status;
    };
    const Case cases[] = {
        {{kF7}, "said by the script"},
        {{kCtrlK, kF7}, "said by the chord"},
        // A command that says nothing clears what the key map said while it waited.
        {{kCtrlK, kCtrlC}, ""},
    };
    for (const Case& c : cases) {
        fixture.kit()->setStatusTip(QString());
        for (const uint16_t key : c.keys)
            EXPECT_TRUE(press(key, Tovik::NormalMode));
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(KeymapFixture, TheFirstCompleteMatchWinsAndTheUserFileComesFirst)
{
    // Once g is complete it runs, so gg does not get to its second key: two presses give d twice.
    // <F5> is bound twice in one group, and the later T.User wins.
    bind(R"js([{"keys": "<F5>", "action": "T.Shipped"}, {"keys": "g", "action": "T.D"}, {"keys": "gg", "action": "T.Chord"}])js");
    bind(R"js([{"keys": "<F5>", "action": "T.User"}])js");
    press(uint16_t(0x0134), Tovik::NormalMode);
    press('g', Tovik::NormalMode);
    press('g', Tovik::NormalMode);
    EXPECT_EQ(log(), "user,d,d");
}

TEST_F(KeymapFixture, ConditionsThatAreFalseThrowOrAreNoBooleanKeepAnEntryOut)
{
    // The newest entry is tried first, so for a the three conditional ones are asked before the
    // plain one; each falls out, the number 1 because it is truthy but no boolean, and T.D is
    // left. A blank condition counts as none.
    bind(R"js([{"keys": "a", "action": "T.D"},
             {"keys": "a", "action": "T.User", "when": "false"},
             {"keys": "a", "action": "T.User", "when": "(function () { throw new Error('x'); })"},
             {"keys": "a", "action": "T.User", "when": "() => 1"},
             {"keys": "b", "action": "T.User", "when": "() => true"},
             {"keys": "c", "action": "T.User", "when": " "}])js");
    press('a', Tovik::NormalMode);
    press('b', Tovik::NormalMode);
    press('c', Tovik::NormalMode);
    EXPECT_EQ(log(), "d,user,user");
}

TEST_F(KeymapFixture, NamedGroupsReachTheActionAndModesAreReadWithoutCase)
{
    bind(R"js([{"keys": "\"(?P<reg>[a-z])y", "modes": "Normal, COMMAND", "action": "T.Named"},
             {"keys": "z", "modes": "nonsense", "action": "T.D"},
             {"keys": "", "action": "T.D"}, {"keys": "(", "action": "T.D"}, {"keys": "w"}, 7])js");
    // Of six items only the first loads: the others have an unknown mode, empty keys, an unclosed
    // group, neither action nor script, or are no object at all.
    EXPECT_EQ(keymap()->entryCount(0), 1);
    press('"', Tovik::CommandMode);
    press('q', Tovik::CommandMode);
    press('y', Tovik::CommandMode);
    EXPECT_EQ(log(), "reg:q");
    EXPECT_FALSE(press('"', Tovik::RemoteMode));
}

// One entry nesting its groups thousands deep would exhaust the stack of
// the pattern compiler at every start: it is skipped, the others load.
TEST_F(KeymapFixture, KeysNestingGroupsTooDeeplyAreSkippedAndTheRestLoad)
{
    QVariantList entries;
    // Both depths are past the limit, the greater one far past it; the four nested groups added
    // below stay within it and match a plain x.
    for (const int depth : {1500, 20000}) {
        entries.append(QVariantMap{{"keys", QString(depth, QLatin1Char('(')) + QLatin1Char('q') + QString(depth, QLatin1Char(')'))},
                                   {"modes", "command"},
                                   {"action", "T.Repeat"}});
    }
    entries.append(QVariantMap{{"keys", "((((x))))"}, {"modes", "command"}, {"action", "T.D"}});
    keymap()->addKeys(entries, 0);
    EXPECT_EQ(keymap()->entryCount(0), 1);
    EXPECT_TRUE(press('x', Tovik::CommandMode));
    EXPECT_EQ(log(), "d");
}

TEST_F(KeymapFixture, MapEntriesSendTheirKeysOnceWithTheCountInFront)
{
    // A map entry types keys into the focused widget. With a count of 4 it sends 4ab, leaving the
    // repeating to the receiver, and not abababab.
    bind(R"js([{"keys": "m", "modes": "local", "map": "ab", "repeatable": true}])js");
    QLineEdit edit;
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == &edit; }));
    press('4', Tovik::LocalMode);
    press('m', Tovik::LocalMode);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return edit.text() == "4ab"; })) << qPrintable(edit.text());
}

TEST_F(KeymapFixture, ScriptEntriesCompileOnceAndToolShortcutsWaitBehindTheFiles)
{
    run("var compiled = 0");
    // The counter goes up when the source is evaluated, not when the function is called: two
    // presses of s give two notes and one compilation.
    bind(R"js([{"keys": "s", "script": "compiled += 1, (function (keys) { note('script'); })"}])js");
    bind(R"js([{"keys": "s", "script": "note('tool')"}, {"keys": "t", "script": "note('tool')"}])js", 1);
    press('s', Tovik::NormalMode);
    press('s', Tovik::NormalMode);
    press('t', Tovik::NormalMode);
    EXPECT_EQ(log(), "script,script,tool");
    EXPECT_EQ(run("compiled").toInt(), 1);
}

TEST_F(KeymapFixture, KeysOfAnActionAreThoseOfItsFirstEntryInTheModes)
{
    bind(R"js([{"keys": "<Ctrl+K>|<F5>", "modes": "normal", "action": "T.D"}, {"keys": "<F6>", "modes": "remote", "action": "T.D"}])js");
    QAction* action = actions()->findOrCreateAction("T.D");
    EXPECT_EQ(keyPatternDisplayText(keymap()->keysForAction(action, Tovik::NormalMode)), "Ctrl+K");
    EXPECT_EQ(keyPatternDisplayText(keymap()->keysForAction(action, Tovik::RemoteMode)), "F6");
    EXPECT_EQ(keymap()->keysForAction(action, Tovik::LocalMode), "");
}

TEST(KeyPatternText, ReadableTextOfUnitsAndOfTheFirstAlternative)
{
    struct Case {
        const char* keys;
        const char* display;
    };
    // A comma sets a named key off from its neighbours, while plain characters stay together. Only
    // a bare | ends the first alternative: inside brackets or after a backslash it is part of the
    // key pattern, and at the very start it leaves the first alternative empty.
    const Case cases[] = {
        {"<Ctrl+K><Ctrl+C>", "Ctrl+K, Ctrl+C"},
        {"gg", "gg"},
        {"d<Ctrl+W>", "d, Ctrl+W"},
        {"<Ctrl+K>|<F5>", "Ctrl+K"},
        {"[a|b]x|y", "[a|b]x"},
        {"a\\|b|c", "a\\|b"},
        {"|x", ""},
        {"<Shift+Tab><Esc>", "Shift+Tab, Esc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyPatternDisplayText(KeySequenceEncoder::encode(c.keys, true)), c.display) << c.keys;
}

TEST_F(KeymapFixture, FiveHundredEntriesStillFindTheirMatchWhateverTheirFirstKey)
{
    // Entries that begin with a fixed key and entries whose pattern may begin
    // with any key, interleaved: each press must reach the newest match.
    QVariantList entries;
    for (int i = 0; i < 500; ++i) {
        QVariantMap entry;
        entry["keys"] = i % 5 == 0 ? QStringLiteral("(?:<F%1>|<Ctrl+F%1>)").arg(1 + i % 12)
                                   : QStringLiteral("<Ctrl+Alt+F%1>%2").arg(1 + i % 12).arg(QChar('a' + i % 26));
        entry["script"] = QStringLiteral("note(%1)").arg(i);
        entries.append(entry);
    }
    keymap()->addKeys(entries, 0);
    press(uint16_t(0x0130 + 4), Tovik::NormalMode); // F5: entries 495, 485, ... with 1 + i % 12 == 5
    // An F5 entry needs i divisible by 5 and i % 12 == 4, which gives 40, 100, 160 and so on in
    // steps of 60; the largest below 500 is 460.
    EXPECT_EQ(log(), "460");
    // F1 is 0x0130, so this is F3 with Ctrl and Alt. Entry 494 wants just that, then a: 494 % 12
    // is 2, and 494 % 26 is 0.
    press(uint16_t(0x0C00 | 0x0130 + 2), Tovik::NormalMode);
    press(QChar('a' + 494 % 26), Tovik::NormalMode);
    EXPECT_EQ(log(), "460,494");

    // Patterns that begin with a choice of keys, plain or not: each is still
    // reached by the keys it can begin with, and only by those.
    bind(R"js([{"keys": "[<F13><F14>]x", "script": "note('choice')"},
               {"keys": "[^<F13>]y", "script": "note('negated')"},
               {"keys": "[<F15>-<F16>]", "script": "note('range')"},
               {"keys": "[<F17>]{0,1}<F18>", "script": "note('optional')"},
               {"keys": "[<F19>]*z", "script": "note('repeated')"}])js");
    // By the same count 0x013C is F13 and 0x0143 is F20. Two of the one-key cases check the
    // zero-length forms: 0x0141 is F18 with the optional F17 left out, and z alone runs at once
    // although [^<F13>]y could also begin with it.
    const struct {
        std::vector<uint16_t> keys;
        const char* note;
    } cases[] = {
        {{0x013D, 'x'}, "choice"},   {{0x013C, 'x'}, "choice"},   {{0x0143, 'y'}, "negated"},
        {{0x013F}, "range"},         {{0x0141}, "optional"},       {{0x0140, 0x0141}, "optional"},
        {{'z'}, "repeated"},         {{0x0142, 0x0142, 'z'}, "repeated"},
    };
    for (const auto& c : cases) {
        run("log = []");
        for (const uint16_t key : c.keys)
            press(key, Tovik::NormalMode);
        EXPECT_EQ(log(), c.note) << c.note;
    }
}

// A user's pattern such as "(x*)*y" backtracks without bound on a run of x:
// matching it held the GUI thread for minutes. Its matches end at the regex
// layer's limits and count as no match, logged once for the entry; the other
// entries go on, and short sequences of the same pattern still match.
TEST_F(KeymapFixture, APatternThatBacktracksWithoutBoundEndsAsNoMatchAtTheLimits)
{
    constexpr uint16_t kF6 = 0x0135;
    // Added last, <F6>x*z is tried first and keeps the run of x alive, so each x is still taken
    // after the other pattern has been given up.
    bind(R"js([{"keys": "<F6>(x*)*y", "modes": "normal", "action": "T.Chord"},
               {"keys": "<F6>x*z", "modes": "normal", "action": "T.D"}])js");
    const QString logFolder = fixture.profile().profileFolder() + "/terminal/logs/debug";
    setDebugLogEnabled(true);
    for (const char end : {'z', 'y'}) {
        press(kF6, Tovik::NormalMode);
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(press('x', Tovik::NormalMode)) << i;
        press(uint16_t(end), Tovik::NormalMode);
    }
    setDebugLogEnabled(false);
    // The "y" that ends the second run finds the bounded entry gone from the
    // sequence's candidates: it was rejected like any key that matches nothing.
    EXPECT_EQ(log(), "d");
    EXPECT_EQ(status(), QString("The key combination (F6, %1y) is not a command.").arg(QString(40, 'x')));
    QString logText;
    for (const QString& name : QDir(logFolder).entryList({"*.log"}, QDir::Files))
        logText += QString::fromUtf8(TestSupport::readFile(logFolder + '/' + name));
    EXPECT_EQ(logText.count("Key maps: the keys (F6, (x*)*y) hit the matching limits and count as no match"), 1)
        << logText.toStdString();

    // Two x can be split in few ways, so the match ends within the limits. The entry was dropped
    // from the long sequence alone and is tried afresh in a new one.
    press(kF6, Tovik::NormalMode);
    press('x', Tovik::NormalMode);
    press('x', Tovik::NormalMode);
    press('y', Tovik::NormalMode);
    EXPECT_EQ(log(), "d,chord");
}

} // namespace test_SuperKeymapTest
