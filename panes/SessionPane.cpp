/*
 * Fills a tree with the stored sessions and carries out the pane's operations on the selected
 * rows. Sessions go from a copy of the store's list into the source model slice by slice, are
 * ordered by the proxy in the same manner, and are then handed to the tree; on a first fill a
 * label stands in the tree's place until then. Selected indexes belong to the proxy and are mapped
 * to the source before source rows change. The store is changed apart from the rows, and a changed
 * group leads to a full refill.
 */
#include "panes/SessionPane.h"

#include "kit/KitPrompts.h"
#include "kit/KitWindow.h"
#include "panes/PaneServices.h"
#include "panes/SessionSortFilterProxyModel.h"
#include "panes/SessionTreeDelegate.h"
#include "panes/SessionTreeModel.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "session/SessionFields.h"
#include "session/SessionList.h"
#include "session/SessionNames.h"
#include "terminal/view/TerminalWindow.h"
#include "widgets/FilterEdit.h"
#include "widgets/TreeView.h"

#include <json/value.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

CTerminalConfig* sessionPaneStore()
{
    return SessionConnector::sessionStore();
}

// Asked of proxy and source indexes alike. An empty answer is how the pane recognizes a group row.
QString sessionPaneUuid(const QModelIndex& index)
{
    return index.data(SessionTreeModel::SessionUuidRole).toString();
}

// The sessions that the proxy shows under a group row, depth first: with a
// filter active, exactly the ones the user sees.
void collectShownSessions(const QAbstractItemModel* proxy, const QModelIndex& group, QList<QModelIndex>& out)
{
    for (int row = 0; row < proxy->rowCount(group); ++row) {
        const QModelIndex child = proxy->index(row, 0, group);
        // A row with neither children nor a uuid, such as an empty group, is passed over.
        if (proxy->hasChildren(child))
            collectShownSessions(proxy, child, out);
        else if (!sessionPaneUuid(child).isEmpty())
            out.append(child);
    }
}

// Removes the group rows below a group that hold no session any more, then the
// group itself when nothing is left in it; sessions a filter hid keep their
// group rows.
void removeEmptySessionGroups(QAbstractItemModel* model, const QModelIndex& group)
{
    // Counts down because the recursive call may remove the child at this row; the rows before it
    // keep their numbers.
    for (int row = model->rowCount(group); row-- > 0;) {
        const QModelIndex child = model->index(row, 0, group);
        if (sessionPaneUuid(child).isEmpty())
            removeEmptySessionGroups(model, child);
    }
    // Tested after the loop, so nested groups collapse from the inside: once the innermost is
    // gone, the one around it may have become empty too.
    if (!model->hasChildren(group))
        model->removeRow(group.row(), group.parent());
}

} // namespace

SessionPane::SessionPane(QWidget* window)
    : KitPane(QStringLiteral("SessionPane"), window)
    , window_(qobject_cast<KitWindow*>(window))
{
}

SessionPane::~SessionPane() = default;

// The window is held in a QPointer, so this also turns false once the window has been destroyed.
bool SessionPane::isTerminalWindow() const
{
    return qobject_cast<TerminalWindow*>(window_) != nullptr;
}

// The tree exists from createWidgets() on; asked earlier, the chain simply leaves it out.
QList<QWidget*> SessionPane::focusChain() const
{
    QList<QWidget*> chain;
    if (FilterEdit* edit = filterEdit())
        chain.append(edit);
    if (tree_)
        chain.append(tree_);
    return chain;
}

bool SessionPane::wantsContextMenu(QContextMenuEvent* event) const
{
    if (!tree_)
        return false;
    // indexAt() expects viewport coordinates, so the global position is mapped there and not to
    // the pane. A click below the last row gives an invalid index and no menu.
    const QPoint point = tree_->viewport()->mapFromGlobal(event->globalPos());
    return tree_->indexAt(point).isValid();
}

