/*
 * Serves a transfer whose far side is this machine's own file system. download() and upload() copy
 * one chunk per call between localFile_ and backEndFile_, which stays open for the next call; the
 * caller comes back with a larger offset until size is reached, and copyChunk() then sets the
 * permissions and closes. Most failures go out through the error signal besides the return value.
 * cd() also moves a folder watch, whose notices reach refresh() through a timer.
 */
#include "transfer/LocalTransfer.h"

#include "app/FileWatcher.h"
#include "app/SuperApplication.h"
#include "transfer/LocalLinks.h"
#include "transfer/LocalListing.h"
#include "transfer/LocalVolumes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QMutex>
#include <QPointer>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// One opener serves the whole process and is reached through static and member functions alike, so
// it carries its own mutex.
struct LocalOpenerSlot {
    QMutex mutex;
    LocalTransfer::OpenLocalFile opener;
};

// A local static is built on first use, so an opener can be set at any point of start-up, before
// any LocalTransfer exists.
LocalOpenerSlot& localOpenerSlot()
{
    static LocalOpenerSlot slot;
    return slot;
}

FileWatcher* applicationFileWatcher()
{
    auto* app = qobject_cast<SuperApplication*>(QCoreApplication::instance());
    return app ? app->fileWatcher() : nullptr;
}

} // namespace

LocalTransfer::LocalTransfer(SuperSession* session)
    : SuperTransfer(session)
{
    // Put off to the event loop, so the creator can connect to the signals before the first cd()
    // runs. With this object as context, the call is dropped if it is destroyed before then.
    QTimer::singleShot(0, this, [this] { cd(QString()); });
}

LocalTransfer::~LocalTransfer()
{
    closeFile();
    dropLocalFile();
    // Only the old folder is passed below, which ends its watch and starts no new one.
    const QString folder = rootPath();
    if (!folder.isEmpty())
        watchFolder(folder, QString());
}

void LocalTransfer::setOpenLocalFile(OpenLocalFile opener)
{
    QMutexLocker locker(&localOpenerSlot().mutex);
    localOpenerSlot().opener = std::move(opener);
}

