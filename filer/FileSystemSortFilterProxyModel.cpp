/*
 * Sorts and filters the rows of a RemoteFileSystemModel, folders ahead of other entries. lessThan
 * turns both sides into sort keys and lets keyLess decide; for top-level rows the keys are kept,
 * so a sort that compares a row many times reads its item once. The kept keys belong to one column
 * and one state of the source model, and setSourceModel ties the model's change signals to
 * dropping them. With other models, the base class filters and Qt's own comparison sorts.
 */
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
    // Only the stored connections are cut, not the base class's own; otherwise the old model would
    // go on clearing the new one's keys.
    for (const QMetaObject::Connection& connection : sourceConnections_)
        disconnect(connection);
    sourceConnections_.clear();
    // Connected before the base class connects its own handlers, so the row
    // texts are forgotten before the proxy re-sorts for the same change.
    if (model) {
        const auto forget = [this] {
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
    // prepareRowSortKeys checks just the row count and column, so a new model with as many rows
    // would otherwise be sorted by the old one's keys.
    rowKeys_.clear();
    rowKeyKnown_.clear();
    SortFilterProxyModel::setSourceModel(model);
}

void FileSystemSortFilterProxyModel::prepareRowSortKeys(int column) const
{
    const size_t rows = static_cast<size_t>(sourceModel()->rowCount());
    // Sorting by column 3 after column 0 discards every name key; rowSortKey then fills the new
    // ones on demand.
    if (rowKeys_.size() != rows || rowKeysColumn_ != column) {
        rowKeys_.assign(rows, RowSortKey());
        rowKeyKnown_.assign(rows, false);
        rowKeysColumn_ = column;
    }
}

FileSystemSortFilterProxyModel::RowSortKey FileSystemSortFilterProxyModel::sortKeyOf(
    const QModelIndex& sourceIndex, RemoteFileSystemModel* model, int column) const
{
    RowSortKey key;
    const FileSystemItem item = model->fileSystemItem(sourceIndex.sibling(sourceIndex.row(), 0));
    // Only real folders lead; links to folders sort among the files.
    key.folder = item.type() == FileSystemItem::Directory;
    switch (column) {
    case 0:
        key.text = item.name();
        break;
    case 1:
        // Unsigned, so an unknown time (-1) sorts after every known one.
        key.number = static_cast<uint64_t>(item.modifiedTime());
        break;
    case 2:
        key.text = kinds_.typeText(item);
        break;
    // Size 0 becomes 1, so an empty file still ranks above an unknown size, which becomes 0.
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
    return key;
}

// Needs prepareRowSortKeys first, which sizes both arrays; only elements are written here, so a
// reference returned for another row stays valid.
const FileSystemSortFilterProxyModel::RowSortKey& FileSystemSortFilterProxyModel::rowSortKey(
    const QModelIndex& sourceIndex, RemoteFileSystemModel* model) const
{
    const size_t row = static_cast<size_t>(sourceIndex.row());
    if (!rowKeyKnown_[row]) {
        rowKeys_[row] = sortKeyOf(sourceIndex, model, rowKeysColumn_);
        rowKeyKnown_[row] = true;
    }
    return rowKeys_[row];
}

bool FileSystemSortFilterProxyModel::keyLess(const RowSortKey& left, const RowSortKey& right, int column)
{
    // Decides before any column does: a folder "z" is less than a file "a".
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
    // Hides top-level entries whose name fails the plain-name check, whatever the base class's
    // filter says.
    if (model && !sourceParent.isValid() &&
        !LocalConfinement::isPlainName(model->fileSystemItem(model->index(sourceRow, 0)).name()))
        return false;
    return SortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

bool FileSystemSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    auto* model = qobject_cast<RemoteFileSystemModel*>(sourceModel());
    // Column 6 is the last with a key; beyond it sortKeyOf would only tell folders from the rest.
    if (!left.isValid() || !right.isValid() || left.column() != right.column() || !model || left.column() > 6)
        return QSortFilterProxyModel::lessThan(left, right);
    const int column = left.column();
    // Kept keys are found by row number alone, so row 2 inside a folder would get the key of
    // top-level row 2; nested rows are therefore computed afresh.
    if (!left.parent().isValid() && !right.parent().isValid()) {
        prepareRowSortKeys(column);
        return keyLess(rowSortKey(left, model), rowSortKey(right, model), column);
    }
    return keyLess(sortKeyOf(left, model, column), sortKeyOf(right, model, column), column);
}
