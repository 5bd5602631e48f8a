/*
 * Arranges side panes as tabs of a TabGroup and moves the dock itself between its area's splitter
 * and a window of its own. Panes come by name from createPane, which hands back a pane the window
 * already has, and pass through insertPane whether added singly, in bulk or from a saved record.
 * Tab signals come back queued and decide focus and window title. The area and splitter index
 * recorded when the dock floats lead it back later, so they must be read before it changes parent.
 */
#include "kit/KitDock.h"

#include "app/StateBlob.h"
#include "kit/KitFactory.h"
#include "kit/KitMenuBuilder.h"
#include "kit/KitPane.h"
#include "kit/KitWindow.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QApplication>
#include <QAction>
#include <QBuffer>
#include <QDataStream>
#include <QEvent>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QVector>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <algorithm>

namespace {

// Each pane of a record takes at least the lengths of its name and history.
constexpr int minimumPaneSize = 8;

} // namespace

KitDock::KitDock(bool expandable, QWidget* parent)
    : QWidget(parent)
    , expandable_(expandable)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StaticContents);
    paneGroup_ = new TabGroup(this);
    paneGroup_->setObjectName(QStringLiteral("PaneGroup"));
    if (expandable_)
        paneGroup_->setButtons(QStringLiteral("ExpandButton"));
    paneGroup_->setButtons(QStringLiteral("ConfigButton"));
    paneGroup_->setButtons(QStringLiteral("CloseButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(paneGroup_);
    // The page stack sits apart from the tab row, below it.
    layout->addWidget(paneGroup_->stackedWidget(), 1);

    // Queued, so the handlers run once the group has finished changing its tabs; the index may
    // name no pane by then. Signals blocked during a bulk insert are dropped, not delivered later.
    const auto queuedUnique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(paneGroup_, &TabGroup::tabChanged, this, &KitDock::onTabChanged, queuedUnique);
    connect(paneGroup_, &TabGroup::tabActivated, this, &KitDock::onTabActivated, queuedUnique);
    connect(paneGroup_, &TabGroup::closeRequested, this, &KitDock::close);
    connect(paneGroup_, &TabGroup::configRequested, this, &KitDock::showConfigMenu);
    // A floating dock has no area to expand, so the request is dropped.
    connect(paneGroup_, &TabGroup::expandRequested, this, [this](bool expanding) {
        if (!floating_)
            Q_EMIT expanded(expanding);
    });
}

KitDock::~KitDock() = default;

void KitDock::onTabChanged(int index)
{
    KitPane* pane = paneAt(index);
    if (!pane)
        return;
    // A pane the program brings to the front (a layout being built, a pane a
    // script shows) leaves the focus where the person has it, unless it was in
    // this dock already.
    QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus) && isVisible())
        pane->setFocus(Qt::ActiveWindowFocusReason);
    setWindowIcon(pane->windowIcon());
    setWindowTitle(pane->windowTitle());
}

void KitDock::onTabActivated(int index)
{
    if (KitPane* pane = paneAt(index))
        pane->setFocus(Qt::ActiveWindowFocusReason);
}

int KitDock::addPane(const QString& name, bool active)
{
    KitPane* pane = createPane(kitWindow(), name);
    return pane ? insertPane(pane, -1, active) : -1;
}

int KitDock::addPaneAt(const QString& name, const QString& position, bool activate)
{
    KitPane* pane = createPane(kitWindow(), name);
    return pane ? insertPane(pane, paneGroup_->indexFromPosition(position), activate) : -1;
}

// Returns the tab index, or a negative value when there is no pane or the group refuses it.
// Activating goes straight to the group, so unlike setCurrentIndex it does not itself set the
// focus.
int KitDock::insertPane(KitPane* pane, int index, bool activate)
{
    if (!pane)
        return -1;
    const int inserted =
        paneGroup_->insertTab(index, pane, pane->windowTitle(), pane->windowIcon(), pane->windowTitle());
    if (inserted < 0)
        return inserted;
    connect(pane, &QWidget::windowIconChanged, this, [this, pane](const QIcon& icon) {
        const int at = indexOfPane(pane);
        if (at >= 0)
            paneGroup_->setTabIcon(at, icon);
    }, Qt::UniqueConnection);
    if (activate)
        paneGroup_->setCurrentIndex(inserted);
    return inserted;
}

// Returns the tab index of the active pane, or -1 when activeIndex matches no name or its pane
// cannot be made. If two or more tabs are expected, the group's signals are blocked for the other
// panes, so they do not touch focus or title on the way. Three names with activeIndex 1 block the
// first and third; a single name in an empty dock is not blocked.
int KitDock::addPanes(const QStringList& names, int activeIndex)
{
    const bool bulk = count() + names.size() >= 2;
    int active = -1;
    for (int i = 0; i < names.size(); ++i) {
        const bool blocked = paneGroup_->blockSignals(bulk && i != activeIndex);
        const int index = addPane(names[i], i == activeIndex);
        paneGroup_->blockSignals(blocked);
        if (i == activeIndex)
            active = index;
    }
    return active;
}