void SessionPane::initialize()
{
    // The order matters: createWidgets() adds to the layout and reads the filter edit, and the
    // connections below need the tree it creates.
    setupLayout();
    createToolBar();
    createWidgets();
    if (isTerminalWindow()) {
        // Queued, so the session is opened after the view has finished handling the key or click
        // that activated the row.
        connect(tree_, &QAbstractItemView::activated, this, &SessionPane::onActivated, Qt::QueuedConnection);
        connect(qobject_cast<TerminalWindow*>(window_), &TerminalWindow::userSessionAdded, this,
                &SessionPane::onUserSessionAdded, Qt::QueuedConnection);
    }
    // The fill starts when control is back in the event loop. With the pane as context, the call
    // is dropped if the pane is destroyed first.
    QTimer::singleShot(0, this, [this] { fillFromStore(); });
}

void SessionPane::createWidgets()
{
    tree_ = new TreeView(true, this);
    tree_->setObjectName(QStringLiteral("SessionTree"));
    proxy_ = new SessionSortFilterProxyModel(this);
    tree_->setFilterEdit(filterEdit());
    tree_->setIconColumns({0});
    tree_->setItemDelegate(new SessionTreeDelegate(tree_));
    tree_->setFilterModel(proxy_);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setExpandsOnDoubleClick(true);
    tree_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    tree_->hide();
    // Not given to the tree yet: the rows are built and ordered first, and attachModel() joins the
    // two.
    model_ = new SessionTreeModel(tree_);
    info_ = createInfoLabel(this, tr("No session available"));
    info_->show();
    layout()->addWidget(tree_);
    layout()->addWidget(info_);
    setFocusProxy(tree_);
}

void SessionPane::attachModel()
{
    // The sorting model takes the model in the tree's order: no sort after.
    tree_->setItemModel(model_);
    updateEmptyState();
}

void SessionPane::fillFromStore()
{
    // Without a store or a session list the present rows stay as they are.
    CTerminalConfig* store = sessionPaneStore();
    const SessionList* sessions = store ? store->userSessions() : nullptr;
    if (!model_ || !sessions)
        return;
    // The rows are built away from the view and its sorting model, which
    // would otherwise place each one as it comes.
    if (tree_->itemModel())
        tree_->setItemModel(nullptr);
    model_->clearRows();
    // A new list object for each fill also outdates the timers of an earlier one, which compare
    // their list with this member.
    filling_ = std::make_shared<const SessionList>(*sessions);
    fillSlice(0);
}

void SessionPane::fillSlice(int from)
{
    // From the stored text: no session is parsed to be listed. Sessions
    // share a few icons: each name is kept once per slice on the rows.
    static const char* const keys[] = {"session.uuid", "session.label", "session.icon", "session.group"};
    const SessionList& sessions = *filling_;
    QSet<QString> icons;
    QString values[std::size(keys)];
    // With 6000 sessions the slices are 0 to 2499, 2500 to 4999 and 5000 to 5999; the last has a
    // nonzero start, so ordering is sliced as well.
    const int end = std::min(sessions.size(), from + fillSliceRows);
    for (int i = from; i < end; ++i) {
        sessions.texts(i, keys, int(std::size(keys)), values);
        const QString label = values[1].isEmpty() ? sessions.label(i) : values[1];
        // For a name already in the set, insert() returns the entry kept there, so rows with the
        // same icon share one string.
        model_->addSession(values[0], label, *icons.insert(values[2]), values[3]);
    }
    if (end < sessions.size()) {
        // Said only when the fill takes more than a turn: a short list shows
        // at once and its tree keeps the focus.
        info_->setText(tr("Loading sessions..."));
        updateEmptyState();
        // Not a zero timer: the event loop must get to wait between slices,
        // which is when it sends what it owes the window system (the
        // window's first showing among it).
        const std::shared_ptr<const SessionList> fill = filling_;
        QTimer::singleShot(1, this, [this, fill, end] {
            if (filling_ == fill)
                fillSlice(end);
        });
        return;
    }
    // A list built in one turn is ordered in it too; a longer one is ordered
    // a slice at a time, as it was built.
    orderSlice(from == 0 ? INT_MAX : fillSliceRows);
}

void SessionPane::orderSlice(int rows)
{
    // Returns false while rows are left to order. The row total lets the proxy size its lists
    // without counting the rows itself.
    if (!proxy_->prepareOrder(model_, rows, model_->rowTotal())) {
        const std::shared_ptr<const SessionList> fill = filling_;
        // A session added between two turns makes the proxy drop its partial order; the next call
        // then starts it over with the new row included.
        QTimer::singleShot(1, this, [this, fill] {
            if (filling_ == fill)
                orderSlice(fillSliceRows);
        });
        return;
    }
    // Ends the fill before the model is attached. A set list tells addSessionItem() to leave
    // attaching to the fill.
    filling_.reset();
    info_->setText(tr("No session available"));
    attachModel();
}

