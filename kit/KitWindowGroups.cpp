/*
 * The window's tab groups hang in a tree of splitters under centreSplitter_, and the code lists,
 * splits, fills and closes them by walking and reshaping that tree. Calls without a group or view
 * fall back in many places on activeGroup and currentView, which prefer contextGroup_, then the
 * focus, then the first group found. Methods that take or return QVariant wrap typed ones that do
 * the work. A closed group leaves its splitter at once, while splitters left empty are removed on
 * a later turn of the event loop. The order given by groupList also sets the order in which views
 * are searched and stepped through.
 */
#include "kit/KitWindow.h"

#include "app/SuperApplication.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitPrompts.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQueue>
#include <QRegularExpression>
#include <QSplitter>
#include <QVector>
#include <QTimer>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Where a file lives: two paths that reach the same one name the same file.
struct FileNode {
    // Inode numbers are unique just within one device, so both must match.
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileNode& other) const { return device == other.device && inode == other.inode; }
};

// stat follows links, so a link and its target give the same node. A missing file or a directory
// returns false and leaves node untouched.
bool nodeOf(const QString& path, FileNode* node)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    node->device = info.st_dev;
    node->inode = info.st_ino;
    return true;
}

// A tab that changes groups keeps the name and colour its user gave it.
void moveTabKeepingItsLook(KitView* view, KitGroup* from, KitGroup* to)
{
    // Name and colour are read first, because the index means nothing once the view has left the
    // group.
    const int index = from->indexOfView(view);
    const QString title = from->tabTitle(index);
    const QColor color = from->tabColor(index);
    // A tab title equal to the view's own title was not given by the user and is not carried over.
    const bool renamed = !title.isEmpty() && title != view->title();
    from->removeView(view);
    const int placed = to->insertView(view, -1, true);
    if (renamed)
        to->setTabTitle(placed, title);
    if (color.isValid())
        to->setTabColor(placed, color);
}

Qt::Orientation orientationOf(Tovik::Direction direction)
{
    return (direction == Tovik::Left || direction == Tovik::Right) ? Qt::Horizontal : Qt::Vertical;
}

// After means index + 1 in the splitter. Left and top take the group's own index and push it one
// place on.
bool goesAfter(Tovik::Direction direction)
{
    return direction == Tovik::Right || direction == Tovik::Bottom;
}

// The first group of a recursive child search: direct children first, then
// each child's subtree in child order.
KitGroup* firstGroupIn(const QSplitter* splitter)
{
    return splitter->findChild<KitGroup*>();
}

} // namespace

// Three children in 900 pixels get 300 each. A splitter not laid out yet may be too small to
// share; each child then gets 1, since a size of 0 would collapse it, and equal values still mean
// equal parts.
void equalizeSplitter(QSplitter* splitter)
{
    const int n = splitter->count();
    if (n == 0)
        return;
    const int extent = splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
    const int share = extent / n;
    splitter->setSizes(QVector<int>(n, share < 2 ? 1 : share).toList());
}

// Goes level by level, not by place on screen: a splitter holding A, a nested splitter with B and
// C, then D gives A, D, B, C.
QList<KitGroup*> KitWindow::groupList() const
{
    QList<KitGroup*> result;
    if (!centreSplitter_)
        return result;
    QQueue<QSplitter*> queue;
    queue.enqueue(centreSplitter_);
    while (!queue.isEmpty()) {
        QSplitter* splitter = queue.dequeue();
        for (int i = 0; i < splitter->count(); ++i) {
            QWidget* child = splitter->widget(i);
            if (auto* group = qobject_cast<KitGroup*>(child))
                result.append(group);
            else if (auto* nested = qobject_cast<QSplitter*>(child))
                queue.enqueue(nested);
        }
    }
    return result;
}

QVariantList KitWindow::groups() const
{
    QVariantList result;
    for (KitGroup* group : groupList())
        result.append(kitGroupToVariant(group));
    return result;
}

// Sorted by character code, so capitals come before small letters and the order does not match
// groups().
QStringList KitWindow::groupNames() const
{
    QStringList names;
    for (KitGroup* group : groupList())
        names.append(group->name());
    std::sort(names.begin(), names.end());
    return names;
}

// Collects the groups of the kit window with this name in each main window. Without an application
// object it gives this window's groups alone.
QList<KitGroup*> KitWindow::allGroupList() const
{
    SuperApplication* app = superApp();
    if (!app)
        return groupList();
    QList<KitGroup*> result;
    bool self = false;
    for (AbstractMainWindow* window : app->windows()) {
        auto* main = qobject_cast<MainWindow*>(window);
        KitWindow* kit = main ? main->findKit(name(), false) : nullptr;
        if (!kit)
            continue;
        // Remembers that this window was met, so that its groups are not added twice.
        self = self || kit == this;
        result.append(kit->groupList());
    }
    // A window outside the application's list still knows its own groups.
    if (!self)
        result.append(groupList());
    return result;
}

