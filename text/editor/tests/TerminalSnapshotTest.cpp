// The terminal content of the editor, fed hand-made snapshots: scrollback,
// changed lines, the line limit, the cursor, and the terminal services.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/SciEvents.h"
#include "text/document/TaskRecord.h"
#include "text/editor/Selection.h"
#include "text/editor/TerminalSnapshot.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/NullTestSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace test_TerminalSnapshotTest {

namespace {

struct Block {
    int32_t row;
    int32_t lines;
    const char* text;
};

std::unique_ptr<TerminalSnapshot> snapshot(int32_t cursorRow, int32_t cursorColumn, int32_t screenLines,
                                           std::vector<Block> blocks, int32_t scrolledLines = 0,
                                           const char* scrolledText = "")
{
    auto s = std::make_unique<TerminalSnapshot>(cursorRow);
    s->cursorOffset = cursorColumn;
    s->lineCount = screenLines;
    s->mainLineCount = screenLines;
    s->scrolledLineCount = scrolledLines;
    s->scrolledText = scrolledText;
    for (const Block& b : blocks) {
        auto block = std::make_unique<SnapshotBlock>(b.row);
        block->lineCount = b.lines;
        block->text = b.text;
        s->blocks.push_back(std::move(block));
    }
    return s;
}

// A terminal view of 10 lines of 10 pixels.
struct TerminalFixture : ::testing::Test {
    TerminalFixture() : window(Window::Rectangle{0, 0, 100, 100})
    {
        editor.setMainWindow(&window);
        editor.viewStyle().lineHeight = 10;
        editor.applyContentKind(Editor::TerminalContent);
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, doc().length()); }
    void apply(const std::unique_ptr<TerminalSnapshot>& s) { editor.terminalSnapshotText(*s); }
    void paint()
    {
        NullTestSurface surface;
        editor.paint(surface, Editor::Rectangle{0.0, 0.0, 100.0, 100.0});
    }

    RecordingWindow window;
    TestEditor editor;
};

} // namespace

TEST_F(TerminalFixture, SwitchingToTerminalMakesTheDocumentReadOnlyWithoutUndo)
{
    EXPECT_TRUE(doc().isReadOnly());
    EXPECT_FALSE(doc().isUndoCollectionEnabled());
    EXPECT_NE(doc().timestamps(), nullptr);
    EXPECT_FALSE(doc().insertBytes(0, "x", 1));
}

TEST_F(TerminalFixture, ScreenAndScrollbackAreWrittenAndARepeatedScreenChangesNothing)
{
    apply(snapshot(1, 2, 2, {{0, 2, "$ ls\nab"}}));
    EXPECT_EQ(text(), "$ ls\nab");
    EXPECT_TRUE(doc().isReadOnly());
    EXPECT_EQ(editor.inputPosition().position(), 7);

    const int before = editor.lines().modifications;
    apply(snapshot(1, 2, 2, {{0, 2, "$ ls\nab"}}));
    EXPECT_EQ(editor.lines().modifications, before);

    // Two lines scroll off: they become scrollback, the screen follows them.
    apply(snapshot(0, 1, 1, {{0, 1, "c"}}, 2, "$ ls\nab\n"));
    EXPECT_EQ(text(), "$ ls\nab\nc");
    EXPECT_EQ(doc().countedLines(), 2);
    EXPECT_EQ(editor.inputPosition().position(), 9);
}

TEST_F(TerminalFixture, AChangedLineReplacesOnlyTheBytesAfterTheCommonPrefix)
{
    apply(snapshot(0, 0, 1, {{0, 1, "0123456789old"}}));
    doc().setAttributeRange(0, 13, 7);
    apply(snapshot(0, 0, 1, {{0, 1, "0123456789new!"}}));
    EXPECT_EQ(text(), "0123456789new!");
    // The kept prefix loses its attributes until the record's runs set them again.
    EXPECT_EQ(doc().attributeAt(3), 0u);
}

