/*
 * Keeps one tabbed group of document views in step with its kit window. Pages live in the tab
 * group's stack, and a view is found again from its page, so the tab row is the one record of
 * which views are here and in what order. Changes to the tabs are announced through the window's
 * own signals, such as viewAdded and viewRemoved. Tab changes come back through queued slots,
 * which move the focus and refresh the address bar. A group without a kit window still works, but
 * without tool bars, menus or announcements.
 */
#include "app/SuperApplication.h"
#include "kit/KitGroup.h"

#include "app/CKitConfig.h"
#include "kit/KitCommandPalette.h"
#include "kit/KitFactory.h"
#include "kit/KitMenuBuilder.h"
#include "kit/KitTabSettings.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "text/widgets/TextView.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// A page and its view are one object seen through two types, so the cast has to run at run time.
// Null, or a page that is no view, gives null, and callers test for that.
KitView* viewOfPage(QWidget* page)
{
    return dynamic_cast<KitView*>(page);
}

// Text and key of a tool button's real action, as its tool tip shows them.
QString plainActionText(const QAction* action)
{
    // Drops mnemonic marks and three-dot endings, then turns line breaks into spaces:
    // "&Open\nFile..." becomes "Open File".
    static const QRegularExpression marks(QStringLiteral("&|(\\.{3})"));
    QString text = action->text();
    text.remove(marks);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

KitGroup::KitGroup(const QString& name, QWidget* parent)
    : QMainWindow(parent)
    , name_(name)
{
    // A main window is a window of its own unless told otherwise.
    setWindowFlags(Qt::Widget);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_DeleteOnClose);

    tabGroup_ = new TabGroup(this);
    tabGroup_->setObjectName(QStringLiteral("ViewGroup"));
    for (const char* button : {"TabGroupButton", "TabAddButton", "TabListButton"})
        tabGroup_->setButtons(QString::fromLatin1(button));
    tabGroup_->setGroupName(name_);
    tabGroup_->setUsesScrollButtons(true);
    tabGroup_->setHoverToSelect(KitTabSettings::hoverToSelect());
    KitTabSettings::applySequenceNumbers(tabGroup_, KitTabSettings::showSequenceNumbers());
    tabGroup_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without tabs the row beside the buttons is the row itself, not its tab bar.
    tabGroup_->installEventFilter(this);
    setMenuWidget(tabGroup_);
    // The main window adopts the stack, so the pages descend from the group and not from its tab
    // row. The isAncestorOf test below and findKitGroup both rely on this parent chain.
    setCentralWidget(tabGroup_->stackedWidget());

    setUpToolBars();

    // Queued, so that the slots run after the tab group has finished its own change. The unique
    // flag works for member functions but not for lambdas, which is why the lambda connections
    // below go without it.
    const auto queuedUnique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(tabGroup_, &TabGroup::tabChanged, this, &KitGroup::onTabChanged, queuedUnique);
    connect(tabGroup_, &TabGroup::tabActivated, this, &KitGroup::activateTab, queuedUnique);
    connect(tabGroup_, &TabGroup::tabAddRequested, this, &KitGroup::onTabAddRequested);
    connect(tabGroup_, &TabGroup::tabGroupRequested, this, &KitGroup::onTabGroupRequested);
    connect(tabGroup_, &QWidget::customContextMenuRequested, this, &KitGroup::onTabContextMenu, queuedUnique);
    connect(tabGroup_, &TabGroup::tabBlankRequested, this, [this] { Q_EMIT tabBlankRequested(this); });
    connect(tabGroup_, &TabGroup::tabCloseRequested, this, [this](int index) { Q_EMIT tabCloseRequested(viewAt(index)); });
    connect(tabGroup_, &TabGroup::tabRenameRequested, this, [this](int index) { Q_EMIT tabRenameRequested(viewAt(index)); });
    if (KitWindow* window = kitWindow()) {
        // The window reports views of all its groups, so each group picks out its own by ancestry.
        // An empty group refreshes on any report, since it has no page left to recognise.
        auto refresh = [this](const QVariant& value) {
            KitView* view = kitViewFromVariant(value);
            QWidget* page = view ? view->widget() : nullptr;
            if (count() == 0 || (page && isAncestorOf(page)))
                updatePathCrumbs();
        };
        connect(window, &KitWindow::viewRemoved, this, refresh);
        connect(window, &KitWindow::viewGotFocus, this, refresh);
    }
    connectAddressBars();
}

