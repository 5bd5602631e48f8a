#pragma once

#include "filer/FileTypeTexts.h"
#include "widgets/SortFilterProxyModel.h"

#include <cstdint>
#include <vector>

class FileSystemItem;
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

    const QString& rowTypeText(const QModelIndex& sourceIndex, const FileSystemItem& item) const;
    // Makes room for the keys of every top-level row under the column.
    void prepareRowSortKeys(int column) const;
    const RowSortKey& rowSortKey(const QModelIndex& sourceIndex, RemoteFileSystemModel* model) const;
    static bool keyLess(const RowSortKey& left, const RowSortKey& right, int column);

    // Type texts come from a MIME look-up by name, too dear for every
    // comparison of any sort by type: the one the header asks for and the
    // ones the proxy does by itself after each re-listing. Texts per kind of
    // name hold for the proxy's life; texts per source row hold until the
    // source's rows change.
    mutable FileTypeTexts kinds_;
    mutable std::vector<QString> rowTypes_;
    mutable std::vector<bool> rowTypeKnown_;
    // A comparison that copied both entries out of the locked source model
    // made a sort by a column of mostly equal keys dear: the keys of the
    // column sorted by are read once a row, and forgotten with the row texts.
    mutable std::vector<RowSortKey> rowKeys_;
    mutable std::vector<bool> rowKeyKnown_;
    mutable int rowKeysColumn_ = -1;
    std::vector<QMetaObject::Connection> sourceConnections_;
};