QVariantList KitWindow::allGroups() const
{
    QVariantList result;
    for (KitGroup* group : allGroupList())
        result.append(kitGroupToVariant(group));
    return result;
}

QStringList KitWindow::allGroupNames() const
{
    QStringList names;
    for (KitGroup* group : allGroupList())
        names.append(group->name());
    std::sort(names.begin(), names.end());
    return names;
}

// contextGroup_ wins over the focus while it is set. Null means there is no centre splitter or no
// group in it.
KitGroup* KitWindow::activeGroup() const
{
    if (contextGroup_)
        return contextGroup_;
    if (!centreSplitter_)
        return nullptr;
    if (KitGroup* group = findKitGroup(centreSplitter_->focusWidget()))
        return group;
    return firstGroupIn(centreSplitter_);
}

KitView* KitWindow::currentView() const
{
    KitGroup* group = activeGroup();
    return group ? group->currentView(true) : nullptr;
}

QVariant KitWindow::activeView()
{
    return kitViewToVariant(currentView());
}

// The answer is the same for every group: closing is allowed while the window has more than one,
// at whatever depth.
bool KitWindow::canCloseGroup(KitGroup*) const
{
    return centreSplitter_ && centreSplitter_->findChildren<KitGroup*>().size() > 1;
}

void KitWindow::closeGroup(KitGroup* group)
{
    if (!group)
        group = activeGroup();
    if (!group || !canCloseGroup(group))
        return;
    // A group that closed deletes itself later; out of its splitter at once,
    // so that the tidying finds the splitter empty.
    if (group->close()) {
        // Without its parent the group also drops out of the count in canCloseGroup, so a second
        // close right after this one counts correctly.
        group->hide();
        group->setParent(nullptr);
    }
    tidyCentreLater();
}

void KitWindow::tidyCentreLater()
{
    QTimer::singleShot(0, this, [this] {
        if (!centreSplitter_)
            return;
        // The search finds nested splitters but not centreSplitter_ itself, which therefore stays
        // even when empty.
        for (QSplitter* nested : centreSplitter_->findChildren<QSplitter*>()) {
            if (nested->count() == 0)
                nested->deleteLater();
        }
        KitGroup* group = activeGroup();
        if (KitView* view = group ? group->currentView(true) : nullptr)
            group->setCurrentView(view);
    });
}

// The flag hides the method newView in this body; splitGroupOf, which calls that method, names its
// flag makeView.
KitGroup* KitWindow::splitGroup(Tovik::Direction direction, KitGroup* group, bool newView)
{
    return splitGroupOf(direction, group, newView);
}

// A splitter with one child is simply turned, one that already runs the wanted way takes the new
// group beside the old, and any other gets a nested splitter. With A and B side by side, splitting
// B to the bottom leaves A beside a column of B and the new group.
KitGroup* KitWindow::splitGroupOf(Tovik::Direction direction, KitGroup* group, bool makeView)
{
    if (!group)
        group = activeGroup();
    auto* splitter = group ? qobject_cast<QSplitter*>(group->parentWidget()) : nullptr;
    if (!splitter)
        return nullptr;
    const Qt::Orientation wanted = orientationOf(direction);
    // Made before the tree is touched, so a failure leaves the layout as it was.
    KitGroup* created = createKitGroup(this, reuseOpenViews_);
    if (!created)
        return nullptr;
    if (splitter->count() <= 1) {
        splitter->setOrientation(wanted);
    } else if (splitter->orientation() != wanted) {
        // Sizes and index are read before the group moves into the nested splitter, which takes it
        // out of this one. The nested splitter then fills the same place, so the old sizes fit
        // again.
        const QList<int> sizes = splitter->sizes();
        const int at = splitter->indexOf(group);
        auto* nested = new QSplitter(wanted);
        nested->setChildrenCollapsible(false);
        nested->addWidget(group);
        splitter->insertWidget(at, nested);
        splitter->setSizes(sizes);
        splitter = nested;
    }
    // The index is looked up again because after nesting the group is at 0: right or bottom
    // inserts at 1, left or top at 0.
    splitter->insertWidget(splitter->indexOf(group) + (goesAfter(direction) ? 1 : 0), created);
    // Shares the room among all children of this splitter, not just the two involved in the split.
    equalizeSplitter(splitter);
    if (makeView)
        newView(QString(), true, QStringLiteral("Last"), created);
    return created;
}