QSize KitGroup::minimumSizeHint() const
{
    QSize hint = QMainWindow::minimumSizeHint();
    // The row counts while it is the menu widget and not hidden. isVisibleTo also gives the right
    // answer before the group itself is shown. With a base width of 80 and a row that needs 200,
    // the hint is 200 wide.
    if (menuWidget() == tabGroup_ && tabGroup_->isVisibleTo(this))
        hint.setWidth(std::max(hint.width(), tabGroup_->minimumSizeHint().width()));
    return hint;
}

KitGroup::~KitGroup()
{
    // The bars are child widgets, deleted by the base class after this body has run. Without
    // clearing the listener they could call back into a group that is already half destroyed.
    for (KitAddressBar* bar : addressBars())
        bar->setListener(nullptr);
}

// Looked up through the parents on each call and not stored, so a group that gets a new parent
// finds its new window. Callers must expect null.
KitWindow* KitGroup::kitWindow() const
{
    return findKitWindow(parent());
}

void KitGroup::setUpToolBars()
{
    KitWindow* window = kitWindow();
    if (!window)
        return;
    const QList<QToolBar*> bars = KitMenuBuilder::createToolBars(window->kitConfig(), "Kit", this);
    for (QToolBar* bar : bars) {
        addToolBar(Qt::TopToolBarArea, bar);
        // The tool tips and the activation by mouse press in eventFilter depend on this filter.
        // The search is recursive, so nested widgets are covered, but widgets added to a bar later
        // are not.
        for (QWidget* widget : bar->findChildren<QWidget*>())
            widget->installEventFilter(this);
    }
    // Editor views are files: their bars offer a prompt and the file manager on them.
    if (kitKind() == KitKind::Editor) {
        for (KitAddressBar* bar : addressBars()) {
            bar->showKitButton(KitAddressBar::TerminalButton, false);
            bar->showKitButton(KitAddressBar::FilerButton, true);
        }
    }
}

// Returns the index the tab group gave the view, or -1 for a view without a widget. The viewAdded
// signal comes from the window, so blocking the tab group's signals, as insertViews does, does not
// silence it. It goes out before a pending view is marked "Unactivated" and before the view
// becomes current.
int KitGroup::insertView(KitView* view, int index, bool activate)
{
    QWidget* page = view ? view->widget() : nullptr;
    if (!page)
        return -1;
    const int inserted = tabGroup_->insertTab(index, page, view->title(), page->windowIcon(), QString());
    if (KitWindow* window = kitWindow())
        Q_EMIT window->viewAdded(kitViewToVariant(view));
    if (view->isPending())
        view->setState(QStringLiteral("Unactivated"));
    tabGroup_->setTabState(inserted, view->state());
    if (activate)
        tabGroup_->setCurrentIndex(inserted);
    return inserted;
}

int KitGroup::insertViewAt(KitView* view, const QString& position, bool activate)
{
    return insertView(view, tabGroup_->indexFromPosition(position), activate);
}