void SessionPane::addSessionItem(const Json::Value& session)
{
    if (!model_ || !model_->addSession(session))
        return;
    // While a fill runs, the added row just joins the model and is shown along with the rest when
    // the fill ends.
    if (!tree_->itemModel() && !filling_)
        attachModel();
}

void SessionPane::updateEmptyState()
{
    const bool hasModel = tree_->itemModel() != nullptr;
    // isVisible() is also false while a parent is hidden; the test then fails and the two calls
    // below merely repeat the wanted state.
    if (hasModel == tree_->isVisible() && hasModel != info_->isVisible())
        return;
    info_->setVisible(!hasModel);
    tree_->setVisible(hasModel);
}

void SessionPane::reloadTree()
{
    if (model_)
        fillFromStore();
}

void SessionPane::onActivated(const QModelIndex& index)
{
    // Activating a group row opens nothing, as it has no uuid.
    const QString uuid = sessionPaneUuid(index);
    if (!uuid.isEmpty() && isTerminalWindow())
        window_->open(uuid, true, QStringLiteral("Last"), nullptr);
}

void SessionPane::openLater(const QString& uuid)
{
    // The uuid is captured rather than an index, which could be stale by the next turn. The window
    // is watched on its own because it may go before the timer runs.
    QPointer<KitWindow> window = window_;
    QTimer::singleShot(0, this, [this, window, uuid] {
        if (window && isTerminalWindow())
            window->open(uuid, true, QStringLiteral("Last"), nullptr);
    });
}

void SessionPane::open()
{
    if (isPending() || tree_->model() != proxy_)
        return;
    // A session selected along with its group would otherwise be opened twice. With group A
    // holding x and y, selecting A and x opens x and y once each.
    QSet<QString> queued;
    auto queue = [&](const QString& uuid) {
        if (uuid.isEmpty() || queued.contains(uuid))
            return;
        queued.insert(uuid);
        openLater(uuid);
    };
    for (const QModelIndex& row : tree_->selectionModel()->selectedRows(0)) {
        const QString uuid = sessionPaneUuid(row);
        if (!uuid.isEmpty()) {
            queue(uuid);
            continue;
        }
        // One level only: a nested group has an empty uuid, which queue() drops, so its sessions
        // aren't opened.
        for (int child = 0; child < proxy_->rowCount(row); ++child)
            queue(sessionPaneUuid(proxy_->index(child, 0, row)));
    }
}