QStringList LocalTransfer::rootPaths()
{
    QStringList roots;
    for (const QStorageInfo& volume : LocalVolumes::mounted())
        roots.append(volume.rootPath());
    roots.append(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    roots.append(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    roots.append(QString());
    return roots;
}

bool LocalTransfer::chmod(const QString& path, uint32_t mode)
{
    if (path.isEmpty())
        return false;
    // The mask keeps the set-user-ID, set-group-ID and sticky bits beside the nine rwx bits and
    // drops the file type, so a full mode such as octal 0100644 can be passed and sets 0644.
    if (::chmod(QFile::encodeName(path).constData(), mode_t(mode & 07777)) == 0)
        return true;
    Q_EMIT error(QFileDevice::PermissionsError, QString::fromLocal8Bit(strerror(errno)) + QStringLiteral(": ") + path);
    return false;
}

bool LocalTransfer::closeFile()
{
    backEndFile_.reset();
    backEndPath_.clear();
    return true;
}

bool LocalTransfer::exists(const QString& path, bool)
{
    // The empty path, which rootPaths() lists and the constructor starts at, counts as existing.
    return path.isEmpty() || QFileInfo::exists(path);
}

int64_t LocalTransfer::size(const QString& path)
{
    const FileSystemItem item = stat(path);
    return item.isValid() ? item.size() : -1;
}

FileSystemItem LocalTransfer::stat(const QString& path) { return itemFromFileInfo(QFileInfo(path)); }

// Serves stat() and, for links, the callback of list(), so both describe a link in the same way. A
// path with nothing there gives an invalid item.
FileSystemItem LocalTransfer::itemFromFileInfo(const QFileInfo& info) const
{
    FileSystemItem item;
    // exists() looks at a link's target, so a dangling link needs the second test to get an item
    // at all.
    if (!info.exists() && !info.isSymLink())
        return item;
    item.setName(info.fileName());
    item.setLocation(rootPath());
    item.setOwner(info.owner());
    item.setGroup(info.group());
    int type = FileSystemItem::Special;
    // isDir() looks through the link, so the kind follows the target; a dangling link ends up as
    // FileLink.
    if (info.isSymLink())
        type = info.isDir() ? FileSystemItem::DirectoryLink : FileSystemItem::FileLink;
    else if (info.isDir())
        type = FileSystemItem::Directory;
    else if (info.isFile())
        type = FileSystemItem::File;
    item.setType(type);
    if (type == FileSystemItem::FileLink || type == FileSystemItem::DirectoryLink)
        item.setLinkTarget(info.symLinkTarget());
    if (type != FileSystemItem::Directory) {
        int64_t bytes = info.size();
        if (info.isSymLink()) {
            QFile link(info.filePath());
            if (link.open(QIODevice::ReadOnly) && link.size() != 0)
                bytes = link.size();
        }
        item.setSize(bytes);
    }
    item.setPermissionsFromFileInfo(info);
    const auto ms = [&info](QFileDevice::FileTime which) {
        const QDateTime time = info.fileTime(which);
        // The time is invalid where the file system does not keep it, often the birth time; -1 is
        // the item's mark for unknown.
        return time.isValid() ? time.toMSecsSinceEpoch() : int64_t(-1);
    };
    item.setCreatedTime(ms(QFileDevice::FileBirthTime));
    item.setModifiedTime(ms(QFileDevice::FileModificationTime));
    item.setAccessedTime(ms(QFileDevice::FileAccessTime));
    item.setGroupId(int32_t(info.groupId()));
    item.setOwnerId(int32_t(info.ownerId()));
    return item;
}

QString LocalTransfer::homePath()
{
    // A desktop folder is not a given on this platform: home stands in.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString LocalTransfer::hostName() { return QHostInfo::localHostName(); }

QList<FileSystemItem> LocalTransfer::list(const QString& path, bool hidden)
{
    // The callback captures this, which holds because the listing lives no longer than this call.
    LocalListing listing(rootPath(), [this](const QString& link) { return itemFromFileInfo(QFileInfo(link)); });
    return listing.list(path, hidden);
}

QString LocalTransfer::mkdir(const QString& path, uint32_t)
{
    // mkpath() makes missing parents too and succeeds when the folder is already there, so an
    // existing folder is no error.
    if (QDir().mkpath(path))
        return path;
    Q_EMIT error(QFileDevice::OpenError, tr("Can not make directory %1.").arg(path));
    return QString();
}

QString LocalTransfer::makeFile(const QString& path, uint32_t)
{
    QFile file(path);
    // NewOnly makes the open fail when the file exists, so an existing file is never emptied here.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        file.close();
        return path;
    }
    Q_EMIT error(QFileDevice::OpenError, tr("Can not make file %1.").arg(path));
    return QString();
}

QString LocalTransfer::makeLink(const QString& linkPath, const QString& target)
{
    // QFile::link() takes the target first, the reverse of this method's order.
    if (QFile::link(target, linkPath))
        return linkPath;
    Q_EMIT error(QFileDevice::OpenError, tr("Can not make link %1.").arg(linkPath));
    return QString();
}

QString LocalTransfer::readLink(const QString& path)
{
    QString failure;
    const QString target = LocalLinks::read(path, &failure);
    if (target.isEmpty())
        Q_EMIT error(QFileDevice::ReadError, failure);
    return target;
}

void LocalTransfer::open(const QString& path, bool useDefaultEditor)
{
    OpenLocalFile opener;
    {
        // The opener is copied out and called without the lock; one that called setOpenLocalFile()
        // would otherwise wait for itself.
        QMutexLocker locker(&localOpenerSlot().mutex);
        opener = localOpenerSlot().opener;
    }
    if (opener)
        opener(path, useDefaultEditor);
}

bool LocalTransfer::openFile(const QString& path, int64_t offset, int64_t, int, int mode)
{
    const QString wanted = QDir::fromNativeSeparators(path);
    // When this path is already open, the file goes on from the position the last chunk left, and
    // offset and mode are not looked at. Chunks of one file therefore have to come in order.
    // closeFile() and a failed open clear the path, so that a retry opens the file again.
    if (backEndFile_ && backEndPath_ == wanted)
        return true;
    backEndFile_ = std::make_unique<QFile>(wanted);
    backEndPath_ = wanted;
    QIODevice::OpenMode openMode(mode);
    // Writing alone empties the file; a continued copy keeps what is there.
    if ((openMode & QIODevice::WriteOnly) && offset > 0)
        openMode |= QIODevice::ReadWrite;
    bool ok = backEndFile_->open(openMode);
    if (ok && offset > 0)
        ok = backEndFile_->seek(offset);
    if (!ok) {
        Q_EMIT error(backEndFile_->error(), backEndFile_->errorString());
        backEndPath_.clear();
    }
    return ok;
}

// Copies at most kMaxChunk bytes from where both files stand, so the callers position them at
// offset first. Returns the bytes copied, fewer when the source ends early, or -1 after an error
// or an interruption.
int64_t LocalTransfer::copyChunk(QFile& from, QFile& to, int64_t offset, int64_t size, QFile& completedFrom,
    QFile& completedTo)
{
    // size is the length of the whole file, not of this chunk: at offset 300 of 1000 at most 700
    // bytes are copied.
    const int64_t chunk = qMin(size - offset, kMaxChunk);
    QByteArray buffer(int(qMin(size - offset, kMaxBuffer)), Qt::Uninitialized);
    int64_t copied = 0;
    while (copied < chunk) {
        // Asking for no more than the rest of the chunk keeps a source that has grown meanwhile
        // from being copied past size.
        const int64_t read = from.read(buffer.data(), qMin(chunk - copied, int64_t(buffer.size())));
        if (read < 0) {
            Q_EMIT error(from.error(), from.errorString());
            close();
            return -1;
        }
        if (read == 0)
            break;
        if (to.write(buffer.constData(), read) != read) {
            Q_EMIT error(to.error(), to.errorString());
            close();
            return -1;
        }
        copied += read;
        offset += read;
        // Asked after each buffer, so a cancelled task stops within one buffer instead of
        // finishing the chunk.
        if (QThread::currentThread()->isInterruptionRequested())
            return -1;
    }
    // offset has moved along with the loop, so this is true only once the whole file is through.
    // Read-only permissions set any earlier could keep a later call from opening the target again.
    if (offset >= size) {
        completedTo.setPermissions(completedFrom.permissions());
        close();
    }
    return copied;
}

int64_t LocalTransfer::failShortPart(const QString& message)
{
    // A part cut short or deleted while its task was paused would go on at
    // the old offset, with a hole where the lost bytes were.
    Q_EMIT error(QFileDevice::WriteError, message);
    close();
    return -1;
}

int64_t LocalTransfer::download(const QString& source, const QString& target, int64_t offset, int64_t size)
{
    // An empty file has no chunk to copy: opening the target for writing is all it needs, and the
    // permissions follow in the same call. The 0 returned means done.
    if (size == 0) {
        if (!openLocalFile(target, offset, QIODevice::WriteOnly | QIODevice::Unbuffered))
            return -1;
        localFile_->setPermissions(QFileInfo(source).permissions());
        dropLocalFile();
        return 0;
    }
    // offset has to lie below size; otherwise the call ends before a file is opened, with -1 and
    // no error signal.
    if (offset >= size)
        return -1;
    if (!openLocalFile(target, offset, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return -1;
    if (!openFile(source, offset, size, 0, int(QIODevice::ReadOnly))) {
        // The target was opened just above, so giving up has to close it too.
        close();
        return -1;
    }
    QFile& local = *localFile_;
    QFile& own = *backEndFile_;
    if (offset > 0 && local.size() < offset)
        return failShortPart(tr("%1 is shorter than the part already downloaded.").arg(target));
    return copyChunk(own, local, offset, size, own, local);
}

// Mirrors download() with the roles swapped: the source is localFile_ and the target is
// backEndFile_, so the check for a short part looks at the latter.
int64_t LocalTransfer::upload(const QString& source, const QString& target, int64_t offset, int64_t size)
{
    if (size == 0) {
        if (!openFile(target, offset, 0, 0, int(QIODevice::WriteOnly)))
            return -1;
        backEndFile_->setPermissions(QFileInfo(source).permissions());
        closeFile();
        return 0;
    }
    if (offset >= size)
        return -1;
    if (!openLocalFile(source, offset, QIODevice::ReadOnly))
        return -1;
    if (!openFile(target, offset, size, 0, int(QIODevice::WriteOnly | QIODevice::Unbuffered))) {
        close();
        return -1;
    }
    QFile& local = *localFile_;
    QFile& own = *backEndFile_;
    // With offset 1000 and a target of 400 bytes, 600 bytes are missing and the copy is refused; a
    // target of 1000 or more goes on.
    if (offset > 0 && own.size() < offset)
        return failShortPart(tr("%1 is shorter than the part already uploaded.").arg(target));
    return copyChunk(local, own, offset, size, local, own);
}

void LocalTransfer::refresh()
{
    const QString folder = rootPath();
    if (folder.isEmpty())
        return;
    showListing(list(folder, hiddenItemsVisible_));
}

bool LocalTransfer::rename(const QString& oldPath, const QString& newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
        return false;
    // QDir::rename() uses absolute paths as they stand but would look for relative ones inside
    // oldPath, so both have to be absolute. It fails when the new name is taken.
    if (QDir(oldPath).rename(oldPath, newPath))
        return true;
    Q_EMIT error(QFileDevice::RenameError, QStringLiteral("Can not rename the file or directory %1.").arg(oldPath));
    return false;
}

bool LocalTransfer::rmdir(const QString& path)
{
    if (path.isEmpty())
        return false;
    QDir dir(path);
    // The folder is removed by name from its parent: for "/a/b" the name is "b" and cdUp() leads
    // to "/a". QDir::rmdir() removes only an empty folder.
    const QString name = dir.dirName();
    if (dir.cdUp() && dir.rmdir(name))
        return true;
    Q_EMIT error(QFileDevice::RemoveError, tr("Can not remove the directory %1.").arg(path));
    return false;
}

bool LocalTransfer::remove(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (file.remove())
        return true;
    if (file.error() != QFileDevice::NoError)
        Q_EMIT error(file.error(), file.errorString());
    return false;
}

bool LocalTransfer::cd(const QString& path)
{
    // Taken before the base class changes folders, since watchFolder() needs the one being left as
    // well as the new one.
    const QString old = rootPath();
    if (!SuperTransfer::cd(path))
        return false;
    if (!refreshTimer_) {
        refreshTimer_ = new QTimer(this);
        refreshTimer_->setSingleShot(true);
        connect(refreshTimer_, &QTimer::timeout, this, &LocalTransfer::refresh);
    }
    watchFolder(old, rootPath());
    return true;
}

// Ends the watch on one folder and starts it on the other; an empty path skips its half.
void LocalTransfer::watchFolder(const QString& oldFolder, const QString& newFolder)
{
    auto* app = qobject_cast<SuperApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // The watcher's table belongs to the GUI thread: changes go there.
    QPointer<LocalTransfer> self(this);
    // The signal is connected once, with the first folder watched; a second connection would
    // deliver each change twice. The flag is set before the call below has run, so another cd() in
    // the meantime does not connect again.
    const bool connectNow = !watcherConnected_ && !newFolder.isEmpty();
    watcherConnected_ = watcherConnected_ || connectNow;
    // Runs at once when called on the GUI thread and is queued from another, by which time this
    // object may be gone. Hence the QPointer and the copied paths; ending the watch needs no
    // object and happens either way.
    QMetaObject::invokeMethod(app, [self, oldFolder, newFolder, connectNow] {
        FileWatcher* watcher = applicationFileWatcher();
        if (!watcher)
            return;
        if (connectNow && self)
            QObject::connect(watcher, &FileWatcher::directoryChanged, self.data(),
                &LocalTransfer::onDirectoryChanged, Qt::QueuedConnection);
        if (!oldFolder.isEmpty())
            watcher->unwatchDirectory(oldFolder.trimmed());
        if (!newFolder.isEmpty())
            watcher->watchDirectory(newFolder.trimmed());
    });
}

void LocalTransfer::onDirectoryChanged(const QString& path)
{
    // The watcher is shared by the application, so notices for other folders are passed over;
    // comparing as QDir makes a final slash irrelevant. Each notice starts the second anew, so a
    // burst of changes leads to one listing, a second after the last of them.
    if (refreshTimer_ && QDir(rootPath()) == QDir(path))
        refreshTimer_->start(1000);
}
