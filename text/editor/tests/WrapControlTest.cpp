// Wrapping control: the settings, the wrap width and the horizontal bar.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"

#include <gtest/gtest.h>

namespace test_WrapControlTest {

namespace {

// Keeps the last horizontal bar state asked for; -1 means that none was asked for yet, which tells
// a missing call from a hidden bar.
class BarEditor : public TestEditor {
public:
    void setScrollBarShown(int orientation, bool shown) override
    {
        if (orientation == Tovik::Horizontal)
            horizontalShown = shown ? 1 : 0;
    }
    int horizontalShown = -1;
};

} // namespace

TEST(WrapControl, ColumnsAreClampedAndTheSameSettingDoesNothing)
{
    // Columns are kept within 0 to 10000.
    struct Case {
        int32_t set;
        int32_t stored;
    } cases[] = {{20000, 10000}, {-5, 0}, {80, 80}};
    for (const Case& c : cases) {
        TestEditor editor;
        editor.setWrap(Tovik::WordWrap, c.set);
        EXPECT_EQ(editor.wrapColumns(), c.stored) << c.set;
    }
    TestEditor editor;
    editor.setWrap(Tovik::WordWrap, 10);
    // The scroll position serves as a probe: setting the same wrap again leaves it at 30, while a
    // changed mode sends it back to 0.
    editor.scrollState().setHorizontalValue(30);
    editor.setWrap(Tovik::WordWrap, 10);
    EXPECT_EQ(editor.scrollState().horizontalValue(), 30);
    editor.setWrap(Tovik::CharWrap, 10);
    EXPECT_EQ(editor.scrollState().horizontalValue(), 0);
}

TEST(WrapControl, HorizontalBarShowsWhenTheWrapColumnsDoNotFit)
{
    RecordingWindow window(Window::Rectangle{0, 0, 400, 100});
    BarEditor editor;
    editor.setMainWindow(&window);
    editor.setWrap(Tovik::WordWrap, 80); // 80 x 8 pixels > 400
    editor.updateWrapWidth();
    EXPECT_EQ(editor.horizontalShown, 1);
    EXPECT_EQ(editor.wrapWidth(), 640);
    RecordingWindow wide(Window::Rectangle{0, 0, 1000, 100});
    editor.setMainWindow(&wide);
    // With 0 columns the lines wrap at the window's width, so there is nothing to scroll to and
    // the bar goes away.
    editor.setWrap(Tovik::WordWrap, 0);
    editor.updateWrapWidth();
    EXPECT_EQ(editor.horizontalShown, 0);
}

TEST(WrapControl, TheWrapSymbolTakesOneSpaceWidth)
{
    RecordingWindow window(Window::Rectangle{0, 0, 400, 100});
    TestEditor editor;
    editor.setMainWindow(&window);
    // Without margins and padding the wrap width is the window's full 400 pixels, so the 8 taken
    // by the symbol are the only difference: 392.
    editor.viewStyle().leftMarginWidth = 0;
    editor.viewStyle().rightMarginWidth = 0;
    editor.viewStyle().textPadding = 0;
    editor.viewStyle().refreshMetrics();
    editor.setWrap(Tovik::WordWrap, 0);
    editor.updateWrapWidth();
    EXPECT_EQ(editor.wrapWidth(), 400);
    editor.setWrapSymbolVisible(true);
    editor.updateWrapWidth();
    EXPECT_EQ(editor.wrapWidth(), 392);
}

TEST(WrapControl, BinaryContentNeverWraps)
{
    TestEditor editor;
    // The content kind is set before wrapping is asked for, so the later request must not win, and
    // a wrap step must report no work.
    editor.applyContentKind(Editor::BinaryContent);
    editor.setWrap(Tovik::WordWrap, 0);
    EXPECT_FALSE(editor.isWrapping());
    EXPECT_FALSE(editor.wrapStep(0, 10));
}

} // namespace test_WrapControlTest
