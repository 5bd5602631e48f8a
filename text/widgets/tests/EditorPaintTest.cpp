// A small document painted through a real editor, the standard layout and
// the Qt surface: text, the selection and the caret land where the editor
// places their positions, and the margins paint their columns.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/layout/LinePainter.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"
#include "text/widgets/SurfaceImpl.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kSelection = qRgb(0, 0, 255);
const QRgb kCaret = qRgb(255, 0, 0);

class StandardFactoryScope {
public:
    StandardFactoryScope() : previous_(LayoutFactory::installed()) { LayoutFactory::install(&factory_); }
    ~StandardFactoryScope() { LayoutFactory::install(previous_); }

private:
    StandardLayoutFactory factory_;
    LayoutFactory* previous_;
};

// A focused editor on "abc def\nxyz" with black text on white, a blue
// selection fill and a red caret.
struct PaintedEditor {
    PaintedEditor() : window(Window::Rectangle{0, 0, 200, 60})
    {
        TextStyle* text = scheme.defaultStyle();
        text->setForeground(QStringLiteral("#000000"));
        text->setBackground(QStringLiteral("#ffffff"));
        TextStyle* selection = scheme.add("text.selection");
        selection->setDecorationForeground(QStringLiteral("#0000ff"));
        selection->setDecorationBackground(QStringLiteral("#0000ff"));
        scheme.add("line.caret.normal")->setForeground(QStringLiteral("#ff0000"));
        scheme.add("line.background")->setBackground(QStringLiteral("#ffffff"));

        editor.setMainWindow(&window);
        editor.viewStyle().setColorScheme(&scheme);
        editor.invalidateStyle();
        editor.refreshViewStyle();
        editor.setText("abc def\nxyz");
        editor.setHasFocus(true);
    }

    // Paints every display line of the text area and what lies below them.
    QImage paint()
    {
        QImage image(200, 60, QImage::Format_ARGB32);
        image.fill(Qt::white);
        SurfaceImpl surface;
        surface.initWithDevice(&image, nullptr);
        ViewStyle& style = editor.viewStyle();
        const double height = style.lineHeight;
        const int64_t count = editor.displayLineModel()->displayLineCount();
        for (int64_t line = 0; line < count; ++line) {
            const double top = static_cast<double>(line) * height;
            editor.linePainter()->paintLine(surface, style, line,
                                            Window::Rectangle{double(style.textStart), top, 200, top + height});
        }
        editor.linePainter()->paintBelowLastLine(
            surface, style, Window::Rectangle{double(style.textStart), count * height, 200, 60});
        editor.linePainter()->paintMargins(surface, style, Window::Rectangle{0, 0, 200, 60});
        surface.release();
        return image;
    }

    double x(int64_t position) const
    {
        return editor.xFromPosition(SelectionPosition(position)) + editor.viewStyle().textStart;
    }

    int count(const QImage& image, double left, double right, int top, int bottom, QRgb colour) const
    {
        int n = 0;
        for (int py = top; py < bottom; ++py)
            for (int px = static_cast<int>(std::floor(left)); px < static_cast<int>(std::ceil(right)); ++px)
                n += image.pixel(px, py) == colour ? 1 : 0;
        return n;
    }

    // Pixels neither white, selection blue nor caret red: glyph ink.
    int ink(const QImage& image, double left, double right, int top, int bottom) const
    {
        const int all = (bottom - top) * (static_cast<int>(std::ceil(right)) - static_cast<int>(std::floor(left)));
        return all - count(image, left, right, top, bottom, kWhite) - count(image, left, right, top, bottom, kSelection)
               - count(image, left, right, top, bottom, kCaret);
    }

    ViewStyleTestScheme scheme;
    StandardFactoryScope factory;
    RecordingWindow window;
    TestEditor editor;
};

} // namespace

