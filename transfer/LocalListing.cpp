/*
 * Reads a directory entry by entry and fills an item from a statx() call, except for links, which
 * go to the linkItem_ callback. Owner and group names come from two caches in the object, filled
 * as new ids turn up. Nothing guards these caches, so two threads must not use one object at the
 * same time.
 */
#include "transfer/LocalListing.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

int64_t localListingMs(const struct statx_timestamp& time)
{
    // Cut to whole milliseconds: 2 s and 5999999 ns give 2005.
    return int64_t(time.tv_sec) * 1000 + int64_t(time.tv_nsec) / 1000000;
}

} // namespace

LocalListing::LocalListing(const QString& location, LinkItem linkItem)
    : location_(location)
    , linkItem_(std::move(linkItem))
{
}

QList<FileSystemItem> LocalListing::list(const QString& folder, bool hidden)
{
    QList<FileSystemItem> items;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return items;
    const int dirFd = ::dirfd(dir);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        if (raw[0] == '.' && !hidden)
            continue;
        struct statx status;
        // Links are not followed, so a link shows up as one and a dangling one is not mistaken for
        // a vanished entry. The raw bytes of the name are used, so a name that does not survive
        // decoding still gets its status.
        if (::statx(dirFd, raw, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
            continue; // gone since the folder was read
        const QString name = QFile::decodeName(raw);
        if (S_ISLNK(status.stx_mode)) {
            // The callback gets a full path because it has no access to dirFd. An invalid item
            // leaves the entry out.
            const FileSystemItem link = linkItem_(prefix + name);
            if (link.isValid())
                items.append(link);
            continue;
        }
        FileSystemItem item;
        item.setName(name);
        item.setLocation(location_);
        item.setOwner(ownerName(status.stx_uid));
        item.setGroup(groupName(status.stx_gid));
        const bool folderEntry = S_ISDIR(status.stx_mode);
        item.setType(folderEntry ? FileSystemItem::Directory
                                 : S_ISREG(status.stx_mode) ? FileSystemItem::File : FileSystemItem::Special);
        if (!folderEntry)
            item.setSize(int64_t(status.stx_size));
        // Keeps the nine rwx bits and marks a folder with 0x4000, the form
        // setPermissionsFromFileInfo() builds as well: a folder of octal 0755 becomes 0x41ED.
        item.setPermissions(int32_t(status.stx_mode & 0777) | (folderEntry ? 0x4000 : 0));
        // Not every file system records a birth time; stx_mask tells whether the field was filled
        // in.
        item.setCreatedTime((status.stx_mask & STATX_BTIME) ? localListingMs(status.stx_btime) : int64_t(-1));
        item.setModifiedTime(localListingMs(status.stx_mtime));
        item.setAccessedTime(localListingMs(status.stx_atime));
        item.setGroupId(int32_t(status.stx_gid));
        item.setOwnerId(int32_t(status.stx_uid));
        items.append(item);
    }
    ::closedir(dir);
    return items;
}

QString LocalListing::ownerName(uint32_t uid)
{
    const auto known = owners_.constFind(uid);
    if (known != owners_.constEnd())
        return *known;
    QString name;
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        name = QFile::decodeName(found->pw_name);
    // An id without a name is stored too, as an empty string, so the next entry with it costs no
    // second lookup.
    owners_.insert(uid, name);
    return name;
}

QString LocalListing::groupName(uint32_t gid)
{
    const auto known = groups_.constFind(gid);
    if (known != groups_.constEnd())
        return *known;
    QString name;
    std::vector<char> buffer(16384);
    struct group entry;
    struct group* found = nullptr;
    if (::getgrgid_r(gid_t(gid), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        name = QFile::decodeName(found->gr_name);
    groups_.insert(gid, name);
    return name;
}