int KitGroup::insertViews(const QList<KitView*>& views, int activeIndex)
{
    // With two or more tabs in the end, the tab group stays silent for every view but the active
    // one, so passing tabs are not activated. For three views and activeIndex 1, the inserts of
    // the first and third are muted and the index of the second is returned. A single view put
    // into an empty group is not muted. An activeIndex outside the list gives -1.
    const bool bulk = views.size() + count() >= 2;
    int active = -1;
    for (int i = 0; i < views.size(); ++i) {
        const bool blocked = tabGroup_->blockSignals(bulk && i != activeIndex);
        const int index = insertView(views[i], -1, i == activeIndex);
        tabGroup_->blockSignals(blocked);
        if (i == activeIndex)
            active = index;
    }
    return active;
}

// Takes the page out without asking, closing, recording or deleting it, so the caller must place
// or delete the view. Listeners get viewRemoved but no viewClosed.
void KitGroup::removeView(KitView* view)
{
    const int index = indexOfView(view);
    if (index < 0)
        return;
    tabGroup_->stackedWidget()->removeWidget(view->widget());
    if (KitWindow* window = kitWindow())
        Q_EMIT window->viewRemoved(kitViewToVariant(view), kitGroupToVariant(this));
}

// The old view is neither closed nor deleted here, and the window sends no viewAdded or
// viewRemoved. Nothing happens when the old view is not in this group or the new one has no
// widget.
void KitGroup::replaceView(KitView* oldView, KitView* newView)
{
    const int index = indexOfView(oldView);
    if (index < 0 || !newView || oldView == newView || !newView->widget())
        return;
    tabGroup_->replaceWidget(index, newView->widget());
}

int KitGroup::moveViewsFrom(KitGroup* other)
{
    KitWindow* here = kitWindow();
    KitWindow* there = other ? other->kitWindow() : nullptr;
    if (!other || other == this || !here || !there)
        return -1;
    // Both are read before the loop, so they do not depend on what the inserts do to the other
    // group.
    const QList<KitView*> moved = other->views(QString(), false);
    const int otherCurrent = other->currentIndex();
    // insertView would announce each view as added, which is untrue for a move inside one window.
    // Between two windows the signals are sent by hand after the loop.
    const bool hereBlocked = here->blockSignals(true);
    const bool thereBlocked = there->blockSignals(true);
    const bool bulk = count() + moved.size() >= 2;
    int result = -1;
    for (int i = 0; i < moved.size(); ++i) {
        const bool blocked = tabGroup_->blockSignals(bulk && i != otherCurrent);
        const int index = insertView(moved[i], -1, i == otherCurrent);
        tabGroup_->blockSignals(blocked);
        if (i == otherCurrent)
            result = index;
    }
    // Restored in the reverse order of blocking. When both groups share a window, the second call
    // saved "blocked" and the first saved the real state, so restoring the first one last leaves
    // the window as it was.
    there->blockSignals(thereBlocked);
    here->blockSignals(hereBlocked);
    if (here != there) {
        for (KitView* view : moved) {
            Q_EMIT there->viewRemoved(kitViewToVariant(view), kitGroupToVariant(other));
            Q_EMIT here->viewAdded(kitViewToVariant(view));
        }
    }
    there->closeGroup(other);
    return result;
}

// Asks a loaded view first, unless forced, then announces viewClosing, closes the page, drops its
// tab, records the url and announces viewRemoved and viewClosed. Since the page itself may still
// refuse, viewClosing is not always followed by viewClosed.
bool KitGroup::closeView(KitView* view, bool force)
{
    QWidget* page = view ? view->widget() : nullptr;
    if (!page)
        return false;
    if (view->isLoaded() && !force && !view->confirmClose())
        return false;
    const int index = indexOfView(view);
    // Taken before the close, while the view still holds its state.
    const bool record = !view->isConfigShared() && !isInternalUrl(view->url());
    QVariantMap entry;
    if (record) {
        entry.insert(QStringLiteral("tab"), index);
        entry.insert(QStringLiteral("data"), view->history());
    }
    const QString url = view->url();
    CKitConfig* config = view->kitConfig();
    KitWindow* window = kitWindow();
    const QVariant value = kitViewToVariant(view);
    if (window)
        Q_EMIT window->viewClosing(value);
    // A widget that refuses to close stays where it is, unrecorded.
    if (!page->close())
        return false;
    tabGroup_->removeTab(false, page);
    // Deletion waits for the event loop, so the view can still be used by the signals below and by
    // closeEvent, which reads its config after this call.
    page->deleteLater();
    if (record && config)
        recordRecent(config, url, entry);
    if (window) {
        Q_EMIT window->viewRemoved(value, kitGroupToVariant(this));
        Q_EMIT window->viewClosed(value);
    }
    return true;
}

