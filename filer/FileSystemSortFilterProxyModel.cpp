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
            rowKeys_.clear();
            rowKeyKnown_.clear();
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
    rowKeys_.clear();
    rowKeyKnown_.clear();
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

void FileSystemSortFilterProxyModel::prepareRowSortKeys(int column) const
{
    const size_t rows = static_cast<size_t>(sourceModel()->rowCount());
    if (rowKeys_.size() != rows || rowKeysColumn_ != column) {
        rowKeys_.assign(rows, RowSortKey());
        rowKeyKnown_.assign(rows, false);
        rowKeysColumn_ = column;
    }
}

const FileSystemSortFilterProxyModel::RowSortKey& FileSystemSortFilterProxyModel::rowSortKey(
    const QModelIndex& sourceIndex, RemoteFileSystemModel* model) const
{
    const size_t row = static_cast<size_t>(sourceIndex.row());
    RowSortKey& key = rowKeys_[row];
    if (rowKeyKnown_[row])
        return key;
    const FileSystemItem item = model->fileSystemItem(sourceIndex.sibling(sourceIndex.row(), 0));
    // Only real folders lead; links to folders sort among the files.
    key.folder = item.type() == FileSystemItem::Directory;
    switch (rowKeysColumn_) {
    case 0:
        key.text = item.name();
        break;
    case 1:
        // Unsigned, so an unknown time (-1) sorts after every known one.
        key.number = static_cast<uint64_t>(item.modifiedTime());
        break;
    case 2:
        key.text = rowTypeText(sourceIndex, item);
        break;
    case 3:
        // An unknown size (-1) sorts before every known one.
        key.number = item.size() == -1 ? 0 : static_cast<uint64_t>(item.size()) + 1;
        break;
    case 4:
        key.number = static_cast<uint32_t>(item.permissions());
        break;
    case 5:
        key.text = item.owner();
        break;
    case 6:
        key.text = item.group();
        break;
    default:
        break;
    }
    rowKeyKnown_[row] = true;
    return key;
}

bool FileSystemSortFilterProxyModel::keyLess(const RowSortKey& left, const RowSortKey& right, int column)
{
    if (left.folder != right.folder)
        return left.folder;
    switch (column) {
    case 0:
    case 2:
        return left.text.compare(right.text, Qt::CaseInsensitive) < 0;
    case 5:
    case 6:
        return left.text.compare(right.text, Qt::CaseSensitive) < 0;
    default:
        return left.number < right.number;
    }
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
    if (left.column() <= 6 && !left.parent().isValid() && !right.parent().isValid()) {
        prepareRowSortKeys(left.column());
        return keyLess(rowSortKey(left, model), rowSortKey(right, model), left.column());
    }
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
