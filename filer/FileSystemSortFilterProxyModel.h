#pragma once

#include "widgets/SortFilterProxyModel.h"

#include <vector>

// The proxy between a back end's RemoteFileSystemModel and its FileTree:
// folders first, and each column ordered by the entry attribute behind it
// (times and sizes as numbers, not as their texts).
class FileSystemSortFilterProxyModel : public SortFilterProxyModel {
    Q_OBJECT

public:
    explicit FileSystemSortFilterProxyModel(QObject* parent = nullptr);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The type text of each source row while the Type column is sorted: it
    // is looked up from the file name, too dear for every comparison.
    std::vector<QString> typeTexts_;
};
