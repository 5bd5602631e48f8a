// Enter (the new-line action) in a text edit of a shipped language indents the
// new line by the language's rules, and typing a closing brace re-indents its line.
#include "FeatureFixture.h"

#include "app/CGlobalConfig.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/editor/Selection.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "text/widgets/TextEdit.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>

namespace test_IndentViewTest {

namespace {

using TestSupport::waitUntil;

void press(QWidget* widget, int key, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &up);
}

} // namespace

TEST(IndentView, EnterIndentsAndAClosingBraceDedents)
{
    StandardLayoutFactory factory;
    LayoutFactory* previous = LayoutFactory::installed();
    LayoutFactory::install(&factory);
    TestProfile profile;
    globalConfig()->setValue("text.fontFamily1", QStringLiteral("DejaVu Sans Mono"));
    FeatureFixture fixture;
    Lang::Language* c =
        fixture.language(qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/editor/schemes/c", "source.c");
    auto document = std::make_shared<Document>();
    const QByteArray code = "int main(void)\n{";
    document->insertBytes(0, code.constData(), code.size());
    document->setLanguage(c);
    document->setUseTabPosition(0);
    ASSERT_TRUE(document->indentEngine());
    {
        TextEdit view;
        view.setDocumentPointer(Editor::documentHandle(document));
        view.resize(600, 300);
        view.show();
        EditorWidget* widget = view.edit();
        ASSERT_TRUE(widget);
        widget->setFocus();
        Editor* editor = widget->editor();
        editor->moveCaretTo(SelectionPosition(document->length()), 0);
        // No one listens to the view's signals, as in an editor tab of the
        // program: the view's own receiver of typed characters re-indents.

        // Enter reaches the editor through the key map's new-line action.
        view.send(2329);
        EXPECT_TRUE(waitUntil([&] { return editor->selection().mainCaret().virtualSpace() == 4; }))
            << "the new line inside the block starts one level deeper";
        for (const char* key : {"x", ";"})
            press(widget, Qt::Key_A, QString::fromLatin1(key));
        view.send(2329);
        press(widget, Qt::Key_BraceRight, QStringLiteral("}"));
        EXPECT_TRUE(waitUntil([&] { return document->textRange(0, -1) == "int main(void)\n{\n    x;\n}"; }))
            << document->textRange(0, -1);
    }
    LayoutFactory::install(previous);
}

} // namespace test_IndentViewTest