void KitDock::takeOutPage(int index)
{
    QWidget* page = paneGroup_->widget(index);
    if (page)
        paneGroup_->removeTab(false, page);
}

void KitDock::removePane(const QString& name)
{
    const int index = indexOf(name);
    if (index >= 0)
        takeOutPage(index);
}

void KitDock::removePane(int index)
{
    if (index >= 0)
        takeOutPage(index);
}

void KitDock::togglePane(const QString& name)
{
    const int index = indexOf(name);
    if (index < 0)
        addPane(name, true);
    else
        takeOutPage(index);
}

// Compares normalized names, so "explorer" finds the pane named "ExplorerPane".
int KitDock::indexOf(const QString& name) const
{
    const QString objectName = normalizePaneName(name);
    for (int i = 0; i < count(); ++i) {
        KitPane* pane = paneAt(i);
        if (pane && pane->objectName() == objectName)
            return i;
    }
    return -1;
}

// Puts a new dock right after this one in its splitter and evens out the sizes. Null when the
// parent is no splitter, as while floating.
KitDock* KitDock::split()
{
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!splitter)
        return nullptr;
    KitDock* dock = createKitDock(kitWindow(), expandable_);
    if (!dock)
        return nullptr;
    splitter->insertWidget(splitter->indexOf(this) + 1, dock);
    equalizeSplitter(splitter);
    return dock;
}

// A floating dock, one outside a splitter or one with neighbours is deleted. The deletion is
// deferred so that the tab group's signal that led here can finish.
void KitDock::close()
{
    KitWindow* window = kitWindow();
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (floating_ || !splitter || splitter->count() > 1) {
        deleteLater();
    } else if (window) {
        // The last dock of an area stays; the area folds away instead.
        window->setDockAreaVisible(window->dockAreaOf(splitter), false);
    }
    if (window)
        window->focusActiveView();
}

void KitDock::setFloating(bool floating)
{
    if (floating == floating_)
        return;
    KitWindow* window = kitWindow();
    if (floating) {
        auto* splitter = qobject_cast<QSplitter*>(parentWidget());
        if (splitter && window) {
            // Only the first float takes the place on screen; later ones reuse the geometry saved
            // when the dock last went back.
            if (!floatingGeometry_.isValid())
                floatingGeometry_ = QRect(mapToGlobal(QPoint(0, 0)), size());
            dockArea_ = window->dockAreaOf(splitter);
            splitterIndex_ = splitter->indexOf(this);
            auto* outer = qobject_cast<QSplitter*>(splitter->parentWidget());
            if (splitter->count() == 1 && outer) {
                // The emptied area gives its space to its neighbour.
                QList<int> sizes = outer->sizes();
                const int at = outer->indexOf(splitter);
                // The area before takes the space, or the one after for the first area: sizes 200,
                // 800, 150 with the first area emptied become 0, 1000, 150.
                const int neighbour = at > 0 ? at - 1 : at + 1;
                if (at >= 0 && neighbour < sizes.size()) {
                    sizes[neighbour] += sizes[at];
                    sizes[at] = 0;
                    outer->setSizes(sizes);
                }
            }
            setParent(window, windowFlags() | Qt::Window);
            show();
            QPointer<KitDock> self(this);
            // The geometry is set from the event loop, after show(), and only if the dock still
            // floats. floating_ turns true further down, before the timer can run.
            QTimer::singleShot(0, this, [self] {
                if (self && self->floating_)
                    self->setGeometry(self->floatingGeometry_);
            });
        }
    } else {
        QSplitter* splitter = window ? window->dockSplitter(Tovik::DockArea(dockArea_)) : nullptr;
        if (splitter) {
            floatingGeometry_ = geometry();
            setParent(nullptr, windowFlags() & ~Qt::Window);
            // The area may hold fewer docks than before: a saved index of 2 with one dock left
            // becomes 1, the end.
            splitter->insertWidget(std::max(0, std::min(splitterIndex_, splitter->count())), this);
            show();
            splitter->show();
        }
    }
    floating_ = floating;
    Q_EMIT floated(floating);
}

void KitDock::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized))
        return;
    // Minimising a floating dock puts it back into its area.
    QTimer::singleShot(0, this, [this] {
        // Deferred until the state change is over. The minimised state is cleared first, so that
        // the dock does not carry it into the splitter.
        hide();
        setWindowState(Qt::WindowNoState);
        show();
        setFloating(false);
    });
}

bool KitDock::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return false;
    paneGroup_->setCurrentIndex(index);
    // The toolkit gives the focus to hidden widgets too: a dock of a kit built
    // behind the one that shows would take the keys typed there.
    if (isVisible())
        setFocus(Qt::ActiveWindowFocusReason);
    return true;
}

bool KitDock::setCurrentPane(KitPane* pane)
{
    return setCurrentIndex(indexOfPane(pane));
}

// More than a getter: a pane whose loading was put off loads now. paneAt and panes do not trigger
// this.
KitPane* KitDock::currentPane() const
{
    auto* pane = qobject_cast<KitPane*>(paneGroup_->currentWidget());
    if (pane)
        pane->loadIfPending();
    return pane;
}