void KitGroup::recordRecent(CKitConfig* config, const QString& url, const QVariantMap& entry)
{
    if (url.isEmpty())
        return;
    config->history("recent").add(url, entry);
}

bool KitGroup::setCurrentView(KitView* view)
{
    const int index = indexOfView(view);
    if (index < 0)
        return false;
    return setCurrentIndex(index);
}

// Moves the focus along with the tab. An index outside the row changes nothing and returns false.
bool KitGroup::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return false;
    tabGroup_->setCurrentIndex(index);
    if (QWidget* page = tabGroup_->widget(index))
        page->setFocus(Qt::ActiveWindowFocusReason);
    return true;
}

KitView* KitGroup::focusCurrentView()
{
    setFocus(Qt::ActiveWindowFocusReason);
    KitView* view = currentView(true);
    if (view && view->widget())
        view->widget()->setFocus(Qt::ActiveWindowFocusReason);
    return view;
}

// Although const, this may load a pending view when asked to, so pass false where a mere look must
// not start it.
KitView* KitGroup::currentView(bool load) const
{
    KitView* view = viewOfPage(tabGroup_->currentWidget());
    if (view && load)
        view->loadIfPending();
    return view;
}

KitView* KitGroup::viewAt(int index) const
{
    return viewOfPage(tabGroup_->widget(index));
}

int KitGroup::indexOfView(const KitView* view) const
{
    QWidget* page = view ? view->widget() : nullptr;
    return page ? tabGroup_->indexOf(page) : -1;
}

int KitGroup::count() const
{
    return tabGroup_->count();
}

int KitGroup::currentIndex() const
{
    return tabGroup_->currentIndex();
}

QList<KitView*> KitGroup::views(const QString& kind, bool load) const
{
    QList<KitView*> result;
    // Both sides are lowered, so "editor" finds views of kind "Editor". Pages that are not views
    // are left out.
    const QString wanted = kind.toLower();
    for (int i = 0; i < count(); ++i) {
        KitView* view = viewAt(i);
        if (!view || (!wanted.isEmpty() && view->kind().toLower() != wanted))
            continue;
        if (load)
            view->loadIfPending();
        result.append(view);
    }
    return result;
}

// An empty pattern means the current view. Otherwise the first match in tab order is returned,
// though every match gets loaded on the way; no match gives an invalid variant.
QVariant KitGroup::findView(const QString& pattern) const
{
    if (pattern.isEmpty())
        return kitViewToVariant(currentView(true));
    const QVariantList found = findViews(pattern);
    return found.isEmpty() ? QVariant() : found.first();
}

QVariantList KitGroup::findViews(const QString& pattern) const
{
    QVariantList result;
    // The match is unanchored and minds case: "main" finds "/src/main.cpp" but not
    // "/src/Main.cpp". A broken pattern such as "(" finds nothing.
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return result;
    for (int i = 0; i < count(); ++i) {
        KitView* view = viewAt(i);
        if (!view || !expression.match(view->widget()->windowFilePath()).hasMatch())
            continue;
        // Loading comes after the match, so pending views that do not match stay pending.
        view->loadIfPending();
        result.append(kitViewToVariant(view));
    }
    return result;
}

void KitGroup::setTabTitle(int index, const QString& text)
{
    TabBar* bar = tabGroup_->tabBar();
    if (index >= 0 && index < bar->count() && bar->tabTitle(index) != text)
        bar->setTabTitle(index, text);
}

