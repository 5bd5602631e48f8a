// A terminal whose output streams in: the rows it scrolls out of sight are
// wrapped once it rests, not between its refreshes, so that the window's
// thread keeps its turns for the screen and the keys during a flood.
#include "text/widgets/tests/EditorWidgetFixture.h"

#include "app/Tovik.h"
#include "text/editor/SelectionRange.h"
#include "text/editor/TerminalSnapshot.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_TerminalFloodWrapTest {

namespace {

// A refresh that scrolls lines wider than the view into the history, below a
// screen of one prompt line.
TerminalSnapshot scrolledOut(int lines)
{
    TerminalSnapshot snapshot(0);
    snapshot.lineCount = 1;
    snapshot.mainLineCount = 1;
    for (int i = 0; i < lines; ++i)
        snapshot.scrolledText += QByteArray(300, char('a' + i % 26)) + '\n';
    snapshot.scrolledLineCount = lines;
    auto prompt = std::make_unique<SnapshotBlock>(0);
    prompt->lineCount = 1;
    prompt->text = "$";
    snapshot.blocks.push_back(std::move(prompt));
    return snapshot;
}

// Lines first.. of a flood, each named by its number and wider than two rows.
TerminalSnapshot numberedLines(int first, int lines)
{
    TerminalSnapshot snapshot = scrolledOut(0);
    for (int i = first; i < first + lines; ++i)
        snapshot.scrolledText += 'L' + QByteArray::number(i) + '<' + QByteArray(300, 'x') + '\n';
    snapshot.scrolledLineCount = lines;
    return snapshot;
}

// Idle turns until the editor stops asking for them (a bound against a spin).
void idleOut(EditorPlatform* editor)
{
    for (int turn = 0; turn < 1000 && editor->isIdling(); ++turn)
        editor->onIdle();
    EXPECT_FALSE(editor->isIdling()) << "idle turns went on without end";
}

} // namespace

TEST(TerminalFloodWrap, RowsScrolledOutOfSightWaitUntilTheOutputRests)
{
    ShownEditor shown;
    EditorPlatform* editor = shown.widget->editor();
    editor->applyContentKind(Editor::TerminalContent);
    editor->setWrap(Tovik::CharWrap, 0);
    editor->refreshViewStyle();
    DisplayLineModel* lines = editor->displayLineModel();
    const auto rest = [editor] {
        for (int i = 0; i < 3; ++i)
            editor->tick();
        editor->setIdle(true);
        idleOut(editor);
    };
    editor->terminalSnapshotText(scrolledOut(10));
    rest();
    ASSERT_TRUE(lines->isWrapComplete());
    const int64_t rowsBefore = lines->displayLineCount();
    ASSERT_GT(rowsBefore, 20) << "each line takes more than one row";

    for (int refresh = 0; refresh < 4; ++refresh) {
        editor->terminalSnapshotText(scrolledOut(10));
        editor->setIdle(true);
        idleOut(editor);
        editor->tick();
    }
    EXPECT_FALSE(lines->isWrapComplete()) << "the history was wrapped between refreshes";
    EXPECT_LT(lines->displayLineCount(), rowsBefore * 4);

    // The output rests once two ticks pass without a refresh.
    editor->tick();
    EXPECT_FALSE(editor->isIdling());
    editor->tick();
    EXPECT_TRUE(editor->isIdling());
    idleOut(editor);
    EXPECT_TRUE(lines->isWrapComplete());
    EXPECT_GT(lines->displayLineCount(), rowsBefore * 4);
}

// A match far up in a history that waits to be wrapped: the view is placed
// on the rows as they will be once wrapped, so the match stays in sight when
// painting and the rested output wrap them.
TEST(TerminalFloodWrap, ARevealFarUpStaysInSightOnceTheHistoryIsWrapped)
{
    ShownEditor shown;
    EditorPlatform* editor = shown.widget->editor();
    editor->applyContentKind(Editor::TerminalContent);
    editor->setWrap(Tovik::CharWrap, 0);
    editor->refreshViewStyle();
    DisplayLineModel* lines = editor->displayLineModel();
    for (int first = 0; first < 3000; first += 100)
        editor->terminalSnapshotText(numberedLines(first, 100));
    ASSERT_LT(lines->displayLineCount(), 2 * 3000) << "the history is wrapped already";

    Document* document = editor->document();
    const int64_t at = document->positionFromLine(1500);
    QByteArray found;
    for (int64_t p = at; p < at + 6; ++p)
        found += document->charAt(p);
    ASSERT_EQ(found, QByteArray("L1500<"));

    editor->scrollToRange(SelectionRange(at + 6, at, 0));
    shown.widget->repaint();
    for (int i = 0; i < 3; ++i)
        editor->tick();
    editor->setIdle(true);
    idleOut(editor);
    ASSERT_TRUE(lines->isWrapComplete());
    shown.widget->repaint();

    const int64_t row = lines->displayLineFromPosition(LayoutPosition{at, 0, false});
    const int64_t top = editor->topDisplayLine();
    EXPECT_GE(row, top);
    EXPECT_LT(row, top + editor->linesOnScreen(false)) << "the match is below the view";
}

} // namespace test_TerminalFloodWrapTest
