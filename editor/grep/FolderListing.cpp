#include "editor/grep/FolderListing.h"

#include "editor/grep/GrepFolder.h"
#include "editor/grep/GrepWorkList.h"
#include "editor/grep/LongPath.h"
#include "editor/grep/ScanRules.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// Files a lister hands over at once: one lock and one wake for many, and
// the scanners start on a huge folder before its listing ends.
constexpr size_t kHandOverBatch = 32;

// Entries read from the system at once.
constexpr size_t kEntryBuffer = 32 * 1024;

// What an entry is, links followed: 'd' folder, 'f' regular file, 0 other
// or unreadable; the size when a stat told it, else -1; whether it is a link.
char entryKind(int folderFd, const dirent64* entry, int64_t* size, bool* link)
{
    *size = -1;
    *link = entry->d_type == DT_LNK;
    switch (entry->d_type) {
    case DT_DIR:
        return 'd';
    case DT_REG:
        return 'f';
    case DT_LNK:
        break;
    case DT_UNKNOWN: {
        struct stat own = {};
        *link = ::fstatat(folderFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        break;
    }
    default:
        return 0;
    }
    struct stat info = {};
    if (::fstatat(folderFd, entry->d_name, &info, 0) != 0)
        return 0;
    if (S_ISDIR(info.st_mode))
        return 'd';
    if (S_ISREG(info.st_mode)) {
        *size = info.st_size;
        return 'f';
    }
    return 0;
}

// Whether the folder is one of those that lead to it: a link back up, which
// would be walked for ever.
bool closesALoop(const GrepFolder* folder)
{
    for (const GrepFolder* above = folder->parent; above && above->parent; above = above->parent) {
        if (above->device == folder->device && above->inode == folder->inode)
            return true;
    }
    return false;
}

} // namespace

namespace FolderListing {

void list(GrepWorkList& workList, GrepFolder* folder, const std::atomic<bool>& cancel)
{
    std::vector<std::unique_ptr<GrepWorkItem>> files;
    std::vector<std::unique_ptr<GrepFolder>> subfolders;
    const int fd = cancel ? -1 : LongPath::open(folder->systemPath, kFolderFlags);
    struct stat own = {};
    bool readable = false;
    if (fd >= 0 && ::fstat(fd, &own) == 0) {
        folder->device = own.st_dev;
        folder->inode = own.st_ino;
        readable = !closesALoop(folder);
    }
    const ScanRules* rules = workList.rules();
    const QString prefix = folder->path + QLatin1Char('/');
    const QByteArray systemPrefix = folder->systemPath.endsWith('/') ? folder->systemPath : folder->systemPath + '/';
    // The entries as the system hands them over, without a directory stream's own stat and flag calls.
    alignas(dirent64) char buffer[kEntryBuffer];
    while (readable && !cancel) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got && !cancel;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            int64_t size = -1;
            bool link = false;
            const char kind = entryKind(fd, entry, &size, &link);
            if (!kind)
                continue;
            const QString entryPath = prefix + QFile::decodeName(name);
            if (rules && !rules->accept(entryPath, kind == 'd'))
                continue;
            if (kind == 'd') {
                auto subfolder = std::make_unique<GrepFolder>();
                subfolder->parent = folder;
                subfolder->systemPath = systemPrefix + name;
                subfolder->path = entryPath;
                subfolder->throughLink = folder->throughLink || link;
                subfolders.push_back(std::move(subfolder));
            } else if (workList.isWanted(entryPath, size)) {
                auto file = std::make_unique<GrepWorkItem>();
                file->size = size;
                file->path = QDir::toNativeSeparators(entryPath);
                file->folder = folder;
                file->name = name;
                file->throughLink = folder->throughLink || link;
                files.push_back(std::move(file));
                if (files.size() >= kHandOverBatch)
                    workList.addListedFiles(folder, files);
            }
        }
    }
    if (fd >= 0)
        ::close(fd);
    workList.finishFolder(folder, files, subfolders);
}

} // namespace FolderListing
