#include "filer/FileSystemSortFilterProxyModel.h"

#include "transfer/FileSystemItem.h"
#include "transfer/LocalConfinement.h"
#include "transfer/RemoteFileSystemModel.h"

FileSystemSortFilterProxyModel::FileSystemSortFilterProxyModel(QObject* parent)
    : SortFilterProxyModel(parent)
{
}

void FileSystemSortFilterProxyModel::setSourceModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& connection : sourceConnections_)
        disconnect(connection);
    sourceConnections_.clear();
    // Connected before the base class connects its own handlers, so the row
    // texts are forgotten before the proxy re-sorts for the same change.
    if (model) {
        const auto forget = [this] {
            rowTypes_.clear();
            rowTypeKnown_.clear();
        };
        sourceConnections_.push_back(connect(model, &QAbstractItemModel::modelAboutToBeReset, this, forget));
        sourceConnections_.push_back(connect(model, &QAbstractItemModel::rowsInserted, this, forget));
        sourceConnections_.push_back(connect(model, &QAbstractItemModel::rowsRemoved, this, forget));
        sourceConnections_.push_back(connect(model, &QAbstractItemModel::rowsMoved, this, forget));
        sourceConnections_.push_back(connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, forget));
        sourceConnections_.push_back(connect(model, &QAbstractItemModel::dataChanged, this, forget));
    }
    rowTypes_.clear();
    rowTypeKnown_.clear();
    SortFilterProxyModel::setSourceModel(model);
}

const QString& FileSystemSortFilterProxyModel::rowTypeText(const QModelIndex& sourceIndex, const FileSystemItem& item) const
{
    const size_t row = static_cast<size_t>(sourceIndex.row());
    if (rowTypes_.size() != static_cast<size_t>(sourceModel()->rowCount())) {
        rowTypes_.assign(static_cast<size_t>(sourceModel()->rowCount()), QString());
        rowTypeKnown_.assign(rowTypes_.size(), false);
    }
    if (!rowTypeKnown_[row]) {
        rowTypes_[row] = kinds_.typeText(item);
        rowTypeKnown_[row] = true;
    }
    return rowTypes_[row];
}

bool FileSystemSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    auto* model = qobject_cast<RemoteFileSystemModel*>(sourceModel());
    if (model && !sourceParent.isValid() &&
        !LocalConfinement::isPlainName(model->fileSystemItem(model->index(sourceRow, 0)).name()))
        return false;
    return SortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

bool FileSystemSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    auto* model = qobject_cast<RemoteFileSystemModel*>(sourceModel());
    if (!left.isValid() || !right.isValid() || left.column() != right.column() || !model)
        return QSortFilterProxyModel::lessThan(left, right);
    const FileSystemItem l = model->fileSystemItem(left.sibling(left.row(), 0));
    const FileSystemItem r = model->fileSystemItem(right.sibling(right.row(), 0));
    // Only real folders lead; links to folders sort among the files.
    const bool lFolder = l.type() == FileSystemItem::Directory;
    const bool rFolder = r.type() == FileSystemItem::Directory;
    if (lFolder != rFolder)
        return lFolder;
    switch (left.column()) {
    case 0:
        return l.name().compare(r.name(), Qt::CaseInsensitive) < 0;
    case 1:
        // Unsigned, so an unknown time (-1) sorts after every known one.
        return static_cast<uint64_t>(l.modifiedTime()) < static_cast<uint64_t>(r.modifiedTime());
    case 2:
        if (left.parent().isValid() || right.parent().isValid())
            return kinds_.typeText(l).compare(kinds_.typeText(r), Qt::CaseInsensitive) < 0;
        return rowTypeText(left, l).compare(rowTypeText(right, r), Qt::CaseInsensitive) < 0;
    case 3:
        if (r.size() == -1)
            return false;
        if (l.size() == -1)
            return true;
        return static_cast<uint64_t>(l.size()) < static_cast<uint64_t>(r.size());
    case 4:
        return static_cast<uint32_t>(l.permissions()) < static_cast<uint32_t>(r.permissions());
    case 5:
        return l.owner().compare(r.owner(), Qt::CaseSensitive) < 0;
    case 6:
        return l.group().compare(r.group(), Qt::CaseSensitive) < 0;
    default:
        return QSortFilterProxyModel::lessThan(left, right);
    }
}
