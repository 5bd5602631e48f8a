/*
 * Holds sessions as a tree of items, grouped by a path whose parts are parted by '>', and gives
 * the view their icons and tool tips. Adding a session walks its path from the root, taking or
 * making one group per part, with a cache of groups by parent and text so that long imports need
 * not scan the rows each time. The cache holds bare pointers to items the model owns, so removals
 * are caught before the rows go, and the running row total is lowered at the same moment. Tool
 * tips are made from the session store when asked for.
 */
#include "panes/SessionTreeModel.h"

#include "app/ApplicationTheme.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "session/SessionFields.h"
#include "session/SessionNames.h"
#include "text/layout/VisibleText.h"

#include <json/value.h>

#include <QApplication>
#include <QStyle>

SessionTreeModel::SessionTreeModel(QObject* parent)
    : QStandardItemModel(parent)
{
    setColumnCount(1);
    // Rows go through removeRow from the pane as well as through clearRows:
    // whatever removes a group row must take it out of the cache too.
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SessionTreeModel::forgetRows);
}

// Runs while the rows are still in place: their texts and children are read here, and the items
// are gone once the removal is done.
void SessionTreeModel::forgetRows(const QModelIndex& parent, int first, int last)
{
    QStandardItem* holder = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    // With a total already at 0 the subtrees are not walked. Otherwise a group holding three
    // sessions takes 4 off, itself included.
    for (int row = first; rowTotal_ > 0 && row <= last; ++row) {
        const size_t going = 1 + rowsUnder(holder->child(row));
        // The total is unsigned: taking off more than it holds would wrap to a huge number, so it
        // stops at 0.
        rowTotal_ = rowTotal_ > going ? rowTotal_ - going : 0;
    }
    if (groups_.isEmpty())
        return;
    for (int row = first; row <= last; ++row)
        forgetItem(holder, holder->child(row));
}

size_t SessionTreeModel::rowsUnder(const QStandardItem* item)
{
    size_t rows = 0;
    for (int row = 0; item && row < item->rowCount(); ++row)
        rows += 1 + rowsUnder(item->child(row));
    return rows;
}

// Drops the item from its holder's cached groups, then the item's own map, then goes down through
// its rows.
void SessionTreeModel::forgetItem(QStandardItem* holder, QStandardItem* item)
{
    if (!item)
        return;
    auto known = groups_.find(holder);
    // The pointer is compared as well as the text: a session named "Lab" that goes must not take
    // the entry of a group "Lab" beside it.
    if (known != groups_.end() && known->value(item->text()) == item)
        known->remove(item->text());
    if (groups_.remove(item) == 0)
        return; // never asked for its groups, so none of its rows is cached
    for (int row = 0; row < item->rowCount(); ++row)
        forgetItem(item, item->child(row));
}

QStandardItem* SessionTreeModel::groupChild(QStandardItem* parent, const QString& text)
{
    // This makes the parent's map even if it had none. forgetItem relies on that: an item without
    // a map can have no cached groups under it.
    QHash<QString, QStandardItem*>& known = groups_[parent];
    // Only session rows carry a uuid: a group row left empty by a removal is
    // still the group and takes the next session of its path.
    if (QStandardItem* found = known.value(text))
        return found;
    // A miss in the cache is not proof that the group is absent, so the rows are asked too.
    // Session rows are passed over, as one may bear the group's name.
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (child->type() != SessionRowItem::Type && child->text() == text) {
            known.insert(text, child);
            return child;
        }
    }
    auto* group = new QStandardItem(text);
    group->setEditable(false);
    parent->appendRow(group);
    ++rowTotal_;
    known.insert(text, group);
    return group;
}

QStandardItem* SessionTreeModel::addSession(const Json::Value& session)
{
    return addSession(SessionFields::text(session, "session.uuid"), readSessionLabel(session),
                      SessionFields::text(session, "session.icon"), SessionFields::text(session, "session.group"));
}

QStandardItem* SessionTreeModel::addSession(const QString& uuid, const QString& label, const QString& icon,
                                            const QString& group)
{
    // Tested before the path is walked, so that a refused session leaves no empty groups behind.
    if (uuid.isEmpty() || label.isEmpty())
        return nullptr;
    auto* row = new SessionRowItem(visibleText(label), uuid, icon);

    QStandardItem* parent = invisibleRootItem();
    // "Work > > Lab" gives the parts "Work" and "Lab": the blank one between is dropped after
    // trimming. An empty path puts the session at the top level.
    const QStringList parts = group.split(QLatin1Char('>'), Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        parent = groupChild(parent, part);
    }
    parent->appendRow(row);
    ++rowTotal_;
    return row;
}

