#pragma once

#include "actions/ToolOutputAccess.h"
#include "app/CKitConfig.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "text/layout/StandardLayoutFactory.h"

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

// A terminal view that loads at once; its session address is the one a test
// gives as "displayUrl" (a stored session's view keeps only its id as url).
class ActionsTestView : public QWidget, public KitView {
    Q_OBJECT
public:
    explicit ActionsTestView(QWidget* parent);

    QString displayUrl() const override;
    QString toolTip() const override { return KitView::toolTip(); }
    bool load(const QString& url) override;
    bool prepareUrl(const QString& url) override;
    void shareFrom(KitView*) override {}
    CKitConfig* kitConfig() const override { return ActionsKitConfig::instance(); }
    QString title() const override { return url(); }
    void updateWindowFilePath() override {}
    QWidget* createPropertyWidget() override { return new QWidget; }
    void initialize() override {}
    bool confirmClose() override { return true; }
    QByteArray saveState() const override { return {}; }
    bool restoreState(const QByteArray&, bool) override { return true; }
    void onMagicButton(int) override {}
    MessageBar* createMessageBar(const QVariantMap&) override { return nullptr; }
    void emitReady() override {}
};

// Stands in for the program's output pane: built on first show, with a text
// view that each run clears and focuses, as the real one does. Registered as
// "OutputPane" by registerActionsOutputPane.
// Text views laid out by the standard factory for the life of a test, then
// the factory before it again (also when an assertion ends the test early).
class StandardLayoutScope {
public:
    StandardLayoutScope()
        : previous_(LayoutFactory::installed())
    {
        LayoutFactory::install(&factory_);
    }
    ~StandardLayoutScope() { LayoutFactory::install(previous_); }
    StandardLayoutScope(const StandardLayoutScope&) = delete;
    StandardLayoutScope& operator=(const StandardLayoutScope&) = delete;

private:
    StandardLayoutFactory factory_;
    LayoutFactory* previous_;
};

class TextView;
class ActionsOutputPane : public KitPane, public ToolOutputAccess {
    Q_OBJECT
public:
    explicit ActionsOutputPane(QWidget* window);
    Tovik::DockArea defaultDockArea() const override { return Tovik::BottomDockArea; }
    void initialize() override;
    QByteArray saveState() const override { return {}; }
    bool restoreState(const QByteArray&) override { return true; }
    void runTool(QObject* runner) override;

    TextView* view = nullptr;
};
void registerActionsOutputPane();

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