QString KitGroup::tabTitle(int index) const
{
    return tabGroup_->tabBar()->tabTitle(index);
}

// Carries a view's title and icon over to its tab, then tells the window. A view of another group
// is ignored.
void KitGroup::refreshTab(KitView* view)
{
    const int index = indexOfView(view);
    if (index < 0)
        return;
    setTabTitle(index, view->title());
    tabGroup_->setTabIcon(index, view->widget()->windowIcon());
    if (KitWindow* window = kitWindow())
        Q_EMIT window->viewChanged(kitViewToVariant(view));
    updatePathCrumbs();
}

void KitGroup::setTabColor(int index, const QColor& color)
{
    tabGroup_->setTabColor(index, color);
}

QColor KitGroup::tabColor(int index) const
{
    return tabGroup_->tabColor(index);
}

void KitGroup::setTabState(int index, const QString& state)
{
    tabGroup_->setTabState(index, state);
}

void KitGroup::setTabIcon(int index, const QIcon& icon)
{
    tabGroup_->setTabIcon(index, icon);
}

QIcon KitGroup::tabIcon(int index) const
{
    return tabGroup_->tabIcon(index);
}

QString KitGroup::tabToolTip(int index) const
{
    return tabGroup_->tabToolTip(index);
}

void KitGroup::setElideMode(Qt::TextElideMode mode)
{
    tabGroup_->setElideMode(mode);
}

void KitGroup::setSelectionBehaviorOnRemove(QTabBar::SelectionBehavior behavior)
{
    tabGroup_->tabBar()->setSelectionBehaviorOnRemove(behavior);
}

void KitGroup::onTabChanged(int index)
{
    // Puts the activation off by one more turn of the event loop. With the group as context, the
    // call is dropped if the group is destroyed first.
    QTimer::singleShot(0, this, [this, index] { activateTab(index); });
}

// Runs late, when the tab may already be gone, so an index without a view is ignored. Gives the
// page the focus unless the palette holds it, then refreshes the crumbs and every address bar.
void KitGroup::activateTab(int index)
{
    KitView* view = viewAt(index);
    if (!view)
        return;
    // The palette may have opened since the tab became current (keys typed
    // ahead): taking its focus would close it under the person's hands.
    bool inPalette = false;
    for (QWidget* w = QApplication::focusWidget(); w && !inPalette; w = w->parentWidget())
        inPalette = qobject_cast<KitCommandPalette*>(w) != nullptr;
    if (!inPalette)
        view->widget()->setFocus(Qt::ActiveWindowFocusReason);
    updatePathCrumbs();
    updateAddressBar(nullptr, false);
}

// The window may offer a menu of new tabs, which is deleted here after use. Without one, a view is
// opened at the "Last" position of this group.
void KitGroup::onTabAddRequested()
{
    KitWindow* window = kitWindow();
    if (!window)
        return;
    if (QMenu* menu = window->newTabMenu()) {
        tabGroup_->execMenuUnderButton(QStringLiteral("TabAddButton"), menu);
        menu->deleteLater();
        return;
    }
    window->openView(QString(), true, QStringLiteral("Last"), this);
}

void KitGroup::onTabGroupRequested()
{
    KitWindow* window = kitWindow();
    if (!window)
        return;
    QMenu* menu = KitMenuBuilder::createMenu(window->kitConfig(), "TabGroup Popup", window);
    if (!menu)
        return;
    if (!menu->isEmpty())
        tabGroup_->execMenuUnderButton(QStringLiteral("TabGroupButton"), menu);
    menu->deleteLater();
}

