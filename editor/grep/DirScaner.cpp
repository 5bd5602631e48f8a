#include "editor/grep/DirScaner.h"

#include "editor/grep/GrepWorkList.h"
#include "editor/grep/LongPath.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// What an entry is, links followed: 'd' folder, 'f' regular file, 0 other
// or unreadable; the size when a stat told it, else -1.
char entryKind(int folderFd, const dirent* entry, int64_t* size)
{
    *size = -1;
    switch (entry->d_type) {
    case DT_DIR:
        return 'd';
    case DT_REG:
        return 'f';
    case DT_LNK:
    case DT_UNKNOWN:
        break;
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

} // namespace

DirScaner::DirScaner(GrepWorkList* workList, const QString& where, const QString& baseFolder, int64_t minimumSize,
                     QObject* parent)
    : QThread(parent)
    , workList_(workList)
    , where_(where)
    , baseFolder_(baseFolder)
    , minimumSize_(minimumSize)
{
}

DirScaner::~DirScaner()
{
    cancel();
    wait();
}

void DirScaner::run()
{
    plan_ = WherePlan::parse(where_, baseFolder_);
    workList_->reset(minimumSize_);
    for (const WherePlan::Target& target : qAsConst(plan_.targets)) {
        if (cancel_)
            break;
        if (!plan_.rules.accept(target.path, target.folder))
            continue;
        if (target.folder) {
            const int fd = LongPath::open(QFile::encodeName(target.path), kFolderFlags);
            if (fd >= 0)
                walkFolder(fd, target.path == QLatin1String("/") ? QString() : target.path);
        } else {
            const QFileInfo info(target.path);
            if (info.isFile())
                workList_->addFile(target.path, info.size());
        }
    }
    workList_->finishWalk();
}

void DirScaner::walkFolder(int fd, const QString& path)
{
    struct stat own = {};
    if (cancel_ || ::fstat(fd, &own) != 0) {
        ::close(fd);
        return;
    }
    const FolderId id(own.st_dev, own.st_ino);
    if (std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end()) {
        ::close(fd); // a link back up: walking on would never end
        return;
    }
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return;
    }
    ancestors_.push_back(id);
    const QString prefix = path + QLatin1Char('/');
    std::vector<QByteArray> subfolders;
    while (!cancel_) {
        const dirent* entry = ::readdir(folder);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        int64_t size = -1;
        const char kind = entryKind(::dirfd(folder), entry, &size);
        if (!kind)
            continue;
        const QString entryPath = prefix + QFile::decodeName(name);
        if (!plan_.rules.accept(entryPath, kind == 'd'))
            continue;
        if (kind == 'd')
            subfolders.emplace_back(name);
        else
            workList_->addFile(entryPath, size);
    }
    workList_->publish();
    for (const QByteArray& name : subfolders) {
        if (cancel_)
            break;
        const int child = ::openat(::dirfd(folder), name.constData(), kFolderFlags);
        if (child >= 0)
            walkFolder(child, prefix + QFile::decodeName(name));
    }
    ancestors_.pop_back();
    ::closedir(folder);
}
