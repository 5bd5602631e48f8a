#pragma once

#include "panes/SessionRowItem.h"

#include <QHash>
#include <QStandardItemModel>

namespace Json {
class Value;
}
class CTerminalConfig;
class QStandardItem;

// The tree of the session pane: group rows made from the ">" paths of
// "session.group", session rows (SessionRowItem) that know only their
// session's label, uuid and icon name. The icon name is kept on the row when
// it is made, so painting never searches the store; the tool tip, shown
// rarely, reads the store.
// Owned by the pane's tree. GUI thread only.
class SessionTreeModel : public QStandardItemModel {
    Q_OBJECT

public:
    enum Roles {
        SessionUuidRole = SessionRowItem::UuidRole,
        SessionIconRole = SessionRowItem::IconRole,
    };

    explicit SessionTreeModel(QObject* parent = nullptr);

    // Appends a row for the session after the rows of its group, making the
    // group rows of its path; null when the session has no uuid or no label.
    QStandardItem* addSession(const Json::Value& session);
    // The same from the session's members as the store's list reads them.
    QStandardItem* addSession(const QString& uuid, const QString& label, const QString& icon, const QString& group);
    // Takes the session's current label and icon after its settings changed.
    void refreshSession(QStandardItem* row, const Json::Value& session);
    void clearRows();
    // The rows addSession made since the rows were last cleared, groups
    // included, less the rows removed since: how many rows the tree holds,
    // known without counting them.
    size_t rowTotal() const { return rowTotal_; }
    // The first row of that uuid at any depth; an invalid index when none.
    QModelIndex findSession(const QString& uuid) const;

    QVariant data(const QModelIndex& index, int role) const override;

    static QString toolTipOf(const Json::Value& session);

private:
    static const QStandardItem* findRow(const QStandardItem* parent, const QString& uuid);
    QStandardItem* groupChild(QStandardItem* parent, const QString& text);
    void forgetRows(const QModelIndex& parent, int first, int last);
    void forgetItem(QStandardItem* holder, QStandardItem* item);
    static size_t rowsUnder(const QStandardItem* item);

    // Group rows by parent and text: filling ten thousand sessions into one
    // group must not scan the group's rows for every session.
    QHash<QStandardItem*, QHash<QString, QStandardItem*>> groups_;
    size_t rowTotal_ = 0;
};
