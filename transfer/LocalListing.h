#pragma once

#include "transfer/FileSystemItem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// Lists one local folder into items with one status call per entry, read
// relative to the open folder, and owner and group names looked up once
// per id: a folder of a hundred thousand entries is read in a fraction of
// the time a QFileInfo per entry takes (several status calls, an access
// check per permission, the user database read again for every name).
// Symbolic links, which need their target looked at, are made by the caller.
// Any thread; one object per listing.
class LocalListing {
public:
    using LinkItem = std::function<FileSystemItem(const QString& path)>;

    LocalListing(const QString& location, LinkItem linkItem);

    // The entries of the folder but "." and ".."; names starting with "."
    // only when hidden is true. Empty when the folder cannot be read.
    QList<FileSystemItem> list(const QString& folder, bool hidden);

private:
    QString ownerName(uint32_t uid);
    QString groupName(uint32_t gid);

    QString location_;
    LinkItem linkItem_;
    QHash<uint32_t, QString> owners_;
    QHash<uint32_t, QString> groups_;
};