TEST(EditorPaint, TextSelectionAndCaretLandAtTheirPositions)
{
    PaintedEditor painted;
    painted.editor.setSelection(SelectionPosition(4), SelectionPosition(7), 0);
    const QImage image = painted.paint();
    const int h = painted.editor.viewStyle().lineHeight;
    ASSERT_GT(h, 4);

    // Glyphs of "abc" on the first row and "xyz" on the second; nothing past the text.
    EXPECT_GT(painted.ink(image, painted.x(0), painted.x(3), 0, h), 0);
    EXPECT_GT(painted.ink(image, painted.x(8), painted.x(11) - 1, h, 2 * h), 0);
    EXPECT_EQ(painted.ink(image, painted.x(11) + 4, 199, h, 2 * h), 0);
    EXPECT_EQ(painted.ink(image, 0, 199, 2 * h, 60), 0);

    // The selection fills "def" (inside its box outline), not "abc".
    const double mid = (painted.x(4) + painted.x(7)) / 2;
    EXPECT_GT(painted.count(image, painted.x(4) + 2, painted.x(7) - 2, 2, h - 2, kSelection), 0);
    EXPECT_EQ(image.pixel(static_cast<int>(mid), h / 2) == kSelection || painted.ink(image, mid - 1, mid + 1, 0, h) > 0,
              true);
    EXPECT_EQ(painted.count(image, painted.x(0), painted.x(3), 0, h, kSelection), 0);
    EXPECT_EQ(painted.count(image, 0, 199, h, 2 * h, kSelection), 0);

    // The caret is red at the selection's caret end and nowhere on the second row.
    EXPECT_GT(painted.count(image, painted.x(7) - 2, painted.x(7) + 3, 0, h, kCaret), 0);
    EXPECT_EQ(painted.count(image, 0, painted.x(6), 0, h, kCaret), 0);
    EXPECT_EQ(painted.count(image, 0, 199, h, 2 * h, kCaret), 0);
}

TEST(EditorPaint, UnfocusedEditorDrawsNoCaretAndAGreySelection)
{
    PaintedEditor painted;
    painted.editor.setSelection(SelectionPosition(0), SelectionPosition(3), 0);
    painted.editor.setHasFocus(false);
    const QImage image = painted.paint();
    EXPECT_EQ(painted.count(image, 0, 199, 0, 60, kCaret), 0);
    // Without the focus the selection stays, in a paler fill.
    const int h = painted.editor.viewStyle().lineHeight;
    EXPECT_EQ(painted.count(image, 0, 199, 0, 60, kSelection), 0);
    const QRgb pale = QColor(kSelection).lighter(130).rgb();
    EXPECT_GT(painted.count(image, painted.x(0) + 2, painted.x(3) - 2, 2, h - 2, pale), 0);
    EXPECT_EQ(painted.count(image, 0, 199, h, 2 * h, pale), 0);
}

TEST(EditorPaint, MarginColumnsAreFilledInTheirSchemeColours)
{
    PaintedEditor painted;
    for (const char* key : {"margin.blank", "margin.fold", "margin.number", "margin.symbol", "margin.text",
                            "margin.timestamp"})
        painted.scheme.add(key)->setBackground(QStringLiteral("#00ff00"));
    ViewStyle& style = painted.editor.viewStyle();
    ViewMargin blank;
    blank.setType(Tovik::MarginBlank);
    blank.setVisible(true);
    blank.setWidth(12);
    style.margins.push_back(blank);
    painted.editor.invalidateStyle();
    painted.editor.refreshViewStyle();
    int right = 0;
    for (const ViewMargin& margin : style.margins)
        right += margin.visible() ? margin.width() : 0;
    ASSERT_GE(right, 12);
    ASSERT_GE(style.textStart, right);
    const QImage image = painted.paint();
    // Below the last line too, the margin column keeps its colour; the text area does not.
    EXPECT_EQ(image.pixel(right - 1, 55), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(style.textStart + 5, 55), kWhite);
}
