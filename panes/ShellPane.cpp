/*
 * Fills a dock pane with one terminal page per opened session and keeps the tab in front in step
 * with the window's focused view. Everything hangs on tabs_, which is null until initialize has
 * created it and wired the tab and window signals to the slots here. The start-up shell and the
 * menu's choices both open through addCommander. The focus, view-close and tab-close handlers
 * share memory_, and each drops or renews the entries its event touches.
 */
#include "panes/ShellPane.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "kit/KitFactory.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "panes/LabelAction.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SessionFields.h"
#include "session/SessionNames.h"
#include "session/SuperSession.h"
#include "terminal/view/SessionMenu.h"
#include "terminal/view/TerminalServices.h"
#include "terminal/view/TerminalWidget.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <json/value.h>

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>

namespace {

QIcon shellPaneIcon(const QString& name)
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme && !name.isEmpty() ? theme->icon(name) : QIcon();
}

QIcon shellFolderIcon()
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme ? theme->standardIcon(QStyle::SP_DirIcon) : QIcon();
}

// Takes its text by value, so the replacement leaves the caller's string alone: "R&D" goes in,
// "R&&D" comes out, and the menu shows "R&D".
QString shellMenuText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// The cast gives null for a window that is no KitWindow; the pane then works without following the
// focus of views.
ShellPane::ShellPane(QWidget* window)
    : KitPane(QStringLiteral("ShellPane"), window)
    , window_(qobject_cast<KitWindow*>(window))
{
}

void ShellPane::initialize()
{
    // The store is loaded before the default shell is asked for. Without a store the uuid stays
    // empty and the pane starts with no tab.
    CTerminalConfig* store = SessionConnector::sessionStore();
    if (store)
        store->loadConfig();
    const QString shell = store ? store->defaultShellSessionUuid() : QString();
    setupLayout();
    createTabGroup();
    layout()->addWidget(tabs_);
    layout()->addWidget(tabs_->stackedWidget());
    connect(tabs_, &TabGroup::tabAddRequested, this, &ShellPane::showNewSessionMenu);
    connect(tabs_, &TabGroup::tabCloseRequested, this, &ShellPane::onTabCloseRequested);
    connect(tabs_, &TabGroup::tabChanged, this, &ShellPane::onTabChanged);
    if (window_) {
        connect(window_, &KitWindow::viewClosed, this, &ShellPane::onViewClosed);
        connect(window_, &KitWindow::viewGotFocus, this, &ShellPane::onViewGotFocus);
    }
    // Comes last, so that the tab signals this first terminal raises already find their slots.
    if (!shell.isEmpty())
        addCommander(shell);
}

