// The shipped terminal types: each loads, is chosen by its session.term name,
// names only commands the commander has, and its key tables come back out of
// the keyboard encoder as written.
#include "TermFixture.h"

#include "app/JsonFile.h"
#include "terminal/emulator/KeySequenceCode.h"
#include "terminal/emulator/TermDefinition.h"
#include "testing/TestSupport.h"

#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>

#include <json/value.h>

#include <gtest/gtest.h>

namespace test_TermTypesTest {

namespace {

// The command and key-table tests loop over this list, so a type missing here goes unchecked by
// them.
const char* const shippedNames[] = {"vt52", "vt100", "vt220", "xterm", "xterm-256color"};

// The result of the read is not passed on; callers look at the value itself, as the isObject()
// asserts do.
Json::Value shippedFile(const char* name)
{
    Json::Value root;
    readJsonFile(TestSupport::shippedPath(QString("terminal/terms/%1.term").arg(name)), root);
    return root;
}

// The Qt key and modifiers that a key-table code stands for.
void decode(uint16_t code, int& key, int& modifiers)
{
    // The low byte is the key. Special moves it to the range where Qt keeps its non-character
    // keys: 0x13 with Special gives 0x01000013, which is Qt::Key_Up.
    key = code & 0xFF;
    if (code & KeySequenceCode::Special)
        key |= 0x01000000;
    modifiers = 0;
    if (code & KeySequenceCode::Shift)
        modifiers |= Qt::ShiftModifier;
    if (code & KeySequenceCode::Ctrl)
        modifiers |= Qt::ControlModifier;
    if (code & KeySequenceCode::Alt)
        modifiers |= Qt::AltModifier;
    if (code & KeySequenceCode::Meta)
        modifiers |= Qt::MetaModifier;
    if (code & KeySequenceCode::Keypad)
        modifiers |= Qt::KeypadModifier;
}

} // namespace

TEST(TermTypes, ShippedTypesAreChosenBySessionName)
{
    struct Case {
        QByteArray sessionTerm;
        QByteArray name;
        int family;
        int level;
        // The answer to ESC [ c. An empty one means that nothing may be sent, as for VT52, which
        // is asked by ESC Z further down.
        QByteArray primaryReply;
    } cases[] = {
        {"VT52", "vt52", TermDefinition::Vt, 0, ""},
        {"vt100", "vt100", TermDefinition::Vt, 1, "\x1b[?1;2c"},
        {"Vt220", "vt220", TermDefinition::Vt, 2, "\x1b[?62;1;2;6;7;8;9c"},
        {"xterm", "xterm", TermDefinition::Xterm, 4, "\x1b[?64;1;2;6;9;15;18;21;22c"},
        // The type new sessions get: the xterm family's replies, keys and modes.
        {"XTERM-256color", "xterm-256color", TermDefinition::Xterm, 4, "\x1b[?64;1;2;6;9;15;18;21;22c"},
    };
    for (const Case& c : cases) {
        // The names are given in mixed case on purpose: "Vt220" has to find vt220, so the choice
        // must not depend on case.
        TermFixture t(4, 20, c.sessionTerm);
        const TermDefinition* definition = t.core().definition();
        EXPECT_EQ(definition->name, c.name);
        EXPECT_EQ(definition->family, c.family) << c.name.constData();
        EXPECT_EQ(definition->level(), c.level) << c.name.constData();
        // The query that follows has to be parsed, so a type without a pattern ends the test here.
        ASSERT_TRUE(definition->pattern) << c.name.constData();
        EXPECT_EQ(t.ask("\x1b[c"), c.primaryReply) << c.name.constData();
    }
    // VT52 identifies itself in its own way.
    TermFixture vt52(4, 20, "vt52");
    EXPECT_EQ(vt52.ask("\x1bZ"), "\x1b/Z");
}

TEST(TermTypes, TheTypeWithAllColoursIsTheXtermType)
{
    // Programs tell the two apart only by the colours their database gives
    // them; the terminal itself answers, parses and sends keys as one.
    const Json::Value xterm = shippedFile("xterm");
    // Two files that both failed to load would compare equal as null values; this makes sure there
    // is something to compare.
    ASSERT_TRUE(xterm.isObject());
    EXPECT_EQ(shippedFile("xterm-256color"), xterm);
}

TEST(TermTypes, PatternsNameOnlyExistingCommands)
{
    QSet<QByteArray> commands;
    const QMetaObject& meta = SuperCommander::staticMetaObject;
    // Starting at methodOffset() leaves out what the base classes declare, so a group cannot pass
    // by naming a QObject slot such as deleteLater.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        commands.insert(meta.method(i).name());
    // Finds named groups that start with a capital: "(?<CursorUp>" yields CursorUp. A group
    // starting in lower case is passed over and need not be a command.
    const QRegularExpression groupName(R"(\(\?<([A-Z]\w*)>)");
    for (const char* name : shippedNames) {
        const Json::Value root = shippedFile(name);
        const QString match = QString::fromStdString(root["input"]["match"].asString());
        const Json::Value& aliases = root["input"]["aliases"];
        int named = 0;
        for (auto it = groupName.globalMatch(match); it.hasNext();) {
            const QByteArray group = it.next().captured(1).toUtf8();
            QByteArray command = group;
            // By default the command is the group name with its first letter lowered, CursorUp
            // giving cursorUp. The expression above lets only A to Z in here, so the arithmetic
            // holds. An alias for the whole group name replaces the result.
            command[0] = char(command[0] - 'A' + 'a');
            if (aliases.isMember(group.toStdString()))
                command = QByteArray::fromStdString(aliases[group.toStdString()].asString());
            EXPECT_TRUE(commands.contains(command)) << name << " " << group.constData();
            // PCRE2, which QRegularExpression uses, has long limited group names to 32 characters;
            // one name over the limit keeps the whole pattern from compiling.
            EXPECT_LE(group.size(), 32) << group.constData();
            ++named;
        }
        // With an empty or misread pattern the loop would check nothing and pass, so a least
        // number of groups is asked for.
        EXPECT_GT(named, 10) << name;
    }
}

TEST(TermTypes, KeyTablesRoundTripThroughTheEncoder)
{
    for (const char* name : shippedNames) {
        const Json::Value root = shippedFile(name);
        for (const char* mode : {"normal", "application"}) {
            const Json::Value& table = root["output"][mode];
            ASSERT_TRUE(table.isObject()) << name << " " << mode;
            TermFixture t(4, 20, name);
            const bool application = qstrcmp(mode, "application") == 0;
            // Both modes are switched together: the "application" table is checked with keypad and
            // cursor keys in application mode, the "normal" one with neither.
            t.core().setApplicationKeypad(application);
            t.core().setApplicationCursorKeys(application);
            for (const std::string& keys : table.getMemberNames()) {
                const std::vector<uint16_t> codes = KeySequenceCode::encode(QString::fromStdString(keys));
                // An entry stands for one key press, so its name must encode to exactly one code;
                // the assert also guards codes[0] below.
                ASSERT_EQ(codes.size(), 1u) << name << " " << keys;
                int key, modifiers;
                decode(codes[0], key, modifiers);
                EXPECT_EQ(t.core().keySequence(key, modifiers, QString()), QByteArray::fromStdString(table[keys].asString()))
                    << name << " " << mode << " " << keys;
            }
        }
    }
}

} // namespace test_TermTypesTest
