/*
 * Supplies a small "Terminal" kit for the actions tests: its configuration, window, view and
 * output pane, and ActionsWindow, which puts them together on a test profile. Window and view are
 * registered under the kit's name, and addKit and findKit use that same name. The configuration is
 * one object shared by all windows of the test program, so each ActionsWindow loads its menus and
 * tool bars again.
 */
#include "actions/tests/ActionsTestClasses.h"

#include "actions/ActionsLayer.h"
#include "kit/KitClasses.h"
#include "kit/KitHooks.h"
#include "text/widgets/TextView.h"

#include <QLayout>

#include <mutex>

ActionsKitConfig* ActionsKitConfig::instance()
{
    static ActionsKitConfig config;
    return &config;
}

ActionsTestWindow::ActionsTestWindow(QWidget* parent)
    : KitWindow(parent)
{
    setObjectName(QStringLiteral("TerminalWindow"));
    setReuseOpenViews(false);
}

ActionsTestView::ActionsTestView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TerminalView"));
    setSharedConfig(new SharedConfig(this));
}

QString ActionsTestView::displayUrl() const
{
    // A view without the property yields an invalid QVariant, whose text is empty, so url() is the
    // answer until a test sets "displayUrl".
    const QString given = property("displayUrl").toString();
    return given.isEmpty() ? url() : given;
}

bool ActionsTestView::load(const QString& url)
{
    setUrl(url);
    setLoaded(true);
    return true;
}

bool ActionsTestView::prepareUrl(const QString& url)
{
    setUrl(url);
    return true;
}

ActionsOutputPane::ActionsOutputPane(QWidget* window)
    : KitPane(QStringLiteral("OutputPane"), window)
{
}

void ActionsOutputPane::initialize()
{
    setupLayout();
    view = new TextView(1, this);
    layout()->addWidget(view);
    setFocusProxy(view);
}

void ActionsOutputPane::runTool(QObject*)
{
    // The text view is null until initialize has run, so a pane that is still pending has to be
    // built before the view is used.
    loadIfPending();
    view->clearAll();
    view->setFocus();
}

void registerActionsOutputPane()
{
    static std::once_flag once;
    std::call_once(once, [] { KitClasses::registerPane<ActionsOutputPane>(QStringLiteral("OutputPane")); });
}

void registerActionsTestClasses()
{
    // A flag of its own, apart from the output pane's: a test that wants the pane has to call
    // registerActionsOutputPane as well.
    static std::once_flag once;
    std::call_once(once, [] {
        KitClasses::registerWindow<ActionsTestWindow>(QStringLiteral("Terminal"));
        KitClasses::registerView<ActionsTestView>(QStringLiteral("Terminal"));
        KitHooks::Hooks hooks;
        installActionsLayer(hooks);
        KitHooks::install(hooks);
    });
}

ActionsWindow::ActionsWindow(const QList<QPair<QString, QByteArray>>& shipped)
{
    // The order matters: classes are registered before a kit is asked for by name, and the shipped
    // files are written before the profile and then the menus are read, all ahead of the window.
    registerActionsTestClasses();
    for (const auto& file : shipped)
        profile_.writeShipped(file.first, file.second);
    profile_.reload();
    ActionsKitConfig::instance()->loadMenuConfig();
    ActionsKitConfig::instance()->loadToolBarConfig();
    window_.reset(new MainWindow);
    // The unique_ptr owns the window; if closing it deleted it too, it would be deleted twice.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->initialize();
    window_->addKit(QStringLiteral("Terminal"), true, QByteArray());
    window_->resize(900, 700);
}

ActionsWindow::~ActionsWindow()
{
    // The window goes while the profile it was built on still exists.
    window_.reset();
}

KitWindow* ActionsWindow::kit() const
{
    return window_->findKit(QStringLiteral("Terminal"));
}
