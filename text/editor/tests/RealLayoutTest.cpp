// A real editor on the real display-line model: typing, wrapping on a narrow
// width and positions to x and back through its line-layout host.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/StandardLayoutFactory.h"

#include <gtest/gtest.h>

namespace test_RealLayoutTest {

namespace {

// Installs the standard factory for one test and puts the previous one back.
class StandardFactoryScope {
public:
    StandardFactoryScope() : previous_(LayoutFactory::installed()) { LayoutFactory::install(&factory_); }
    ~StandardFactoryScope() { LayoutFactory::install(previous_); }

private:
    StandardLayoutFactory factory_;
    LayoutFactory* previous_;
};

} // namespace

TEST(RealLayout, TypedTextWrapsOnANarrowWidthAndPositionsRoundTrip)
{
    StandardFactoryScope scope;
    RecordingWindow window(Window::Rectangle{0, 0, 400, 200});
    TestEditor editor;
    editor.setMainWindow(&window);
    DisplayLineModel* lines = editor.displayLineModel();
    ASSERT_NE(lines->rowGeometry(), nullptr);

    editor.setText("one two\tthree four five six seven eight nine ten\nlast");
    editor.setWrap(Tovik::CharWrap, 12);
    editor.updateWrapWidth();
    int64_t first = 0;
    int64_t count = 0;
    lines->wrapLines(first, count);
    ASSERT_TRUE(lines->isWrapComplete());
    EXPECT_GT(lines->displayLineCount(), 3);

    const int64_t length = editor.document()->length();
    for (int64_t p = 0; p <= length; ++p) {
        const SelectionPosition position(p);
        const int64_t row = editor.displayLineFromPosition(position);
        const double x = editor.xFromPosition(position);
        EXPECT_LE(x, lines->wrapWidth()) << p;
        const LayoutPosition back = lines->positionFromX(row, x, RowGeometry::Nearest, false);
        // A wrap point is both the end of the upper row and the start of the lower one.
        const bool wrapPoint = back.atWrapEnd || (row > 0 && !lines->endsDocumentLine(row - 1)
                                                  && p == lines->positionFromDisplayLine(row));
        EXPECT_TRUE(back.position == p || wrapPoint) << p << " came back as " << back.position;
    }

    // Typing goes through the model: a row re-wraps and x follows the new text.
    const double before = editor.xFromPosition(SelectionPosition(3));
    editor.document()->insertString(0, "\t");
    first = 0;
    count = 0;
    lines->wrapLines(first, count);
    EXPECT_GT(editor.xFromPosition(SelectionPosition(4)), before);
}

// The lines about to be shown are wrapped at once, however far the background
// slices have got.
TEST(RealLayout, AWrapStepWrapsTheLinesItNamesFirst)
{
    StandardFactoryScope scope;
    RecordingWindow window(Window::Rectangle{0, 0, 400, 200});
    TestEditor editor;
    editor.setMainWindow(&window);
    DisplayLineModel* lines = editor.displayLineModel();
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "one two three four five six seven eight nine ten\n";
    editor.setText(text.c_str());
    editor.setWrap(Tovik::CharWrap, 12);
    editor.updateWrapWidth();
    // Nothing is wrapped yet; rows are still one per line.
    const int64_t row = 1500;
    ASSERT_EQ(lines->docLineFromDisplayLine(row), 1500);
    ASSERT_TRUE(lines->endsDocumentLine(row));
    editor.wrapStep(row, 3);
    EXPECT_FALSE(lines->endsDocumentLine(row));
    EXPECT_LT(lines->wrappedThrough(), row);
}

} // namespace test_RealLayoutTest