void ShellPane::createTabGroup()
{
    tabs_ = new TabGroup(this);
    // A value that is missing or no number converts to 0 and passes 0 on; 0.05 is raised to 0.1,
    // and 0.3 is kept.
    const double hover = CGlobalConfig::setting("tabbar.hoverToSelect").toDouble();
    // Shorter than 100 ms would select tabs the pointer only crosses.
    tabs_->setHoverToSelect(hover > 0 ? qMax(hover, 0.1) : 0);
    tabs_->setShowSequenceNumbers(CGlobalConfig::setting("tabbar.showSequenceNumbers").toString());
    // A click on a tab must not take the keyboard from the terminal below it.
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setAutoHide(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setButtons(QStringLiteral("TabAddButton"));
    tabs_->setButtons(QStringLiteral("TabListButton"));
}

int ShellPane::addCommander(const QString& sessionUuid)
{
    // A call may come before the pane is initialized. tabs_ is tested again below, since it can
    // still be null after this.
    if (!tabs_)
        loadIfPending();
    CTerminalConfig* store = SessionConnector::sessionStore();
    // The uuid is looked up before any widget is made, so an unknown one returns -1 and leaves no
    // empty tab behind.
    const Json::Value* session = store && tabs_ ? store->findSession(sessionUuid) : nullptr;
    if (!session)
        return -1;
    auto* terminal = new TerminalWidget(this);
    // A terminal, also in an editor window: the editor's text settings (its
    // fold margin) are not for it.
    terminal->setConfigScope(QByteArrayLiteral("Terminal"));
    terminal->installHandlers();
    terminal->setRightClickAction(QStringLiteral("PasteText"));
    const QString title = sessionDisplayName(*session);
    const int index = tabs_->insertTab(-1, terminal, title,
                                       shellPaneIcon(SessionFields::text(*session, "session.icon")), title);
    // The tab's index is looked up at every state change, because closing or moving tabs shifts
    // it; a page that is gone gives -1 and is ignored.
    QPointer<TerminalWidget> guarded(terminal);
    connect(terminal, &TerminalWidget::stateChanged, this, [this, guarded](const QString& state) {
        const int at = guarded ? tabs_->indexOf(guarded) : -1;
        if (at >= 0)
            tabs_->setTabState(at, state);
    });
    tabs_->setCurrentIndex(index);
    // Opened only once the tab stands and its state signal is connected, so that states reported
    // during the opening reach the tab.
    terminal->openSession(sessionUuid);
    return index;
}

TerminalWidget* ShellPane::currentTerminal() const
{
    return tabs_ ? qobject_cast<TerminalWidget*>(tabs_->stackedWidget()->currentWidget()) : nullptr;
}

int ShellPane::commanderCount() const
{
    return tabs_ ? tabs_->count() : 0;
}

// Called by the tab signal and by focusInEvent. A negative index means there is no tab to focus.
void ShellPane::onTabChanged(int index)
{
    if (!tabs_ || index < 0)
        return;
    if (tabs_->currentIndex() != index)
        tabs_->setCurrentIndex(index);
    if (auto* terminal = qobject_cast<TerminalWidget*>(tabs_->stackedWidget()->currentWidget()))
        terminal->setFocus();
}

void ShellPane::focusInEvent(QFocusEvent* event)
{
    if (tabs_)
        onTabChanged(tabs_->currentIndex());
    KitPane::focusInEvent(event);
}

// Several views may remember the same page, so the whole map is searched. This is done before
// removeTab, while the page can still be compared: a QPointer to a deleted page reads as null and
// would match nothing.
void ShellPane::onTabCloseRequested(int index)
{
    QWidget* page = tabs_->widget(index);
    if (!page)
        return;
    for (auto it = memory_.begin(); it != memory_.end();) {
        if (it.value() == page)
            it = memory_.erase(it);
        else
            ++it;
    }
    tabs_->removeTab(true, page);
}

void ShellPane::onViewClosed(const QVariant& value)
{
    KitView* view = kitViewFromVariant(value);
    QObject* key = view ? view->widget() : nullptr;
    if (!key)
        return;
    // The map's keys are plain addresses. An entry left behind could be taken for that of a later
    // widget created at the same address.
    if (lastFocusedView_ == key)
        lastFocusedView_ = nullptr;
    memory_.remove(key);
}

// Example: view A has the focus and tab 2 is in front; view B, last used with tab 1, gets the
// focus. Tab 2 is stored for A, then tab 1 is brought forward for B. The first view focused has no
// predecessor, so it is only noted. While the pane is hidden nothing is stored or switched.
void ShellPane::onViewGotFocus(const QVariant& value)
{
    KitView* view = kitViewFromVariant(value);
    QObject* key = view ? view->widget() : nullptr;
    if (!tabs_ || !key || !::isPaneVisible(this))
        return;
    if (lastFocusedView_) {
        // Storing comes before the lookup: a view that gets the focus again finds the page just
        // stored under its own key, and the tab stays.
        if (QWidget* page = tabs_->stackedWidget()->currentWidget())
            memory_.insert(lastFocusedView_, page);
        const QPointer<QWidget> remembered = memory_.value(key);
        const int at = remembered ? tabs_->indexOf(remembered) : -1;
        if (at >= 0 && at != tabs_->currentIndex())
            tabs_->setCurrentIndex(at);
    }
    lastFocusedView_ = key;
}

QMenu* ShellPane::newSessionMenu()
{
    auto* menu = new QMenu(this);
    QAction* newSession = menu->addAction(shellPaneIcon(QStringLiteral("tovik::new")), tr("New Session"));
    connect(newSession, &QAction::triggered, this, [this] {
        const QString uuid = TerminalServices::askNewSession(this, tr("New Session"));
        if (!uuid.isEmpty())
            addCommander(uuid);
    });
    QMenu* all = menu->addMenu(shellFolderIcon(), tr("&All Sessions"));
    CTerminalConfig* store = SessionConnector::sessionStore();
    if (!store)
        return menu;
    // The uuid is copied into the connection, so the handler does not depend on the action's data
    // later. Used for the submenu's actions and for the shell sessions below.
    const auto prepare = [this](QAction* action) {
        const QString uuid = action->data().toString();
        connect(action, &QAction::triggered, this, [this, uuid] { addCommander(uuid); });
    };
    SessionMenu::fill(all, store, SessionMenu::FlatGroups, shellFolderIcon(), prepare);
    // The shell sessions stand in the menu itself too, whatever the letter case of their group.
    QSet<QString> shellGroups;
    for (const QString& group : store->sessionGroups()) {
        if (group.compare(QLatin1String("Shell sessions"), Qt::CaseInsensitive) == 0)
            shellGroups.insert(group);
    }
    const QList<QAction*> shells = store->sessionActions(shellGroups);
    if (shells.isEmpty())
        return menu;
    menu->addAction(new LabelAction(tr("Shell Sessions"), Qt::AlignCenter, menu));
    for (QAction* action : shells) {
        // QMenu::addAction does not take ownership of an existing action; as children of the menu
        // they are deleted with it.
        action->setParent(menu);
        // Labels and groups are the user's text: an "&" in them is no mnemonic.
        action->setText(shellMenuText(action->text()));
        prepare(action);
        menu->addAction(action);
    }
    return menu;
}

// The menu is built anew for each showing, so it lists the sessions the store has at that moment.
// Deleting it waits for the event loop, so an action's handler still running is not cut off.
void ShellPane::showNewSessionMenu()
{
    QMenu* menu = newSessionMenu();
    tabs_->execMenuUnderButton(QStringLiteral("TabAddButton"), menu);
    menu->deleteLater();
}