void SessionPane::remove()
{
    CTerminalConfig* store = sessionPaneStore();
    if (isPending() || !store)
        return;
    const QModelIndexList selected = tree_->selectionModel()->selectedRows(0);
    if (selected.isEmpty())
        return;
    // Remembers where the selection should go afterwards. Being persistent, it turns invalid if
    // that row is removed as well.
    const QPersistentModelIndex below(tree_->indexBelow(selected.last()));

    // What goes is what the user sees: the selected sessions and the sessions
    // the tree shows inside the selected groups. Sessions a filter hides stay
    // stored and keep their rows.
    QList<QModelIndex> shown;
    QList<QPersistentModelIndex> groups;
    for (int i = selected.size(); i-- > 0;) {
        const QModelIndex row = selected.at(i);
        if (!sessionPaneUuid(row).isEmpty()) {
            shown.append(row);
        } else if (proxy_->hasChildren(row)) {
            collectShownSessions(proxy_, row, shown);
            // Kept as persistent source indexes, since the removals below shift row numbers and
            // may take whole groups away.
            groups.append(QPersistentModelIndex(proxy_->mapToSource(row)));
        }
    }
    QList<QPersistentModelIndex> rows;
    // A session selected together with its group was collected twice; counting it once keeps the
    // number in the question right.
    QSet<QString> uuids;
    for (const QModelIndex& row : shown) {
        if (!uuids.contains(sessionPaneUuid(row))) {
            uuids.insert(sessionPaneUuid(row));
            rows.append(QPersistentModelIndex(proxy_->mapToSource(row)));
        }
    }
    // Stored sessions go for good: ask first, naming a single one.
    if (!rows.isEmpty()) {
        QString text;
        if (groups.isEmpty() && rows.size() == 1)
            text = tr("The session \"%1\" will be deleted.\nDo you want to continue?")
                       .arg(rows.first().data(Qt::DisplayRole).toString());
        else if (rows.size() == 1)
            text = tr("1 session will be deleted.\nDo you want to continue?");
        else
            text = tr("%1 sessions will be deleted.\nDo you want to continue?").arg(rows.size());
        if (KitPrompts::question(this, tr("Remove sessions"), text, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
    }

    bool changed = false;
    for (const QPersistentModelIndex& row : rows) {
        if (!row.isValid())
            continue;
        // removeSession() stands on the left so that it runs for each row; with changed first, the
        // || would skip it after the first success.
        changed = store->removeSession(sessionPaneUuid(row)) || changed;
        // Taken before the removal, after which the row's own index is invalid and no longer knows
        // its parent.
        const QPersistentModelIndex parent(row.parent());
        model_->removeRow(row.row(), row.parent());
        // The group left empty goes too, one level only: an outer group made
        // empty that way stays until the next reload.
        if (parent.isValid() && !model_->hasChildren(parent))
            model_->removeRow(parent.row(), parent.parent());
    }
    for (const QPersistentModelIndex& group : groups) {
        if (group.isValid())
            removeEmptySessionGroups(model_, group);
    }
    if (below.isValid()) {
        tree_->selectionModel()->clearSelection();
        tree_->setCurrentIndex(below);
        tree_->selectionModel()->select(below, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Saved once for the whole batch, and not at all when the store removed nothing.
    if (changed)
        saveSessions();
}

void SessionPane::saveSessions()
{
    // Written through a temporary file: a crash mid-write keeps the old list.
    if (CTerminalConfig* store = sessionPaneStore(); store && store->userSessions())
        store->saveSessions();
}

void SessionPane::duplicate()
{
    CTerminalConfig* store = sessionPaneStore();
    if (isPending() || !store)
        return;
    // Persistent, because each copy adds a row to the model while this list is still being worked
    // through.
    QList<QPersistentModelIndex> rows;
    for (const QModelIndex& row : tree_->selectionModel()->selectedRows(0))
        rows.append(QPersistentModelIndex(row));
    bool handled = false;
    for (int i = rows.size(); i-- > 0;) {
        if (!rows.at(i).isValid())
            continue;
        handled = true;
        const QString uuid = sessionPaneUuid(rows.at(i));
        // A group row passes an empty uuid, which adds nothing. For a session, the copy's uuid is
        // looked up in the store and given a row.
        onUserSessionAdded(uuid.isEmpty() ? QString() : store->duplicateSession(uuid));
    }
    if (!handled)
        return;
    // The proxy puts new rows last in their group; sorting moves the copies to their places.
    proxy_->sort(0, Qt::AscendingOrder);
    saveSessions();
}

void SessionPane::importExternalSessions(const QString& application)
{
    CTerminalConfig* store = sessionPaneStore();
    if (!store)
        return;
    if (const SessionList* sessions = store->userSessions()) {
        static const QHash<QString, QString> groupOf{{QStringLiteral("openssh"), QStringLiteral("Openssh sessions")},
                                                     {QStringLiteral("putty"), QStringLiteral("Putty sessions")},
                                                     {QStringLiteral("shell"), QStringLiteral("Shell sessions")}};
        // The lower-cased name is looked up, so "PuTTY" gives "Putty sessions". An unknown
        // application gives an empty group, and the import goes ahead without a question.
        const QString group = groupOf.value(application.toLower());
        bool used = false;
        for (int i = 0; i < sessions->size() && !group.isEmpty() && !used; ++i)
            used = sessions->text(i, "session.group") == group;
        if (used) {
            const QString text =
                tr("All %1 sessions will be deleted.\nDo you want to continue importing sessions?").arg(application);
            if (KitPrompts::question(this, tr("Import sessions"), text, QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes)
                return;
        }
    }
    if (store->importExternalSessions(QStringList{application}))
        reloadTree();
}

// Reached from the window's signal and from duplicate(). An empty uuid, or one the store doesn't
// find, changes nothing.
void SessionPane::onUserSessionAdded(const QString& uuid)
{
    CTerminalConfig* store = sessionPaneStore();
    const Json::Value* session = store && !uuid.isEmpty() ? store->findSession(uuid) : nullptr;
    if (!session || !model_)
        return;
    addSessionItem(*session);
    updateEmptyState();
}

void SessionPane::property(const QString& sessionUuid, const QString& category)
{
    if (isPending()) {
        // With an invalid row the dialog still opens for the uuid, but its result leaves the tree
        // alone.
        editSession(sessionUuid, category, QPersistentModelIndex());
        return;
    }
    QString uuid = sessionUuid;
    QPersistentModelIndex row;
    if (!uuid.isEmpty()) {
        row = QPersistentModelIndex(model_->findSession(uuid));
    } else {
        const QModelIndexList selected = tree_->selectionModel()->selectedRows(0);
        if (!selected.isEmpty()) {
            row = QPersistentModelIndex(proxy_->mapToSource(selected.last()));
            uuid = sessionPaneUuid(row);
        }
    }
    // Without a uuid the selected row is a group. When nothing is selected the row is invalid and
    // editGroup() returns at once.
    if (!uuid.isEmpty())
        editSession(uuid, category, row);
    else
        editGroup(row);
}

void SessionPane::editSession(const QString& uuid, const QString& category, const QPersistentModelIndex& row)
{
    CTerminalConfig* store = sessionPaneStore();
    const Json::Value* session = store && !uuid.isEmpty() ? store->findSession(uuid) : nullptr;
    const auto& dialog = PaneServices::services().sessionSettings;
    if (!session || !dialog)
        return;
    // Copied before the dialog opens, to tell afterwards whether the session was moved to another
    // group.
    const QString oldGroup = SessionFields::text(*session, "session.group");
    QPointer<SessionPane> self(this);
    dialog(this, uuid, category, [self, uuid, row, oldGroup](bool accepted) {
        if (!self || !accepted || self->isPending() || !row.isValid())
            return;
        CTerminalConfig* store = sessionPaneStore();
        // Looked up again by uuid: the pointer from before the dialog may no longer hold once the
        // store has changed.
        const Json::Value* session = store ? store->findSession(uuid) : nullptr;
        if (!session)
            return;
        if (SessionFields::text(*session, "session.group") != oldGroup) {
            // A session in a new group belongs under another parent, so the tree is refilled
            // instead of the row refreshed. The timer lets the dialog's callback return first.
            QTimer::singleShot(0, self, [self] { self->reloadTree(); });
            return;
        }
        self->model_->refreshSession(self->model_->itemFromIndex(row), *session);
    });
}

void SessionPane::editGroup(const QPersistentModelIndex& row)
{
    const auto& dialog = PaneServices::services().sessionGroup;
    if (!row.isValid() || !dialog)
        return;
    QStringList parts;
    // Walks up to the top and puts each name in front: "web" inside "prod" becomes "prod>web".
    for (QModelIndex at = row; at.isValid(); at = at.parent())
        parts.prepend(at.data(Qt::DisplayRole).toString());
    const QString path = parts.join(QLatin1Char('>'));
    QPointer<SessionPane> self(this);
    dialog(this, path, [self, path](bool accepted, const QString& newPath) {
        CTerminalConfig* store = sessionPaneStore();
        if (!self || !accepted || !store)
            return;
        if (store->renameSessionGroup(path, newPath))
            QTimer::singleShot(0, self, [self] { self->reloadTree(); });
    });
}

bool SessionPane::focusNextPrevChild(bool next)
{
    QWidget* before = focusWidget();
    const bool result = KitPane::focusNextPrevChild(next);
    // When focus has just come into the tree and there is no current row, the first one becomes
    // current, so the arrow keys have a place to start.
    if (tree_ && before != tree_ && focusWidget() == tree_ && !tree_->currentIndex().isValid() && tree_->model()
        && tree_->model()->rowCount() > 0)
        tree_->setCurrentIndex(tree_->model()->index(0, 0));
    return result;
}
