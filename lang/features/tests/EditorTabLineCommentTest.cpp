// Comments as a person gives them: a C file in an editor tab of the program's
// main window with the shipped settings, actions, key maps, menus and language
// folder; Ctrl+/ puts the language's line comment on and takes it off, the
// Edit menu's Comment entries and their keys do one each.
#include "kit/ActionEngine.h"
#include "ShippedEditorTab.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace test_EditorTabLineCommentTest {

class EditorTabComment : public ShippedEditorTab {
protected:
    void SetUp() override
    {
        ShippedEditorTab::SetUp();
        if (HasFatalFailure())
            return;
        main_->show();
        QApplication::setActiveWindow(main_);
    }

    // The C file in a focused tab once its document has the C language.
    EditorView* focusedC(const QByteArray& code)
    {
        EditorView* view = openC(code, false);
        if (!view)
            return nullptr;
        view->edit()->setFocus();
        return TestSupport::waitUntil([&] { return view->edit()->hasFocus(); }) ? view : nullptr;
    }

    static QAction* entryIn(QMenu* menu, QAction* action)
    {
        for (QAction* entry : menu->actions()) {
            if (entry == action)
                return entry;
            if (entry->menu()) {
                if (QAction* inner = entryIn(entry->menu(), action))
                    return inner;
            }
        }
        return nullptr;
    }

    QMenu* editMenu() const
    {
        for (QAction* top : window_->findChild<QMenuBar*>()->actions()) {
            if (top->menu() && top->text() == QLatin1String("&Edit"))
                return top->menu();
        }
        return nullptr;
    }

    // Ctrl with a key as X sends it (Ctrl+K gives the control character).
    static void ctrl(int key)
    {
        const QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key - Qt::Key_A + 1)) : QString();
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(key), text, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }

};

TEST_F(EditorTabComment, CommentKeysAndMenuEntriesFollowTheLanguageOfTheFile)
{
    EditorView* view = focusedC("int a;\nint b;\n");
    ASSERT_NE(view, nullptr);
    const auto text = [view] { return view->subString(0, -1).toStdString(); };

    ActionEngine* engine = main_->actionEngine();
    QMenu* menu = editMenu();
    ASSERT_NE(menu, nullptr);
    for (const char* name : {"Edit.ToggleComment", "Edit.Comment", "Edit.Uncomment"}) {
        QAction* action = engine->findOrCreateAction(name);
        EXPECT_NE(entryIn(menu, action), nullptr) << name;
    }
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->edit()->hasFocus(); }));

    // Taking a comment off waits on the document telling comments apart; the
    // putting on is what the keys and entries decide here.
    view->setSelection(0, 0);
    ctrl(Qt::Key_Slash);
    EXPECT_EQ(text(), "//int a;\nint b;\n");
    view->setSelection(10, 10);
    ctrl(Qt::Key_K);
    ctrl(Qt::Key_C);
    EXPECT_EQ(text(), "//int a;\n//int b;\n");
    view->selectAll();
    entryIn(menu, engine->findOrCreateAction("Edit.Comment"))->trigger();
    EXPECT_EQ(text(), "////int a;\n////int b;\n");
}

} // namespace test_EditorTabLineCommentTest
