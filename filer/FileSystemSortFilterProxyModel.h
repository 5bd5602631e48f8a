#pragma once

#include "filer/FileTypeTexts.h"
#include "widgets/SortFilterProxyModel.h"

#include <cstdint>
#include <vector>

class RemoteFileSystemModel;

// The proxy between a back end's RemoteFileSystemModel and its FileTree:
// folders first, and each column ordered by the entry attribute behind it
// (times and sizes as numbers, not as their texts); only entries with a plain
// name.
class FileSystemSortFilterProxyModel : public SortFilterProxyModel {
    Q_OBJECT

public:
    explicit FileSystemSortFilterProxyModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* sourceModel) override;
    // How many type texts this proxy had to look up so far.
    int64_t typeLookups() const { return kinds_.lookups(); }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    // A row whose name is not one plain name ("", ".", "..", with "/" or NUL,
    // as a hostile server may list) is never shown, so no operation of the
    // view can take it.
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // What one top-level row sorts by under one column: whether it is a
    // folder, then a number or a text.
    struct RowSortKey {
        bool folder = false;
        uint64_t number = 0;
        QString text;
    };

    // Makes room for the keys of every top-level row under the column.
    void prepareRowSortKeys(int column) const;
    RowSortKey sortKeyOf(const QModelIndex& sourceIndex, RemoteFileSystemModel* model, int column) const;
    // The key of a top-level row under the prepared column, read once.
    const RowSortKey& rowSortKey(const QModelIndex& sourceIndex, RemoteFileSystemModel* model) const;
    static bool keyLess(const RowSortKey& left, const RowSortKey& right, int column);

    // Type texts come from a MIME look-up by name, too dear for every
    // comparison of any sort by type: texts per kind of name hold for the
    // proxy's life.
    mutable FileTypeTexts kinds_;
    // A comparison that copied both entries out of the locked source model
    // made a sort by a column of mostly equal keys dear: the keys of the
    // column sorted by are read once a top-level row, and forgotten when the
    // source's rows change.
    mutable std::vector<RowSortKey> rowKeys_;
    mutable std::vector<bool> rowKeyKnown_;
    mutable int rowKeysColumn_ = -1;
    std::vector<QMetaObject::Connection> sourceConnections_;
};
