// A terminal whose output streams in: the rows it scrolls out of sight are
// wrapped once it rests, not between its refreshes, so that the window's
// thread keeps its turns for the screen and the keys during a flood.
#include "text/widgets/tests/EditorWidgetFixture.h"

#include "app/Tovik.h"
#include "text/editor/TerminalSnapshot.h"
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

} // namespace test_TerminalFloodWrapTest