TEST_F(TerminalFixture, ARecordBeyondTheDocumentAddsTheMissingLines)
{
    apply(snapshot(0, 0, 4, {{3, 1, "x"}}));
    EXPECT_EQ(text(), "\n\n\nx");
}

TEST_F(TerminalFixture, TheScrollbackCapHoldsOnTheReadOnlyDocument)
{
    doc().setLineLimit(5);
    std::string scrolled;
    for (int i = 0; i < 6; ++i) {
        std::string lines;
        for (int j = 0; j < 3; ++j)
            lines += std::to_string(i * 3 + j) + "\n";
        apply(snapshot(0, 0, 1, {{0, 1, "$"}}, 3, lines.c_str()));
        EXPECT_LE(doc().countedLines(), 5);
        EXPECT_TRUE(doc().isReadOnly());
    }
    EXPECT_EQ(doc().countedLines(), 5);
    EXPECT_EQ(text(), "13\n14\n15\n16\n17\n$");
}

TEST_F(TerminalFixture, OwnTextCountsItsLinesAgainstTheLineLimit)
{
    doc().setLineLimit(3);
    editor.sendMessage(30161, QByteArray("1\n2\n3\n4\n5\n"), QVariant());
    EXPECT_EQ(text(), "3\n4\n5\n");
    EXPECT_EQ(doc().countedLines(), 3);
    editor.sendMessage(30161, QByteArray("6\r\n7"), QVariant());
    EXPECT_EQ(text(), "4\n5\n6\r\n7");
    EXPECT_EQ(doc().countedLines(), 3);
    EXPECT_TRUE(doc().isReadOnly());

    // Without a limit nothing goes.
    doc().setLineLimit(0);
    editor.sendMessage(30161, QByteArray("\n8\n9\n"), QVariant());
    EXPECT_EQ(text(), "4\n5\n6\r\n7\n8\n9\n");
}

TEST_F(TerminalFixture, TheCursorLineIsPaddedWithoutTouchingTheScrollback)
{
    apply(snapshot(0, 0, 1, {{0, 1, "ab"}}, 2, "one\ntwo\n"));
    apply(snapshot(0, 5, 1, {}));
    EXPECT_EQ(text(), "one\ntwo\nab   ");
    EXPECT_EQ(editor.inputPosition().position(), 13);
    // A cursor that was not computed (-1) stays on the screen's first line.
    apply(snapshot(-1, -1, 1, {}));
    EXPECT_EQ(text(), "one\ntwo\nab   ");
    EXPECT_EQ(editor.inputPosition().position(), 8);
    // A cursor on a screen line the document lacks yet pads that line only.
    apply(snapshot(1, 2, 2, {}));
    EXPECT_EQ(text(), "one\ntwo\nab   \n  ");
    EXPECT_EQ(doc().countedLines(), 2);
}

TEST_F(TerminalFixture, ReconnectingAddsOneSeparatorEachTime)
{
    apply(snapshot(0, 3, 1, {{0, 1, "abc"}}));
    editor.reconnectSeparator();
    EXPECT_EQ(text(), "abc\n\n");
    EXPECT_EQ(doc().countedLines(), 2);
    editor.reconnectSeparator();
    EXPECT_EQ(text(), "abc\n\n\n\n");
    EXPECT_EQ(doc().countedLines(), 4);
    EXPECT_TRUE(doc().isReadOnly());
}

