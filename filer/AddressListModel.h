#pragma once

#include "app/KitKind.h"
#include "widgets/ListModel.h"

#include <QPointer>
#include <QWidget>

// The suggestion rows of one address-bar request: label (role 0), icon
// (role 1, worked out on first request and kept), comment (257), category
// (259), score (260), target (263: a path, url, session uuid or an open
// view's widget) and item kind (264). Shared with the command palette.
class AddressListModel : public ListModel {
    Q_OBJECT

public:
    enum AddressItemKind {
        DiskItem = 0,
        DirItem = 1,
        OpenedFileItem = 2,
        RecentFileItem = 3,
        SessionItem = 4,
        GroupSessionItem = 5,
        OpenedViewItem = 6,
        RecentSessionItem = 7,
    };
    enum AddressRole { CommentRole = 257, TargetRole = 263, KindRole = 264 };

    AddressListModel(KitKind kit, QObject* parent);
    // A list replaced at every key may hold ten thousand rows: their
    // values are freed on a worker thread, not on the GUI thread.
    ~AddressListModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The open view a target of kind OpenedViewItem names, null once gone.
    static QWidget* viewWidgetOf(const QVariant& target);
    static QVariant viewTarget(QWidget* widget);

private:
    KitKind kit_;
};

Q_DECLARE_METATYPE(QPointer<QWidget>)