QList<KitPane*> KitDock::panes() const
{
    QList<KitPane*> result;
    for (int i = 0; i < count(); ++i) {
        if (KitPane* pane = paneAt(i))
            result.append(pane);
    }
    return result;
}

KitPane* KitDock::paneAt(int index) const
{
    return qobject_cast<KitPane*>(paneGroup_->widget(index));
}

int KitDock::indexOfPane(const KitPane* pane) const
{
    return pane ? paneGroup_->indexOf(const_cast<KitPane*>(pane)) : -1;
}

int KitDock::count() const
{
    return paneGroup_->count();
}

int KitDock::currentIndex() const
{
    return paneGroup_->currentIndex();
}

KitWindow* KitDock::kitWindow() const
{
    return findKitWindow(parent());
}

void KitDock::setTabState(int index, const QString& state)
{
    paneGroup_->setTabState(index, state);
}

void KitDock::setSelectionBehaviorOnRemove(QTabBar::SelectionBehavior behavior)
{
    paneGroup_->tabBar()->setSelectionBehaviorOnRemove(behavior);
}

// A visible dock in no splitter, as when floating, counts as shown. In a splitter its area must be
// visible too, unless the area is unknown.
bool KitDock::isShownInWindow() const
{
    if (!isVisible())
        return false;
    KitWindow* window = kitWindow();
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!window || !splitter)
        return true;
    const Tovik::DockArea area = window->dockAreaOf(splitter);
    return area == Tovik::UnknownDockArea || window->isDockAreaVisible(area);
}

void KitDock::setExpandButtonState(bool expanded)
{
    paneGroup_->setExpanded(expanded);
}

void KitDock::showConfigMenu()
{
    KitWindow* window = kitWindow();
    if (!window)
        return;
    QMap<QString, QIcon> icons;
    // The map doubles as the set of panes in this dock: a key means ticked, even when its icon is
    // null.
    for (int i = 0; i < count(); ++i) {
        if (KitPane* pane = paneAt(i))
            icons.insert(pane->objectName(), paneGroup_->tabIcon(i));
    }
    QMenu* menu = KitMenuBuilder::createMenu(window->kitConfig(), "Dock", window);
    if (!menu)
        return;
    // Data containing name=OutlinePane yields "OutlinePane". It has to be the full object name to
    // match a tab, since it is not normalized here.
    static const QRegularExpression paneName(QStringLiteral("name=(\\w+)"));
    for (QAction* action : menu->actions()) {
        const QRegularExpressionMatch match = paneName.match(action->data().toString());
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        action->setCheckable(true);
        action->setChecked(icons.contains(name));
        if (!icons.value(name).isNull())
            action->setIcon(icons.value(name));
    }
    // The menu may be deleted while it is open, for instance along with its window; the guard is
    // then null and the delete does nothing.
    QPointer<QMenu> guard(menu);
    if (!menu->isEmpty())
        paneGroup_->execMenuUnderButton(QStringLiteral("ConfigButton"), menu);
    delete guard.data();
}

// Writes the current index, the tab count, then a name and a history for each tab. A page that is
// no pane gets empty values, so that the count still matches.
QByteArray KitDock::saveState() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    StateBlob::prepare(stream);
    stream << qint32(currentIndex()) << qint32(count());
    for (int i = 0; i < count(); ++i) {
        KitPane* pane = paneAt(i);
        stream << (pane ? pane->objectName() : QString()) << (pane ? pane->history() : QByteArray());
    }
    return bytes;
}

bool KitDock::restoreState(const QByteArray& state)
{
    if (state.isEmpty())
        return false;
    QByteArray copy = state;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    StateBlob::prepare(stream);
    qint32 current = 0;
    qint32 n = 0;
    stream >> current >> n;
    // The count comes from the bytes, so it is tested with at least 8 bytes a pane before it
    // drives the loop. A failing count still returns true, with no pane added.
    if (StateBlob::isImplausibleCount(n, stream, minimumPaneSize))
        return true;
    for (qint32 i = 0; i < n; ++i) {
        QString name;
        QByteArray history;
        stream >> name >> history;
        if (stream.status() != QDataStream::Ok)
            break;
        KitPane* pane = createPane(kitWindow(), name);
        // A pane that cannot be made is passed over, but i still counts it: current names a
        // position in the record, not a tab.
        if (!pane)
            continue;
        const bool blocked = paneGroup_->blockSignals(n >= 2 && i != current);
        // Set before the insert, so the history is in place when the tab signals reach the pane.
        pane->setProperty("History", history);
        insertPane(pane, -1, i == current);
        paneGroup_->blockSignals(blocked);
    }
    return true;
}

KitDock* findKitDock(const QObject* object)
{
    for (QObject* o = const_cast<QObject*>(object); o; o = o->parent()) {
        if (auto* dock = qobject_cast<KitDock*>(o))
            return dock;
    }
    return nullptr;
}