TEST_F(TerminalFixture, KeyModesReadBackAsRemoteOrLocal)
{
    struct Case {
        int32_t set;
        int32_t read;
    } cases[] = {{Tovik::RemoteMode, Tovik::RemoteMode}, {Tovik::NormalMode, Tovik::LocalMode},
                 {Tovik::CommandMode, Tovik::LocalMode}, {Tovik::LocalMode, Tovik::LocalMode}};
    for (const Case& c : cases) {
        editor.applyKeyMode(Tovik::RemoteMode);
        editor.applyKeyMode(c.set);
        EXPECT_EQ(editor.scriptKeyMode(), c.read) << c.set;
    }
    TestEditor text;
    text.applyKeyMode(Tovik::CommandMode);
    EXPECT_EQ(text.scriptKeyMode(), Tovik::CommandMode);
    EXPECT_TRUE(text.hasCommandCaretWord());
}

TEST_F(TerminalFixture, LocalModeMovesTheCaretToAVisibleCursorAndRemoteModeBackToIt)
{
    apply(snapshot(1, 1, 2, {{0, 2, "ab\ncd"}}));
    editor.applyKeyMode(Tovik::LocalMode);
    EXPECT_EQ(editor.selection().mainCaret().position(), 4);
    editor.moveCaretTo(SelectionPosition(0), Tovik::StreamSelection);
    editor.applyKeyMode(Tovik::RemoteMode);
    EXPECT_EQ(editor.selection().mainCaret().position(), 4);
}

TEST_F(TerminalFixture, ClearingTheScrollbackLeavesTheScreenAtLineZero)
{
    std::string lines;
    for (int i = 0; i < 500; ++i)
        lines += "l\n";
    apply(snapshot(0, 0, 1, {{0, 1, "$ "}}, 500, lines.c_str()));
    EXPECT_EQ(editor.screenFirstLine(), 500);
    editor.clearScrollback();
    EXPECT_EQ(editor.screenFirstLine(), 0);
    EXPECT_EQ(text(), "$ ");
    EXPECT_EQ(editor.topDisplayLine(), 0);
}

TEST_F(TerminalFixture, OutputFollowsTheEndOnlyWhenTheViewWasThere)
{
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "l\n";
    apply(snapshot(0, 0, 1, {{0, 1, "$"}}, 30, lines.c_str()));
    EXPECT_EQ(editor.topDisplayLine(), 21); // 31 lines, 10 on screen
    apply(snapshot(0, 0, 1, {{0, 1, "$"}}, 5, "a\nb\nc\nd\ne\n"));
    EXPECT_EQ(editor.topDisplayLine(), 26);
    editor.setTopDisplayLine(3);
    apply(snapshot(0, 0, 1, {{0, 1, "$"}}, 2, "f\ng\n"));
    EXPECT_EQ(editor.topDisplayLine(), 3);
}

// The host rewrites the screen all the time and there is nothing to save:
// output never takes the text off its save point, so no screen reports a save
// state (each report had the view mark every line, history too, as saved).
TEST_F(TerminalFixture, OutputNeverLeavesTheSavePoint)
{
    const auto saveReports = [this] {
        return std::count_if(editor.events.begin(), editor.events.end(), [](const QSharedPointer<QEvent>& e) {
            return static_cast<int>(e->type()) == SciEventType::SaveStateChange;
        });
    };
    const auto before = saveReports();
    apply(snapshot(1, 2, 2, {{0, 2, "$ ls\nab"}}));
    apply(snapshot(0, 1, 1, {{0, 1, "c"}}, 2, "$ ls\nab\n"));
    apply(snapshot(3, 0, 4, {{3, 1, "x"}}));
    editor.sendMessage(30161, QByteArray("own\n"), QVariant());
    EXPECT_FALSE(editor.sendMessage(2159, QVariant(), QVariant()).toBool());
    EXPECT_EQ(saveReports(), before);
}

