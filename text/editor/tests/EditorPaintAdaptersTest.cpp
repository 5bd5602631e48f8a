// The editor as host of its composition text and as source of the scroll-bar
// marks image and the line preview.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/layout/PreeditText.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/NullTestSurface.h"
#include "text/layout/tests/ViewStyleTestScheme.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>

namespace test_EditorPaintAdaptersTest {

namespace {

// Fills on a pixmap of its own, as the widget layer's surface does.
class PixmapSurface : public NullTestSurface {
public:
    void initPixmap(int width, int height, bool) override
    {
        painter.reset();
        pixmap = std::make_unique<QPixmap>(width, height);
    }
    QPaintDevice* paintDevice() const override { return pixmap.get(); }
    void fillRectangle(Rectangle r, const QColor& colour) override
    {
        if (!painter)
            painter = std::make_unique<QPainter>(pixmap.get());
        painter->fillRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), colour);
    }
    std::unique_ptr<QPixmap> pixmap;
    std::unique_ptr<QPainter> painter;
};

// Each composition cell 10 pixels wide, laid out from the caret's x.
void composeTenPixelCells(TestEditor& editor, const QString& text)
{
    editor.setPreeditText(text, QByteArray(text.size(), 1));
    editor.updatePreeditOrigin();
    for (PreeditText::Cell& cell : editor.preeditText().cells())
        cell.width = 10.0;
    editor.preeditText().layout();
}

} // namespace

TEST(EditorPaintAdapters, CompositionCaretPointAndRepaintsGoThroughTheEditor)
{
    RecordingWindow window(Window::Rectangle{0, 0, 400, 200});
    TestEditor editor;
    editor.setMainWindow(&window);
    editor.setText("abcdef\nsecond line\nthird");
    editor.setMainCaret(SelectionPosition(10), 0);
    const Editor::Point caret = editor.pointFromPosition(editor.mainCaret());

    window.invalidated.clear();
    composeTenPixelCells(editor, QStringLiteral("xyz"));
    // The caret's line, and only it, is repainted.
    ASSERT_FALSE(window.invalidated.empty());
    const double lineHeight = editor.lineHeight();
    for (const Window::Rectangle& r : window.invalidated) {
        EXPECT_DOUBLE_EQ(r.top, 1 * lineHeight);
        EXPECT_DOUBLE_EQ(r.bottom, 2 * lineHeight);
    }
    // The cells start at the caret's x in text coordinates.
    EXPECT_DOUBLE_EQ(editor.preeditText().cells().first().x, 30.0);
    EXPECT_DOUBLE_EQ(editor.preeditText().cells().last().x, 50.0);

    // On the caret's row the input method's caret is the main caret's point.
    const Editor::Point point = editor.preeditCaretPoint();
    EXPECT_DOUBLE_EQ(point.x, caret.x);
    EXPECT_DOUBLE_EQ(point.y, caret.y);

    // A row below the caret line: x from the cell, y one line lower.
    editor.preeditText().setAvailableWidth(35.0);
    const Editor::Point wrapped = editor.preeditCaretPoint();
    EXPECT_DOUBLE_EQ(wrapped.x, editor.viewStyle().textStart + 10.0);
    EXPECT_DOUBLE_EQ(wrapped.y, 2 * lineHeight);
}

TEST(EditorPaintAdapters, RendersTheMarksOfADocumentMarkSetInItsSchemeStyle)
{
    RecordingWindow window(Window::Rectangle{0, 0, 400, 200});
    TestEditor editor;
    editor.setMainWindow(&window);
    ViewStyleTestScheme scheme;
    scheme.add("line.bookmark")->setBackground(QStringLiteral("#ff0000"));
    editor.viewStyle().setColorScheme(&scheme);
    std::string text;
    for (int i = 0; i < 99; ++i)
        text += "line\n";
    editor.setText(text.c_str());
    editor.document()->setScrollbarMarks(QStringLiteral("bookmarks"), QStringLiteral("line.bookmark"),
                                         QVariantList{50});

    PixmapSurface surface;
    const QImage image = editor.renderScrollBarMarks(surface, 30.0, 400.0).toImage();
    ASSERT_EQ(image.size(), QSize(30, 400));
    // Line 50 of 100 at y 200 in the third column; the rest stays clear.
    EXPECT_EQ(image.pixelColor(25, 201), QColor("#ff0000"));
    EXPECT_EQ(image.pixelColor(5, 201).alpha(), 0);
    EXPECT_EQ(image.pixelColor(25, 300).alpha(), 0);
    editor.viewStyle().setColorScheme(nullptr);
}

TEST(EditorPaintAdapters, LinePreviewIsClientWideAndSixteenLinesTall)
{
    RecordingWindow window(Window::Rectangle{0, 0, 400, 200});
    TestEditor editor;
    editor.setMainWindow(&window);
    ViewStyleTestScheme scheme;
    editor.viewStyle().setColorScheme(&scheme);
    std::string text;
    for (int i = 0; i < 99; ++i)
        text += "line\n";
    editor.setText(text.c_str());

    PixmapSurface surface;
    const QPixmap preview = editor.renderLinePreview(surface, 0.5);
    EXPECT_EQ(preview.width(), 400);
    EXPECT_EQ(preview.height(), 16 * editor.lineHeight());
    EXPECT_FALSE(editor.isDrawingPreview());
    editor.viewStyle().setColorScheme(nullptr);
}

} // namespace test_EditorPaintAdaptersTest
