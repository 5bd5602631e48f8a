#pragma once

#include "app/CKitConfig.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

// A terminal kit whose menus, tool bars and status bar come from the test
// profile's application folder, read anew by load().
class ActionsKitConfig : public CKitConfig {
public:
    const char* kitName() const override { return "Terminal"; }
    bool loadData() override { return true; }
    bool writeHistory() override { return true; }
    static ActionsKitConfig* instance();
};

class ActionsTestWindow : public KitWindow {
    Q_OBJECT
public:
    explicit ActionsTestWindow(QWidget* parent = nullptr);
    QStringList barNames() const override { return {"MenuBar", "StatusBar"}; }
    QStringList paneNames() const override { return {}; }
    CKitConfig* kitConfig() const override { return ActionsKitConfig::instance(); }
    void onInitialized() override {}
};

// The classes and the actions layer, registered once per test program.
void registerActionsTestClasses();

// A main window with one terminal kit on a fresh profile holding the given
// shipped files (path relative to the application folder, content).
class ActionsWindow {
public:
    explicit ActionsWindow(const QList<QPair<QString, QByteArray>>& shipped = {});
    ~ActionsWindow();

    MainWindow* window() const { return window_.get(); }
    KitWindow* kit() const;
    TestProfile& profile() { return profile_; }

private:
    TestProfile profile_;
    std::unique_ptr<MainWindow> window_;
};
