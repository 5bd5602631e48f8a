#pragma once

#include "transfer/TreeListModel.h"

// A folder listing: one FileSystemItem per row, stored in column 0 under
// Qt::UserRole, shown in seven columns whose texts are made on demand. The
// name column shows control characters named ("a<LF>b"), so the file's real
// name is only ever read from the item, never from the shown text.
class RemoteFileSystemModel : public TreeListModel {
    Q_OBJECT

public:
    explicit RemoteFileSystemModel(QObject* parent = nullptr);
    ~RemoteFileSystemModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The rich-text tool tip of an item; every value in it is escaped.
    static QString toolTip(const FileSystemItem& item);
    // A new row holding the item.
    static TreeListItem* makeRow(const FileSystemItem& item);
};
