#pragma once

#include "filer/FileTypeTexts.h"
#include "widgets/SortFilterProxyModel.h"

#include <cstdint>
#include <vector>

class FileSystemItem;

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
    const QString& rowTypeText(const QModelIndex& sourceIndex, const FileSystemItem& item) const;

    // Type texts come from a MIME look-up by name, too dear for every
    // comparison of any sort by type: the one the header asks for and the
    // ones the proxy does by itself after each re-listing. Texts per kind of
    // name hold for the proxy's life; texts per source row hold until the
    // source's rows change.
    mutable FileTypeTexts kinds_;
    mutable std::vector<QString> rowTypes_;
    mutable std::vector<bool> rowTypeKnown_;
    std::vector<QMetaObject::Connection> sourceConnections_;
};
