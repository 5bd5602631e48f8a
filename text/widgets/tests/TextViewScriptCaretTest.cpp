// The script interface for the caret, the selections and the motions: each
// call reaches the editor core as its one message with the arguments in place.
#include "text/widgets/tests/TextViewScriptFixture.h"

#include "text/editor/TerminalSnapshot.h"
#include "text/widgets/EditorPlatform.h"

#include <memory>

namespace test_TextViewScriptCaretTest {

namespace {

// Drives a text view by method name and compares what its recording editor widget was sent with
// what the script gets back. The table tests hand rows to runTable, which empties the record
// before each row but keeps the view, so a row can read state left by an earlier one. Other tests
// empty the record themselves and count messages, to show when a value is answered without asking
// the core again. The terminal test builds its own view instead of using the fixture. Lines of
// this text start at 0, 11, 23 and 31.
const QByteArray kText = "alpha beta\ngamma delta\nepsilon\n";

// Row order matters: setSelection with 1 and 5 leaves the anchor at 1 and the caret at 5, which
// the count, caret, anchor, start and end rows after it expect. Shorter calls pin the defaults: a
// lone position 4 is sent as both ends, and a missing selection index as -1. setSelectionType
// takes the type first but sends it second, so {1, 0} arrives as 0, 1.
TEST(TextViewScriptCaret, EachMethodSendsItsMessage)
{
    ScriptViewFixture f(kText);
    // sameValue lets an invalid variant equal only another invalid one, so this in a parameter
    // column demands that nothing was passed, not a zero.
    const QVariant none;
    f.runTable({
        {"gotoPosition", {3}, 30106, 3, none},
        {"gotoLine", {1}, 30105, 1, int(Tovik::CenterLocation)},
        {"gotoLine", {2, int(Tovik::TopLocation)}, 30105, 2, int(Tovik::TopLocation)},
        {"setSelection", {4}, 2572, 4, 4},
        {"setSelection", {1, 5}, 2572, 1, 5},
        {"selectionCount", {}, 2570, none, none, 1},
        {"isSelectionEmpty", {}, 2650, none, none, false},
        {"selectionCaretP", {}, 2577, -1, none, 5},
        {"selectionAnchorP", {}, 2579, -1, none, 1},
        {"selectionAnchorP", {0}, 2579, 0, none, 1},
        {"selectionStartP", {}, 2585, -1, none, 1},
        {"selectionEndP", {-1}, 2587, -1, none, 5},
        {"selectAll", {}, 2013, none, none},
        {"selectWord", {}, 20191, 2, none},
        {"selectLine", {}, 20191, 4, none},
        {"selectPair", {}, 20191, 5, none},
        {"selectFold", {}, 20191, 6, none},
        {"selectScope", {}, 20191, 7, none},
        {"selectIndentation", {}, 20191, 8, none},
        {"selectParagraph", {}, 20191, 9, none},
        {"setSelectionType", {2}, 2592, -1, 2},
        {"setSelectionType", {1, 0}, 2592, 0, 1},
        {"cancelSelection", {}, 20177, none, none},
        {"cancelMultipleSelections", {}, 20228, none, none},
        {"dropSelection", {}, 20176, -1, none},
        {"dropSelection", {1}, 20176, 1, none},
        {"activateNextSelection", {}, 20173, none, none},
        {"activatePreviousSelection", {}, 20174, none, none},
        {"lockSelection", {}, 20175, none, none},
        {"exchangeCaretAnchor", {}, 20181, none, none},
        {"invertSelection", {}, 20179, none, none},
        {"splitSelection", {}, 20178, none, none},
        {"switchStreamColumn", {}, 20180, none, none},
        {"copy", {}, 2178, none, none},
        {"paste", {}, 2179, none, none},
    });
}

// The core turns the motion name into its code, case-blind; an unknown name is
// code 0 and still reaches the move with its count.
TEST(TextViewScriptCaret, MotionsLookUpTheirCodeThenMove)
{
    ScriptViewFixture f(kText);
    const QVariant none;
    f.runTable({
        {"moveTo", {QByteArray("WordEnd")}, 20192, 3, 1},
        {"moveTo", {QByteArray("nosuchmotion"), 2}, 20192, 0, 2},
        {"selectTo", {QByteArray("LINE"), 2}, 20193, 7, 2},
        {"selectColumnTo", {QByteArray("documentEnd")}, 20194, 23, 1},
    });
    // runTable looks only at the last message of the expected number, so the look-up before the
    // move is checked here, on a record holding just this call.
    f.edit()->sent.clear();
    scriptCall(f.view.get(), "moveTo", {QByteArray("char"), 3});
    // Must stop the test on a mismatch, since the lines below index both entries.
    ASSERT_EQ(f.edit()->sent.size(), 2u);
    EXPECT_EQ(f.edit()->sent[0].message, 20226);
    EXPECT_EQ(f.edit()->sent[0].wParam.toByteArray(), QByteArray("char"));
    EXPECT_EQ(f.edit()->sent[1].message, 20192);
}

TEST(TextViewScriptCaret, CaretPropertiesFollowTheCaretAndAreComputedOncePerPosition)
{
    ScriptViewFixture f(kText);
    scriptCall(f.view.get(), "gotoPosition", {14});
    EXPECT_EQ(f.view->property("caretPosition").toLongLong(), 14);
    EXPECT_EQ(f.view->property("caretLine").toLongLong(), 1);
    EXPECT_EQ(f.view->property("caretColumn").toInt(), 3);
    EXPECT_EQ(f.view->property("caretLineOffset").toLongLong(), 3);
    EXPECT_EQ(scriptCall(f.view.get(), "selectionCaretP", {}).toLongLong(),
              f.view->property("caretPosition").toLongLong());

    // The caret is still at 14, so these repeated reads must come from kept values, without a new
    // 2129 or 2581.
    f.edit()->sent.clear();
    EXPECT_EQ(f.view->property("caretColumn").toInt(), 3);
    EXPECT_EQ(f.view->property("caretLineOffset").toLongLong(), 3);
    EXPECT_EQ(f.count(2129), 0);
    EXPECT_EQ(f.count(2581), 0);

    // A script reads right after its own move, before any notification could
    // have reached the view.
    scriptCall(f.view.get(), "gotoPosition", {25});
    EXPECT_EQ(f.view->property("caretColumn").toInt(), 2);
    EXPECT_EQ(f.view->property("caretLineOffset").toLongLong(), 2);
    // The record was last emptied before the repeated reads, so this single 2129 serves both
    // properties at 25, which is column 2 of the line starting at 23.
    EXPECT_EQ(f.count(2129), 1);
}

TEST(TextViewScriptCaret, NegativePositionIsIgnored)
{
    ScriptViewFixture f(kText);
    scriptCall(f.view.get(), "gotoPosition", {-1});
    // The fixture empties its record after loading the text, so zero means the view itself dropped
    // the call.
    EXPECT_EQ(f.count(30106), 0);
}

} // namespace

namespace {

// Two selections, the second empty: the separator joins them unless empty
// ones are skipped.
struct TwoSelections : ScriptViewFixture {
    TwoSelections() : ScriptViewFixture(kText)
    {
        view->send(2572, qlonglong(0), qlonglong(5));
        // Adds to the selection of "alpha" made above instead of replacing it, which gives the
        // count of 2 the tests rely on.
        view->send(2573, qlonglong(12), qlonglong(12));
        edit()->sent.clear();
    }
};

TEST(TextViewScriptCaret, SelectionTextJoinsSelectionsWithTheSeparator)
{
    TwoSelections f;
    ASSERT_EQ(scriptCall(f.view.get(), "selectionCount", {}).toInt(), 2);
    EXPECT_EQ(scriptCall(f.view.get(), "selectionText", {QString("\n")}).toString(), QString("alpha\n"));
    EXPECT_EQ(scriptCall(f.view.get(), "selectionText", {QString("; ")}).toString(), QString("alpha; "));
    ASSERT_NE(f.last(30116), nullptr);
    // sameValue does not treat a bool as a number, so the omitted skip flag must arrive as a real
    // false; an integer 0 would fail.
    EXPECT_TRUE(sameValue(f.last(30116)->lParam, false));
}

TEST(TextViewScriptCaret, SelectionTextSkipsEmptySelectionsWhenAsked)
{
    TwoSelections f;
    EXPECT_EQ(scriptCall(f.view.get(), "selectionText", {QString("\n"), true}).toString(), QString("alpha"));
}

// In normal mode a terminal's caret is where the remote side types, not
// where the user's selection happens to stand.
TEST(TextViewScriptCaret, TerminalCaretPositionIsTheInputPositionInNormalMode)
{
    // Declared before the view so that both are destroyed after it, the same order as the
    // fixture's members.
    StandardLayoutInstalled layout;
    TestProfile profile;
    TextView view(2);
    view.resize(400, 300);
    // A terminal names the core's normal mode "remote" to scripts.
    ASSERT_EQ(view.keyMode(), Tovik::RemoteMode);
    TerminalSnapshot screen(1);
    screen.cursorOffset = 2;
    screen.lineCount = 2;
    screen.mainLineCount = 2;
    auto block = std::make_unique<SnapshotBlock>(0);
    block->lineCount = 2;
    block->text = "$ ls\nab";
    screen.blocks.push_back(std::move(block));
    view.edit()->editor()->terminalSnapshotText(screen);
    // Puts the selection's caret at 2, away from the input position, so that the two checks below
    // cannot pass by reading the same value.
    view.send(2160, qlonglong(0), qlonglong(2));

    EXPECT_EQ(view.selectionCaretP(-1), 2);
    // The second line of the snapshot starts at 5, after "$ ls" and its line end, and the cursor
    // offset of 2 on it gives 7.
    EXPECT_EQ(view.property("caretPosition").toLongLong(), 7);
}

} // namespace

} // namespace test_TextViewScriptCaretTest