void KitGroup::onTabContextMenu(const QPoint& point)
{
    KitWindow* window = kitWindow();
    if (!window)
        return;
    TabBar* bar = tabGroup_->tabBar();
    bar->updateGeometry();
    // The point comes in the tab row's coordinates and must be mapped into the bar. Beside the
    // tabs the index is negative and no menu opens.
    const int index = bar->tabAt(bar->mapFrom(tabGroup_, point));
    if (index < 0)
        return;
    QMenu* menu = KitMenuBuilder::createMenu(window->kitConfig(), "ViewTab Popup", this);
    if (!menu)
        return;
    // The clicked tab becomes current before the menu opens, so commands that work on the current
    // view meet the tab under the pointer.
    setCurrentView(viewAt(index));
    KitMenuBuilder::execMenu(menu, tabGroup_->mapToGlobal(point));
}

void KitGroup::closeEvent(QCloseEvent* event)
{
    // Views that share a config are asked about once: after the first has closed, the others are
    // passed over and go down with the group. One refusal keeps the group open, but views closed
    // before it stay closed. The loop runs over a copy of the list, because closeView removes
    // tabs.
    QSet<SharedConfig*> asked;
    for (KitView* view : views(QString(), false)) {
        if (asked.contains(view->config()))
            continue;
        if (!closeView(view, false)) {
            event->ignore();
            return;
        }
        asked.insert(view->config());
    }
    event->accept();
}

// Only a left double click on the tab row itself is swallowed. Everything else goes on to its
// widget, so a press that activates the group still does its normal work.
bool KitGroup::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (watched == tabGroup_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Q_EMIT tabBlankRequested(this);
            return true;
        }
        break;
    case QEvent::MouseButtonPress: {
        KitWindow* window = kitWindow();
        if (window && window->activeGroup() != this) {
            // Activating the group gives the focus to its view. A pressed widget that takes text
            // input gets it back, or a click into the address field of an inactive group would
            // leave the typing in the view.
            focusCurrentView();
            auto* pressed = qobject_cast<QWidget*>(watched);
            if (pressed && pressed->testAttribute(Qt::WA_InputMethodEnabled))
                pressed->setFocus(Qt::MouseFocusReason);
        }
        break;
    }
    case QEvent::ToolTip:
        // The text is set on the action before the button handles the event, so the tip that then
        // appears is up to date.
        if (!showAddressButtonToolTip(watched, event))
            showToolButtonToolTip(watched, event);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool KitGroup::showToolButtonToolTip(QObject* watched, QEvent* event)
{
    Q_UNUSED(event);
    auto* button = qobject_cast<QToolButton*>(watched);
    QAction* action = button ? button->defaultAction() : nullptr;
    // The button's own action carries the action it stands for in its "dynamic" property. Without
    // one the tool tip is left alone.
    QAction* real = action ? qvariant_cast<QAction*>(action->property("dynamic")) : nullptr;
    auto* main = qobject_cast<MainWindow*>(mainWindowOf(this));
    if (!real || !main)
        return false;
    // Shortcuts depend on the key mode, so a text view adds its current mode to the general one.
    // Looking up the view loads it if it is pending.
    Tovik::KeyModes modes = Tovik::WidgetMode;
    KitView* view = currentView(true);
    if (auto* text = view ? qobject_cast<TextView*>(view->widget()) : nullptr)
        modes = Tovik::KeyModes(text->keyMode()) | Tovik::WidgetMode;
    const QString keys = main->shortcutTextOf(real, modes);
    if (keys.isEmpty())
        return false;
    // For "&Open..." with the key Ctrl+O the tip reads "Open (Ctrl+O)". Both values go in with one
    // arg call, so a percent sign in the text is not taken for a placeholder.
    action->setToolTip(QStringLiteral("%1 (%2)").arg(plainActionText(real), keys));
    return true;
}

KitGroup* findKitGroup(const QObject* object)
{
    // The search starts at the object itself, so a group finds itself, and null gives null.
    for (QObject* o = const_cast<QObject*>(object); o; o = o->parent()) {
        if (auto* group = qobject_cast<KitGroup*>(o))
            return group;
    }
    return nullptr;
}
