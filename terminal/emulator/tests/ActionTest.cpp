/*
 * Checks how an action given as names and texts becomes a typed call. The first tests use
 * ActionParser alone, for converting texts and for matching arguments to parameters by name. The
 * others send actions through the commander's invokeAction and read the effect from the screen
 * row, the returned QVariant or a signal. Within a test the screen carries over, so each expected
 * row depends on the calls before it.
 */
#include "TermFixture.h"

#include "terminal/emulator/ActionParser.h"

#include <QMetaType>

#include <cstring>

#include <gtest/gtest.h>

namespace test_ActionTest {

TEST(ActionParser, ConvertsArgumentTexts)
{
    EXPECT_EQ(ActionParser::convertArgument(QMetaType::Int, "07").intValue, 7);
    // Text that is no number, or one too large for an int, gives 0 and not an error.
    EXPECT_EQ(ActionParser::convertArgument(QMetaType::Int, "abc").intValue, 0);
    EXPECT_EQ(ActionParser::convertArgument(QMetaType::Int, "99999999999").intValue, 0);
    EXPECT_FALSE(ActionParser::convertArgument(QMetaType::Bool, "FALSE").boolValue);
    EXPECT_FALSE(ActionParser::convertArgument(QMetaType::Bool, "").boolValue);
    EXPECT_FALSE(ActionParser::convertArgument(QMetaType::Bool, "0").boolValue);
    // Only the false spellings above are tested as false; other text such as "no" counts as true.
    EXPECT_TRUE(ActionParser::convertArgument(QMetaType::Bool, "no").boolValue);
    // UChar takes the character code, so "7" is 0x37 and not 7.
    EXPECT_EQ(ActionParser::convertArgument(QMetaType::UChar, "7").charValue, 0x37);
    EXPECT_EQ(ActionParser::convertArgument(QMetaType::UChar, "").charValue, 0);
    EXPECT_EQ(ActionParser::convertArgument(QMetaType::QString, "\xC3\xA9").string, QString::fromUtf8("\xC3\xA9"));
    // A type without a conversion is recognised by its null data pointer.
    EXPECT_EQ(ActionParser::convertArgument(QMetaType::QPoint, "1").data(), nullptr);
    EXPECT_EQ(ActionParser::convertArgument(QByteArray("Qt::Orientation"), "2").intValue, 2);
}

TEST(ActionParser, BindsByParameterName)
{
    // The arguments are listed in the opposite order to the parameters, so the values land
    // correctly only if they are matched by name: out[0] is line, 3.
    ActionParser action("terminal", "moveCursor", {{"column", "5"}, {"line", "3"}});
    std::vector<ActionArgument> out;
    const QList<int> types{QMetaType::Int, QMetaType::Int};
    ASSERT_TRUE(action.invocationArguments({"line", "column"}, types, {"int", "int"}, {}, out));
    EXPECT_EQ(out[0].intValue, 3);
    EXPECT_EQ(out[1].intValue, 5);
    // A surplus name makes the match fail; it is not ignored.
    ActionParser extra("terminal", "moveCursor", {{"column", "5"}, {"line", "3"}, {"page", "1"}});
    EXPECT_FALSE(extra.invocationArguments({"line", "column"}, types, {"int", "int"}, {}, out));
    // A default fills a name the action lacks.
    ActionParser partial("terminal", "moveCursor", {{"line", "3"}});
    EXPECT_TRUE(partial.invocationArguments({"line", "column"}, types, {"int", "int"}, {{"column", "9"}}, out));
    EXPECT_EQ(out[1].intValue, 9);
}

TEST(ActionHandler, PicksTheCandidateWhoseParametersFit)
{
    TermFixture t(10, 20);
    // The carriage return puts the cursor on column 0, where the deletions then take place.
    t.feed("abcdefgh\r");
    // No arguments: the clone without parameters runs with the default count 1.
    EXPECT_TRUE(t.commander->invokeAction(ActionParser("terminal", "deleteCharacter", {})));
    EXPECT_EQ(t.row(0), "bcdefgh");
    // The row is "bcdefgh" by now, so a count of 3 removes b, c and d.
    EXPECT_TRUE(t.commander->invokeAction(ActionParser("terminal", "deleteCharacter", {{"count", "3"}})));
    EXPECT_EQ(t.row(0), "efgh");
    // Only a column: no candidate has exactly that parameter set.
    EXPECT_FALSE(t.commander->invokeAction(ActionParser("terminal", "moveCursor", {{"column", "5"}})));
    EXPECT_FALSE(t.commander->invokeAction(ActionParser("terminal", "moveCursor", {{"bogus", "5"}})));
    // The object name must match exactly: neither an empty name nor a different case is accepted.
    EXPECT_FALSE(t.commander->invokeAction(ActionParser("", "deleteCharacter", {})));
    EXPECT_FALSE(t.commander->invokeAction(ActionParser("Terminal", "deleteCharacter", {})));
    EXPECT_FALSE(t.commander->invokeAction(ActionParser("terminal", "noSuchCommand", {})));

    QVariant result;
    EXPECT_TRUE(t.commander->invokeAction(ActionParser("session", "windowColumns", {}), &result));
    EXPECT_EQ(result.toInt(), 20);
    EXPECT_TRUE(t.commander->invokeAction(ActionParser("terminal", "lineFeed", {}), &result));
    // The variant still held 20 from the call before, so this shows that a command without a
    // result clears it.
    EXPECT_TRUE(result.isNull());

    // A signal is an action too.
    int rows = 0;
    QObject::connect(t.commander.get(), &SuperCommander::windowSizeChanged, [&rows](int r, int) { rows = r; });
    EXPECT_TRUE(t.commander->invokeAction(
        ActionParser("terminal", "windowSizeChanged", {{"rows", "7"}, {"columns", "9"}})));
    EXPECT_EQ(rows, 7);
}

// The commander refills one record per sequence with names taken from the
// pattern, so a command keeps its name data from call to call: the candidate
// found for one set of argument names must not be reused for another.
TEST(ActionHandler, ReusedRecordFollowsItsArgumentNames)
{
    TermFixture t(10, 20);
    t.feed("abcdefghijklmnop\r");
    // The names are held outside the lambda so that successive calls pass the same arrays, the
    // situation in which a stale candidate could be picked.
    const QByteArray name("deleteCharacter");
    const QByteArray count("count");
    const QByteArray bogus("bogus");
    ActionParser record("terminal");
    auto run = [&](const QByteArray* argument, const char* value) {
        // Arguments stay in the record between calls, so they must be cleared before the next set
        // is filled in.
        record.clearArguments();
        if (argument)
            record.setArgument(*argument, value, int(std::strlen(value)));
        record.setName(name);
        return t.commander->invokeAction(record);
    };
    EXPECT_TRUE(run(&count, "3"));
    EXPECT_EQ(t.row(0), "defghijklmnop");
    EXPECT_TRUE(run(&count, "2"));
    EXPECT_EQ(t.row(0), "fghijklmnop");
    // With no argument the default count of 1 applies, although the call before passed a count.
    EXPECT_TRUE(run(nullptr, ""));
    EXPECT_EQ(t.row(0), "ghijklmnop");
    // The command name is unchanged and only the argument name differs; the call must fail and
    // leave the row alone.
    EXPECT_FALSE(run(&bogus, "4"));
    EXPECT_EQ(t.row(0), "ghijklmnop");
    // A failed lookup must not spoil the next valid one: g, h, i and j go.
    EXPECT_TRUE(run(&count, "4"));
    EXPECT_EQ(t.row(0), "klmnop");
}

} // namespace test_ActionTest
