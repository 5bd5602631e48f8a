#pragma once

#include "actions/ActionsLayer.h"
#include "editor/CEditorConfig.h"
#include "app/SuperApplication.h"
#include "editor/EditorWindow.h"
#include "kit/KitHooks.h"
#include "kit/KitPrompts.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/widgets/TextEdit.h"

#include <QApplication>

#include <gtest/gtest.h>

// A shown editor window of the program's main window with the actions, key
// maps, menus and status bar as the program ships them, on a fresh profile.
class ShippedEditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"global/orvo.actions", "global/orvo.keymaps", "editor/configs/menu.config",
                                 "editor/configs/statusbar.config"})
            profile_.writeShipped(QLatin1String(file), TestSupport::readFile(TestSupport::shippedPath(file)));
        profile_.reload();
        // The kit's menus are read once per process: an earlier test may have
        // read them from a profile without the shipped ones.
        ASSERT_TRUE(CEditorConfig::instance()->loadMenuConfig());
        saved_ = KitHooks::hooks();
        KitHooks::Hooks hooks = saved_;
        installActionsLayer(hooks);
        KitHooks::install(hooks);
        // The key maps see key presses through the application's filter, which
        // the program's start-up installs.
        app()->installEventFilter(app());
        KitPrompts::install({[](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
                                 return QMessageBox::Discard;
                             },
                             {}, {}, {}});
        openEditorWindow();
        ASSERT_NE(window_, nullptr);
    }

    // A main window with the editor kit, shown and active, as main_ and
    // window_ (window_ null when it did not come).
    void openEditorWindow()
    {
        window_ = nullptr;
        main_ = static_cast<MainWindow*>(app()->openWindow());
        if (!main_)
            return;
        main_->addKit(QStringLiteral("Editor"), true, QByteArray());
        window_ = qobject_cast<EditorWindow*>(main_->currentKit(true));
        main_->resize(800, 600);
        main_->show();
        QApplication::setActiveWindow(main_);
    }

    void TearDown() override
    {
        app()->exit();
        TestSupport::waitUntil([] { return app()->windows().isEmpty(); });
        app()->clearClosedWindows();
        app()->removeEventFilter(app());
        KitPrompts::install({});
        KitHooks::install(saved_);
    }

    static SuperApplication* app() { return static_cast<SuperApplication*>(QCoreApplication::instance()); }

    // The editor of a new tab for the url (untitled when empty), loaded and
    // holding the keyboard focus; null when it does not come.
    TextEdit* openFocused(const QString& url = QString())
    {
        KitView* view = window_->openView(url, true, QStringLiteral("Last"), nullptr);
        if (!view || !TestSupport::waitUntil([view] { return view->isLoaded(); }, 20000))
            return nullptr;
        auto* edit = qobject_cast<TextEdit*>(view->widget());
        if (!edit)
            return nullptr;
        edit->edit()->setFocus();
        return TestSupport::waitUntil([edit] { return edit->hasFocus(); }) ? edit : nullptr;
    }

    TestProfile profile_;
    KitHooks::Hooks saved_;
    MainWindow* main_ = nullptr;
    EditorWindow* window_ = nullptr;
};