// A typed key changes one row and no save state: it repaints its row and
// nothing down the screen's side, also where the margin marks changed lines.
TEST_F(TerminalFixture, AKeyRepaintsItsRowAndNotTheMargin)
{
    for (const bool tracked : {false, true}) {
        ViewMargin margin;
        margin.setWidth(10);
        margin.setTrackChange(tracked);
        editor.viewStyle().margins = {margin};
        editor.viewStyle().refreshMetrics();
        apply(snapshot(2, 2, 3, {{0, 3, "$ ls\nab\n$ "}}));
        doc().setSavePoint();
        window.invalidated.clear();

        apply(snapshot(2, 3, 3, {{2, 1, "$ a"}}));
        ASSERT_FALSE(window.invalidated.empty()) << tracked;
        for (const Editor::Rectangle& r : window.invalidated)
            EXPECT_GE(r.top, 20.0) << tracked;
    }
}

TEST_F(TerminalFixture, ScreenGeometryOfPoints)
{
    editor.viewStyle().textStart = 20;
    editor.viewStyle().spaceWidth = 5;
    EXPECT_EQ(editor.screenColumnAt(Editor::Point{32, 0}), 2);
    EXPECT_LT(editor.screenColumnAt(Editor::Point{5, 0}), 0);
    EXPECT_EQ(editor.screenPointAt(Editor::Point{5, 0}).x, 0.0);
    EXPECT_EQ(editor.screenRowAt(Editor::Point{0, 35}), 3);
}

TEST_F(TerminalFixture, TimestampTextsOnlyForTerminalContentAndLinesThatExist)
{
    doc().setTimestampFormat(0, "hh:mm:ss");
    doc().setLocalBaseTime(1700000000000);
    apply(snapshot(0, 0, 1, {{0, 1, "abc"}}));
    EXPECT_FALSE(editor.lineTimestampText(0, false, false).isEmpty());
    EXPECT_TRUE(editor.lineTimestampText(-1, false, false).isEmpty());
    EXPECT_TRUE(editor.lineTimestampText(5, false, false).isEmpty());
    TestEditor text;
    EXPECT_TRUE(text.lineTimestampText(0, false, false).isEmpty());
}

// The background passes stop for every refresh; queued again after each,
// a stream of refreshes cancelled them over and over, each time waiting for
// them to stop. A pass's cancel byte says whether it was queued again.
TEST_F(TerminalFixture, StreamingOutputLeavesTheBackgroundPassesStoppedUntilItRests)
{
    std::string error;
    doc().setMatchScannerPattern(0, DocumentRegex::compile("b", false, doc().codecDescriptor(), &error), 0, -1, -1);
    const TaskRecord& pass = *doc().scannerTask(0);
    const auto queued = [&pass] { return !pass.isCancelled(); };

    // One refresh in a tick (a typed key's echo): queued again once it is
    // painted, not while the paint that shows the key still needs the cores.
    apply(snapshot(0, 1, 1, {{0, 1, "a"}}));
    EXPECT_FALSE(queued());
    paint();
    EXPECT_TRUE(queued());
    editor.tick();
    // A refresh after another in the same tick: the passes wait, also past
    // the paint that shows them.
    apply(snapshot(0, 0, 1, {{0, 1, "$"}}, 1, "b\n"));
    apply(snapshot(0, 0, 1, {{0, 1, "$"}}, 1, "c\n"));
    paint();
    EXPECT_FALSE(queued());
    editor.tick();
    apply(snapshot(0, 0, 1, {{0, 1, "$"}}, 1, "d\n"));
    EXPECT_FALSE(queued()) << "output that streams on over a tick keeps them waiting";
    // A tick without output queues them again.
    editor.tick();
    EXPECT_FALSE(queued());
    editor.tick();
    EXPECT_TRUE(queued());

    // Output that never rests still lets them run once a second.
    apply(snapshot(0, 0, 1, {{0, 1, "$"}}, 1, "e\n"));
    int ticks = 0;
    for (; ticks < 20; ++ticks) {
        apply(snapshot(0, 0, 1, {{0, 1, "$"}}, 1, "f\n"));
        editor.tick();
        if (queued())
            break;
    }
    EXPECT_EQ(ticks, 9);
}

} // namespace test_TerminalSnapshotTest
