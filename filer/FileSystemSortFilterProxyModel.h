#pragma once

#include "widgets/SortFilterProxyModel.h"

#include <cstdint>
#include <vector>

// The proxy between a back end's RemoteFileSystemModel and its FileTree:
// folders first, and each column ordered by the entry attribute behind it
// (times and sizes as numbers, not as their texts); only entries with a plain
// name.
class FileSystemSortFilterProxyModel : public SortFilterProxyModel {
    Q_OBJECT

public:
    explicit FileSystemSortFilterProxyModel(QObject* parent = nullptr);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // How many type texts the last sort by type had to look up.
    int64_t lastTypeLookups() const { return lastTypeLookups_; }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    // A row whose name is not one plain name ("", ".", "..", with "/" or NUL,
    // as a hostile server may list) is never shown, so no operation of the
    // view can take it.
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // The type text of each source row while the Type column is sorted: it
    // is looked up from the file name, too dear for every comparison.
    std::vector<QString> typeTexts_;
    int64_t lastTypeLookups_ = 0;
};