// The target may belong to another window, as findGroup looks through all of them.
void KitWindow::moveGroupToGroup(const QString& groupName, KitGroup* group)
{
    if (!group)
        group = activeGroup();
    KitGroup* target = group ? findGroup(groupName) : nullptr;
    if (target)
        target->moveViewsFrom(group);
}

QList<KitView*> KitWindow::findViews(const QString& kind, bool loadNow) const
{
    QList<KitView*> result;
    for (KitGroup* group : groupList())
        result.append(group->views(kind, loadNow));
    return result;
}

// The pattern is a regular expression that may match anywhere in the path, so an empty one matches
// every view. An invalid one gives an empty list.
QVariantList KitWindow::views(const QString& pattern)
{
    QVariantList result;
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return result;
    for (KitView* view : findViews(name(), false)) {
        if (!expression.match(view->widget()->windowFilePath()).hasMatch())
            continue;
        // Views that do not match stay pending, so a narrow pattern avoids loading the rest.
        view->loadIfPending();
        result.append(kitViewToVariant(view));
    }
    return result;
}

// An empty pattern means the active view here, unlike in views(). Otherwise all matches are
// loaded, though the first alone is returned.
QVariant KitWindow::view(const QString& pattern)
{
    if (pattern.isEmpty())
        return activeView();
    const QVariantList found = views(pattern);
    return found.isEmpty() ? QVariant() : found.first();
}

QList<KitView*> KitWindow::viewsByPath(const QString& kind, const QString& path) const
{
    QString wanted = path;
    if (kitKindNamed(kind) == KitKind::Editor)
        wanted = QDir::toNativeSeparators(wanted);
    // File names differ by case on this system: a.txt and A.txt are two documents.
    // A file reached by another path (a link on the way) is the same document.
    FileNode node;
    // For a path that names no regular file, or a kind other than the editor, the text of the path
    // alone decides.
    const bool byNode = kitKindNamed(kind) == KitKind::Editor && nodeOf(wanted, &node);
    QList<KitView*> result;
    for (KitView* view : findViews(kind, false)) {
        const QString path = view->widget()->windowFilePath();
        FileNode other;
        // The paths are compared as text first, so the disk is asked just when they differ.
        // Untitled views have no path and are not looked up.
        if (path == wanted || (byNode && !path.isEmpty() && nodeOf(path, &other) && other == node))
            result.append(view);
    }
    return result;
}

KitView* KitWindow::findView(const QString& kind, const QString& path) const
{
    const QList<KitView*> found = viewsByPath(kind, path);
    return found.isEmpty() ? nullptr : found.first();
}

// The group can sit in another window, so a caller that cares must check its kitWindow(). Of
// several groups with one name the first is returned.
KitGroup* KitWindow::findGroup(const QString& groupName) const
{
    for (KitGroup* group : allGroupList()) {
        if (group->name() == groupName)
            return group;
    }
    return nullptr;
}

// The point is mapped into each group's own coordinates, where rect() starts at 0, 0.
KitGroup* KitWindow::groupAt(const QPoint& globalPos) const
{
    for (KitGroup* group : groupList()) {
        if (group->rect().contains(group->mapFromGlobal(globalPos)))
            return group;
    }
    return nullptr;
}

KitView* KitWindow::newView(const QString& url, bool active, const QString& position, KitGroup* group)
{
    // An internal url serves as the kind of its own view; any other url gets the window's kind.
    const QString kind = isInternalUrl(url) ? url : name();
    KitView* view = createView(kind, this);
    if (!view)
        return nullptr;
    view->setDocumentSharing(reuseOpenViews_);
    if (!group)
        group = activeGroup();
    // A window without groups gets its first one here.
    if (!group) {
        group = createKitGroup(this, reuseOpenViews_);
        centreSplitter_->addWidget(group);
    }
    group->insertView(view, group->tabGroup()->indexFromPosition(position), active);
    // The tab is already in place, so a url that cannot be prepared leaves a tab in the Error
    // state. A returned view is thus no proof that the url was good.
    if (!view->prepareUrl(url))
        view->setState(QStringLiteral("Error"));
    // A view opened in the background is not loaded here.
    if (active)
        view->loadIfPending();
    return view;
}

