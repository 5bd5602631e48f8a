#include "filer/FileSystemSortFilterProxyModel.h"

#include "filer/FileTypeTexts.h"

#include "transfer/FileSystemItem.h"
#include "transfer/LocalConfinement.h"
#include "transfer/RemoteFileSystemModel.h"

FileSystemSortFilterProxyModel::FileSystemSortFilterProxyModel(QObject* parent)
    : SortFilterProxyModel(parent)
{
}

void FileSystemSortFilterProxyModel::sort(int column, Qt::SortOrder order)
{
    auto* model = qobject_cast<RemoteFileSystemModel*>(sourceModel());
    if (column == 2 && model) {
        const int rows = model->rowCount();
        FileTypeTexts texts;
        typeTexts_.resize(static_cast<size_t>(rows));
        for (int row = 0; row < rows; ++row)
            typeTexts_[static_cast<size_t>(row)] = texts.typeText(model->fileSystemItem(model->index(row, 0)));
        lastTypeLookups_ = texts.lookups();
    }
    SortFilterProxyModel::sort(column, order);
    typeTexts_.clear();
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
    case 2: {
        const size_t lRow = static_cast<size_t>(left.row());
        const size_t rRow = static_cast<size_t>(right.row());
        if (lRow < typeTexts_.size() && rRow < typeTexts_.size())
            return typeTexts_[lRow].compare(typeTexts_[rRow], Qt::CaseInsensitive) < 0;
        return l.typeText().compare(r.typeText(), Qt::CaseInsensitive) < 0;
    }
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
