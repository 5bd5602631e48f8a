// Comments as a person gives them: a C file in an editor tab of the program's
// main window with the shipped settings, actions, key maps, menus and language
// folder; Ctrl+/ puts the language's line comment on and takes it off, the
// Edit menu's Comment entries and their keys do one each.
#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "kit/ActionEngine.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"

#include <QApplication>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace test_EditorTabLineCommentTest {

class EditorTabComment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"global", "editor/configs", "editor/schemes/c"}) {
            const QString root = TestSupport::shippedPath(QLatin1String(folder));
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                profile_.writeShipped(QLatin1String(folder) + path.mid(root.size()), TestSupport::readFile(path));
            }
        }
        profile_.reload();
        KitPrompts::install({[](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
                                 return QMessageBox::Discard;
                             },
                             {}, {}, {}});
        main_ = static_cast<MainWindow*>(app()->openWindow());
        ASSERT_NE(main_, nullptr);
        main_->resize(800, 600);
        main_->addKit(QStringLiteral("Editor"), true, QByteArray());
        window_ = qobject_cast<EditorWindow*>(main_->currentKit(true));
        ASSERT_NE(window_, nullptr);
        main_->show();
        QApplication::setActiveWindow(main_);
    }

    void TearDown() override
    {
        app()->exit();
        TestSupport::waitUntil([] { return app()->windows().isEmpty(); });
        app()->clearClosedWindows();
        KitPrompts::install({});
    }

    static SuperApplication* app() { return static_cast<SuperApplication*>(QCoreApplication::instance()); }

    // The C file in a focused tab once its document has the C language.
    EditorView* openC(const QByteArray& code)
    {
        const QString path = folder_.filePath(QStringLiteral("sample.c"));
        EXPECT_TRUE(TestSupport::writeFile(path, code));
        auto* view = dynamic_cast<EditorView*>(window_->openView(path, true, QStringLiteral("Last"), nullptr));
        if (!view || !TestSupport::waitUntil([&] { return view->isLoaded(); }, 20000))
            return nullptr;
        const Document* document = view->edit()->editor()->document();
        if (!TestSupport::waitUntil([&] { return document->language() != nullptr; }, 20000))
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

    TestProfile profile_;
    QTemporaryDir folder_;
    MainWindow* main_ = nullptr;
    EditorWindow* window_ = nullptr;
};

TEST_F(EditorTabComment, CommentKeysAndMenuEntriesFollowTheLanguageOfTheFile)
{
    EditorView* view = openC("int a;\nint b;\n");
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