KitView* KitWindow::cloneViewInto(KitView* view, bool active, KitGroup* group)
{
    if (!view)
        return nullptr;
    KitGroup* own = view->kitGroup();
    if (!group)
        group = own;
    if (!group)
        return nullptr;
    KitView* clone = createViewClone(view, this);
    if (!clone)
        return nullptr;
    // In its own group the clone goes right after the original: a view at 2 gets its clone at 3.
    const int index = group == own ? group->indexOfView(view) + 1 : -1;
    group->insertView(clone, index, active);
    return clone;
}

QVariant KitWindow::cloneView(const QVariant& view, bool active, KitGroup* group)
{
    return kitViewToVariant(cloneViewInto(kitViewFromVariant(view), active, group));
}

// Uses the neighbour on that side when the splitter already runs that way, and splits off a new
// group otherwise. With A and B side by side, a view in A split to the right is cloned into B.
KitView* KitWindow::splitViewOf(Tovik::Direction direction, KitView* view)
{
    if (!view)
        view = currentView();
    KitGroup* group = view ? view->kitGroup() : nullptr;
    if (!group)
        return nullptr;
    KitGroup* target = nullptr;
    auto* splitter = qobject_cast<QSplitter*>(group->parentWidget());
    if (splitter && splitter->orientation() == orientationOf(direction)) {
        const int sibling = splitter->indexOf(group) + (goesAfter(direction) ? 1 : -1);
        // At the edge, or where the neighbour is a nested splitter, target stays null and a new
        // group is made.
        if (sibling >= 0 && sibling < splitter->count())
            target = qobject_cast<KitGroup*>(splitter->widget(sibling));
    }
    if (!target)
        target = splitGroupOf(direction, group, false);
    if (!target)
        return nullptr;
    KitView* clone = createViewClone(view, this);
    if (clone)
        target->insertView(clone, -1, true);
    return clone;
}

QVariant KitWindow::splitView(Tovik::Direction direction, const QVariant& view)
{
    return kitViewToVariant(splitViewOf(direction, kitViewFromVariant(view)));
}

// Moves the view instead of cloning it. A group with a single view is refused, since the move
// would leave it empty.
KitGroup* KitWindow::splitViewToGroupOf(Tovik::Direction direction, KitView* view)
{
    if (!view)
        view = currentView();
    KitGroup* group = view ? view->kitGroup() : nullptr;
    if (!group || group->count() <= 1)
        return nullptr;
    KitGroup* target = splitGroupOf(direction, group, false);
    if (!target)
        return nullptr;
    // This window emits no signals while the tab is between groups. The former state is put back,
    // so a block set by a caller survives.
    const bool blocked = blockSignals(true);
    moveTabKeepingItsLook(view, group, target);
    blockSignals(blocked);
    return target;
}

QVariant KitWindow::splitViewToGroup(Tovik::Direction direction, const QVariant& view)
{
    return kitGroupToVariant(splitViewToGroupOf(direction, kitViewFromVariant(view)));
}

void KitWindow::moveViewToGroupOf(const QString& groupName, KitView* view)
{
    if (!view)
        view = currentView();
    KitGroup* source = view ? view->kitGroup() : nullptr;
    if (!source || source->name() == groupName)
        return;
    KitGroup* target = findGroup(groupName);
    if (!target)
        return;
    // Within one window the move stays silent; a move to another window leaves this window's
    // signals on.
    const bool inside = target->kitWindow() == this;
    const bool blocked = inside ? blockSignals(true) : signalsBlocked();
    moveTabKeepingItsLook(view, source, target);
    if (inside)
        blockSignals(blocked);
    target->focusCurrentView();
    // The source's own window closes it, and closeGroup keeps it if it is the last group there.
    if (source->count() == 0) {
        if (KitWindow* holder = source->kitWindow())
            holder->closeGroup(source);
    }
}

void KitWindow::moveViewToGroup(const QString& groupName, const QVariant& view)
{
    moveViewToGroupOf(groupName, kitViewFromVariant(view));
}

void KitWindow::renameView(const QVariant& value, const QString& newName)
{
    KitView* view = kitViewFromVariant(value);
    KitGroup* group = view ? view->kitGroup() : nullptr;
    const int index = group ? group->indexOfView(view) : -1;
    if (index < 0)
        return;
    // An empty name asks the user, starting from the present title. If the answer is empty too,
    // nothing changes.
    QString name = newName;
    if (name.isEmpty())
        name = KitPrompts::text(this, tr("Rename View"), tr("Please input a new name for this view:"),
                                group->tabTitle(index));
    if (name.isEmpty())
        return;
    group->setTabTitle(index, name);
    Q_EMIT viewChanged(kitViewToVariant(view));
}