// Only the label and icon are renewed; the row stays under its present group even if the session's
// group field has changed.
void SessionTreeModel::refreshSession(QStandardItem* row, const Json::Value& session)
{
    if (!row)
        return;
    row->setText(visibleText(readSessionLabel(session)));
    row->setData(SessionFields::text(session, "session.icon"), SessionIconRole);
}

void SessionTreeModel::clearRows()
{
    // Both the cache and the total are emptied before the rows go: removeRows calls forgetRows,
    // which then has nothing to look up or count and skips the walk through every subtree.
    groups_.clear();
    // Nothing is left to count down from.
    rowTotal_ = 0;
    removeRows(0, rowCount());
}

QModelIndex SessionTreeModel::findSession(const QString& uuid) const
{
    const QStandardItem* found = findRow(invisibleRootItem(), uuid);
    return found ? found->index() : QModelIndex();
}

const QStandardItem* SessionTreeModel::findRow(const QStandardItem* parent, const QString& uuid)
{
    // Each row before the rows under it, as a recursive match goes; the rows
    // compare uuids as they hold them, without writing each one out.
    for (int row = 0; row < parent->rowCount(); ++row) {
        const QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        // The type is tested first because the cast is valid only for session rows; groups are
        // plain items.
        if (child->type() == SessionRowItem::Type && static_cast<const SessionRowItem*>(child)->hasUuid(uuid))
            return child;
        if (child->hasChildren()) {
            if (const QStandardItem* found = findRow(child, uuid))
                return found;
        }
    }
    return nullptr;
}

QVariant SessionTreeModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != 0 || (role != Qt::DecorationRole && role != Qt::ToolTipRole))
        return QStandardItemModel::data(index, role);
    if (role == Qt::DecorationRole) {
        ApplicationTheme* theme = ApplicationTheme::instance();
        // A row counts as a group here by having children, so a group left empty loses its folder
        // icon until it gets a row again.
        if (hasChildren(index))
            return theme ? theme->standardIcon(QStyle::SP_DirIcon) : QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        const QString name = QStandardItemModel::data(index, SessionIconRole).toString();
        return theme && !name.isEmpty() ? theme->icon(name) : QIcon();
    }
    // Rows without a uuid, such as groups, and sessions the store does not know fall back to the
    // item's own tool tip.
    const QString uuid = QStandardItemModel::data(index, SessionUuidRole).toString();
    CTerminalConfig* store = SessionConnector::sessionStore();
    const Json::Value* session = store && !uuid.isEmpty() ? store->findSession(uuid) : nullptr;
    if (!session)
        return QStandardItemModel::data(index, role);
    return toolTipOf(*session);
}

QString SessionTreeModel::toolTipOf(const Json::Value& session)
{
    QList<QPair<QString, QString>> rows;
    const QString proxy = SessionFields::text(session, "session.proxy");
    rows.append({tr("Target"), readMaskedSessionTarget(session)});
    rows.append({tr("Port"), SessionFields::text(session, "session.port")});
    rows.append({tr("Protocol"), SessionFields::text(session, "session.protocol")});
    rows.append({tr("Group"), SessionFields::text(session, "session.group")});
    rows.append({tr("Label"), SessionFields::text(session, "session.label")});
    // An empty proxy text passes this test too, but its row is dropped below with the other empty
    // values.
    if (proxy != QLatin1String("None"))
        rows.append({tr("Proxy Type"), proxy});
    if (proxy == QLatin1String("Http") || proxy == QLatin1String("Socks5")) {
        rows.append({tr("Proxy Host"), SessionFields::text(session, "session.proxyHost")});
        rows.append({tr("Proxy Port"), SessionFields::text(session, "session.proxyPort")});
    }
    if (proxy == QLatin1String("JumpServers")) {
        static const char* const keys[] = {"session.proxyJumpServer1", "session.proxyJumpServer2",
                                           "session.proxyJumpServer3", "session.proxyJumpServer4"};
        for (int i = 0; i < 4; ++i) {
            const QString value = SessionFields::text(session, keys[i]);
            // Only what follows the first comma is shown: "ab12, Gate" gives "Gate", and a value
            // without a comma is shown whole.
            const int comma = value.indexOf(QLatin1Char(','));
            rows.append({tr("Jump Server") + QStringLiteral(" %1").arg(i + 1),
                         comma < 0 ? value : value.mid(comma + 1).trimmed()});
        }
    }
    // Labels and targets come from imported files: shown as text, never as markup.
    QString html = QStringLiteral("<table>");
    for (const auto& row : rows) {
        // Both texts go into one arg call, which fills the places in a single pass: a label
        // holding "%2" is kept as it is, where chained calls would replace it.
        if (!row.second.isEmpty())
            html += QStringLiteral("<tr><td align=right>%1: </td><td><b>%2</b></td></tr>")
                        .arg(row.first.toHtmlEscaped(), row.second.toHtmlEscaped());
    }
    return html + QStringLiteral("</table>");
}
