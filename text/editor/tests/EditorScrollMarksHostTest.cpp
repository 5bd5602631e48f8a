// The scroll-bar marks image as the editor feeds it: mark-set keys come back
// from the document upper-cased and must still find the scheme's mixed-case names.
#include "text/editor/EditorScrollMarksHost.h"
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/layout/ScrollMarksImage.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <string>

namespace test_EditorScrollMarksHostTest {

// Feeds two mark sets through EditorScrollMarksHost into ScrollMarksImage, one naming a style of
// the scheme and one naming none, and checks the resulting colours. The scheme's default
// background differs from the marker's, so a failed lookup shows up as the wrong colour. The marks
// come back in the order the sets were added.
TEST(EditorScrollMarksHost, MarkSetKeysFindTheSchemeStyleWhateverTheirCase)
{
    RecordingWindow window(Window::Rectangle{0, 0, 400, 200});
    TestEditor editor;
    editor.setMainWindow(&window);
    ViewStyleTestScheme scheme;
    scheme.defaultStyle()->setBackground(QStringLiteral("#123456"));
    scheme.add("line.columnMarker")->setBackground(QStringLiteral("#ff0000"));
    editor.viewStyle().setColorScheme(&scheme);
    std::string text;
    for (int i = 0; i < 99; ++i)
        text += "line\n";
    editor.setText(text.c_str());
    editor.document()->setScrollbarMarks(QStringLiteral("columns"), QStringLiteral("line.columnMarker"),
                                         QVariantList{50});
    editor.document()->setScrollbarMarks(QStringLiteral("none"), QStringLiteral("no.such.style"), QVariantList{70});

    EditorScrollMarksHost host(&editor);
    std::vector<ScrollMarksImage::Mark> marks;
    // 400 is the image height for the 100 lines of the text: 99 that end in a newline and the
    // empty last one.
    for (const ScrollMarksImage::Mark& mark : ScrollMarksImage(host).marks(400.0)) {
        if (mark.column == 2) // the mark sets' column
            marks.push_back(mark);
    }
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].displayLine, 50);
    EXPECT_EQ(marks[0].colour, QColor("#ff0000")) << "not the default style";
    EXPECT_EQ(marks[1].colour, QColor("#123456")) << "an unknown key takes the default style";
    // Asks with the upper-case key directly; it must give the very style that the scheme finds
    // under its mixed-case name.
    EXPECT_EQ(host.findSchemeStyle("LINE.COLUMNMARKER"), scheme.findStyle("line.columnMarker"));
    // The scheme is declared after the editor and so destroyed before it; detaching it keeps the
    // view style from holding a dangling pointer.
    editor.viewStyle().setColorScheme(nullptr);
}

} // namespace test_EditorScrollMarksHostTest