void KitWindow::setTabColor(const QVariant& value, const QColor& color)
{
    KitView* view = kitViewFromVariant(value);
    KitGroup* group = view ? view->kitGroup() : nullptr;
    const int index = group ? group->indexOfView(view) : -1;
    if (index < 0)
        return;
    // An invalid colour opens the prompt, so it cannot be used to clear a colour.
    const QColor chosen = color.isValid() ? color : KitPrompts::color(this, tr("Tab Color"), Qt::white);
    if (chosen.isValid())
        group->setTabColor(index, chosen);
}

KitGroup* KitWindow::neighbourGroup(bool forward) const
{
    const QList<KitGroup*> all = groupList();
    if (all.isEmpty())
        return nullptr;
    const int at = all.indexOf(activeGroup());
    // The active group may be missing from the list, as contextGroup_ is returned without a check.
    if (at < 0)
        return forward ? all.first() : all.last();
    const int n = all.size();
    // Adding n keeps the remainder from going negative: backward from 0 among 3 groups gives (0 -
    // 1 + 3) % 3 = 2.
    return all[(at + (forward ? 1 : -1) + n) % n];
}

// Looks first beside the current tab, then for the nearest group with views, entering it at its
// first tab going forward and at its last going backward.
KitView* KitWindow::adjacentView(bool forward) const
{
    KitGroup* group = activeGroup();
    if (!group)
        return nullptr;
    if (KitView* next = group->viewAt(group->currentIndex() + (forward ? 1 : -1)))
        return next;
    const QList<KitGroup*> all = groupList();
    const int n = all.size();
    int at = all.indexOf(group);
    // Starting just outside the list makes the first step land on group 0 going forward and on n -
    // 1 going backward.
    if (at < 0)
        at = forward ? -1 : n;
    // The last of the n steps returns to the starting group, so with no other views the search
    // wraps around within it.
    for (int step = 0; step < n; ++step) {
        at = (at + (forward ? 1 : -1) + n) % n;
        KitGroup* candidate = all[at];
        if (candidate->count() > 0)
            return candidate->viewAt(forward ? 0 : candidate->count() - 1);
    }
    return nullptr;
}

void KitWindow::activateNextView()
{
    KitView* view = adjacentView(true);
    if (KitGroup* group = view ? view->kitGroup() : nullptr)
        group->setCurrentView(view);
}

void KitWindow::activatePreviousView()
{
    KitView* view = adjacentView(false);
    if (KitGroup* group = view ? view->kitGroup() : nullptr)
        group->setCurrentView(view);
}

// Positions count from 1, and 0 means the last tab: with four tabs, 1 gives index 0 and 0 gives
// index 3.
void KitWindow::activateView(int index)
{
    KitGroup* group = activeGroup();
    if (!group)
        return;
    KitView* view = group->viewAt(index == 0 ? group->count() - 1 : index - 1);
    if (view)
        group->setCurrentView(view);
}

// No view means the current one, so closeView with a variant that holds none closes the current
// view.
void KitWindow::closeViewOf(KitView* view, bool force)
{
    if (!view)
        view = currentView();
    if (view)
        view->closeView(force);
}

void KitWindow::closeView(const QVariant& view, bool force)
{
    closeViewOf(kitViewFromVariant(view), force);
}

void KitWindow::closeTab(const QVariant& view)
{
    closeTabWithConfirmation(this, kitViewFromVariant(view));
}

void KitWindow::closeAllViews()
{
    closeViewsWithConfirmation(this, findViews(name(), false));
}

// Concerns the active group alone; views in other groups stay open.
void KitWindow::closeAllViewsButActive()
{
    KitGroup* group = activeGroup();
    if (!group)
        return;
    QList<KitView*> others = group->views(name(), false);
    others.removeAll(group->currentView(false));
    closeViewsWithConfirmation(this, others);
}

void KitWindow::closeRightViews()
{
    KitGroup* group = activeGroup();
    if (!group)
        return;
    QList<KitView*> right;
    // Runs from the last tab down: with five tabs and index 2 current, the list holds 4, then 3.
    for (int i = group->count() - 1; i > group->currentIndex(); --i) {
        if (KitView* view = group->viewAt(i))
            right.append(view);
    }
    closeViewsWithConfirmation(this, right);
}

void KitWindow::focusActiveView()
{
    KitView* view = currentView();
    QWidget* widget = view ? view->widget() : nullptr;
    if (!widget) {
        gotoAddressBar();
        return;
    }
    // The window is activated first, because a widget receives the keyboard focus just in an
    // active window.
    widget->activateWindow();
    widget->setFocus(Qt::ActiveWindowFocusReason);
}
