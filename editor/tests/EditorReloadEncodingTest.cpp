// Reloading a file in another encoding as a person does it: from the editor
// window's File menu as the program ships it, choosing one entry of the
// encodings submenu for the tab that is open.
#include "actions/ActionsLayer.h"
#include "app/SuperApplication.h"
#include "editor/CEditorConfig.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "editor/TextEncodings.h"
#include "kit/KitHooks.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test_EditorReloadEncodingTest {

// ISO-8859-1 text whose bytes are also well-formed UTF-8 ("\u00c3\u00a9" is
// C3 A9, the UTF-8 form of "\u00e9"), so detection takes it for UTF-8.
const QByteArray kLatin1Bytes("\xc2\xa9 caf\xc3\xa9\n");
const QString kLatin1Text = QStringLiteral("\u00c2\u00a9 caf\u00c3\u00a9\n");

class EditorReloadEncodingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"global/orvo.actions", "global/orvo.keymaps", "editor/configs/menu.config"})
            profile_.writeShipped(QLatin1String(file), TestSupport::readFile(TestSupport::shippedPath(file)));
        profile_.reload();
        // The kit's menus are read once per process: an earlier test may have
        // read them from a profile without the shipped menus.
        ASSERT_TRUE(CEditorConfig::instance()->loadMenuConfig());
        saved_ = KitHooks::hooks();
        KitHooks::Hooks hooks = saved_;
        installActionsLayer(hooks);
        hooks.encodings = Encoding::encodingNames;
        KitHooks::install(hooks);
        KitPrompts::install({[this](QWidget*, const QString& title, const QString&, QMessageBox::StandardButtons) {
                                 questions_.append(title);
                                 return answer_;
                             },
                             {}, {}, {}});
        main_ = static_cast<MainWindow*>(app()->openWindow());
        ASSERT_NE(main_, nullptr);
        main_->addKit(QStringLiteral("Editor"), true, QByteArray());
        window_ = qobject_cast<EditorWindow*>(main_->currentKit(true));
        ASSERT_NE(window_, nullptr);
        main_->resize(800, 600);
        main_->show();
        QApplication::setActiveWindow(main_);
    }

    void TearDown() override
    {
        app()->exit();
        TestSupport::waitUntil([] { return app()->windows().isEmpty(); });
        app()->clearClosedWindows();
        KitPrompts::install({});
        KitHooks::install(saved_);
    }

    static SuperApplication* app() { return static_cast<SuperApplication*>(QCoreApplication::instance()); }

    EditorView* openLatin1File()
    {
        const QString path = folder_.filePath(QStringLiteral("latin1.txt"));
        EXPECT_TRUE(TestSupport::writeFile(path, kLatin1Bytes));
        auto* view = dynamic_cast<EditorView*>(window_->openView(path, true, QStringLiteral("Last"), nullptr));
        EXPECT_NE(view, nullptr);
        if (view) {
            EXPECT_TRUE(TestSupport::waitUntil([view] { return view->isLoaded(); }, 20000));
        }
        return view;
    }

    static QMenu* submenu(const QList<QAction*>& actions, const QString& title)
    {
        for (QAction* action : actions) {
            if (action->menu() && action->menu()->title() == title)
                return action->menu();
        }
        return nullptr;
    }

    // Opens File > Reload with Encoding as a click would (the entries are made
    // when the menu is about to show) and picks the entry that ends in the name.
    bool chooseEncoding(const QString& name)
    {
        QMenu* file = submenu(window_->menuBar()->actions(), QStringLiteral("&File"));
        if (!file)
            return false;
        Q_EMIT file->aboutToShow();
        QMenu* encodings = submenu(file->actions(), QStringLiteral("Reload with &Encoding"));
        if (!encodings)
            return false;
        Q_EMIT encodings->aboutToShow();
        QAction* chosen = nullptr;
        for (QAction* entry : encodings->actions()) {
            if (!entry->isSeparator() && entry->text().endsWith(QStringLiteral("(%1)").arg(name)))
                chosen = entry;
        }
        if (!chosen || !chosen->isEnabled())
            return false;
        chosen->trigger();
        Q_EMIT encodings->aboutToHide();
        Q_EMIT file->aboutToHide();
        return true;
    }

    TestProfile profile_;
    KitHooks::Hooks saved_;
    QTemporaryDir folder_;
    MainWindow* main_ = nullptr;
    EditorWindow* window_ = nullptr;
    QMessageBox::StandardButton answer_ = QMessageBox::Yes;
    QStringList questions_;
};

TEST_F(EditorReloadEncodingTest, AWronglyDetectedLatin1FileReloadsFromTheMenuWithItsCharacters)
{
    EditorView* view = openLatin1File();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->encoding(), QStringLiteral("UTF-8"));
    ASSERT_EQ(view->subString(0, -1), QStringLiteral("\u00a9 caf\u00e9\n"));

    ASSERT_TRUE(chooseEncoding(QStringLiteral("ISO-8859-1")));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->isLoaded(); }, 20000));
    EXPECT_EQ(view->subString(0, -1), kLatin1Text);
    EXPECT_EQ(view->encoding(), QStringLiteral("ISO-8859-1"));
    EXPECT_FALSE(view->isModified());
    EXPECT_TRUE(questions_.isEmpty()) << "an unmodified document reloads without asking";
}

// A modified document is reloaded only when the person agrees to lose the edits.
TEST_F(EditorReloadEncodingTest, AModifiedDocumentAsksFirstAndKeepsItsEditsOnNo)
{
    const struct {
        QMessageBox::StandardButton answer;
        bool reloaded;
    } cases[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const auto& c : cases) {
        EditorView* view = openLatin1File();
        ASSERT_NE(view, nullptr);
        view->insert(0, QStringLiteral("edit "));
        ASSERT_TRUE(view->isModified());
        const QString edited = view->subString(0, -1);
        answer_ = c.answer;
        questions_.clear();

        ASSERT_TRUE(chooseEncoding(QStringLiteral("ISO-8859-1")));
        ASSERT_TRUE(TestSupport::waitUntil([view] { return view->isLoaded(); }, 20000));
        EXPECT_EQ(questions_, QStringList{QStringLiteral("Reload File")});
        EXPECT_EQ(view->subString(0, -1), c.reloaded ? kLatin1Text : edited) << "answer " << c.answer;
        EXPECT_EQ(view->isModified(), !c.reloaded);
        view->setSavePoint();
        view->close(true);
    }
}

} // namespace test_EditorReloadEncodingTest
