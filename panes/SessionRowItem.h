#pragma once

#include <QStandardItem>
#include <QString>
#include <QUuid>

// A session's row in the session tree: its label, uuid and icon name held as
// members instead of the item's list of values, which for a row of four
// roles took more than the session's stored text. A uuid in the form the
// program writes is held as its sixteen bytes. Other roles are kept as any
// item keeps them.
class SessionRowItem : public QStandardItem {
public:
    enum { Type = QStandardItem::UserType + 1 };
    enum Roles {
        UuidRole = Qt::UserRole + 7,
        IconRole = Qt::UserRole + 20,
    };

    SessionRowItem(const QString& label, const QString& uuid, const QString& icon);

    int type() const override;
    QVariant data(int role) const override;
    void setData(const QVariant& value, int role) override;

    QString uuid() const;
    // Whether this is the row of that uuid, without writing its own out.
    bool hasUuid(const QString& uuid) const;

private:
    void setUuid(const QString& uuid);

    QString label_;
    QString icon_;
    // The uuid when it is not in the written form (otherwise empty).
    QString otherUuid_;
    QUuid uuid_;
};
