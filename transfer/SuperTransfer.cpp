/*
 * Turns queued requests into work on one file system: moving between folders, changing entries and
 * starting transfers. Requests arrive as a signal, are run one by one by a dispatcher on the
 * engine's thread, and reach the back end through virtual calls; a change that succeeded schedules
 * a new listing. Opening a remote file copies it into a private temporary folder as a task and
 * remembers which remote folder it came from. The current folder and that record are shared with
 * other threads under one lock, while the temporary root is shared by all engines under its own
 * mutex.
 */
#include "transfer/SuperTransfer.h"

#include "app/CGlobalConfig.h"
#include "session/SuperSession.h"
#include "transfer/LocalConfinement.h"
#include "transfer/RemoteFileSystemModel.h"
#include "transfer/TreeListItem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// One root for the whole process; the mutex covers both the folder and the source that can supply
// it.
struct TransferTempRoot {
    QMutex mutex;
    QString folder;
    std::function<QString()> source;
};

TransferTempRoot& transferTempRoot()
{
    static TransferTempRoot root;
    return root;
}

// Queued signals copy their arguments by registered type, so this runs during static
// initialisation, before an engine can emit one.
const int transferMetaTypes = [] {
    qRegisterMetaType<QVariantMap>("QVariantMap");
    return qRegisterMetaType<Tovik::SessionState>("Tovik::SessionState");
}();

} // namespace

SuperTransfer::SuperTransfer(SuperSession* session)
    : QObject(session)
    , session_(session)
    , model_(std::make_shared<RemoteFileSystemModel>())
{
    (void)transferMetaTypes;
    hiddenItemsVisible_ = CGlobalConfig::setting("filer.hiddenItemsVisible").toBool();
    // Queued even for a sender on the engine's own thread: a request runs from the event loop,
    // never inside the call that posted it.
    connect(this, &SuperTransfer::asyncMessage, this, &SuperTransfer::onAsyncMessage, Qt::QueuedConnection);
    // An error emitted on the engine's thread reaches this at once, so the reason is stored before
    // the emitting step goes on.
    connect(this, &SuperTransfer::error, this, [this](int, const QString& info) { stepFailure_ = info; });
    connect(model_.get(), &QAbstractItemModel::modelAboutToBeReset, this, &SuperTransfer::modelAboutToBeReset,
        Qt::QueuedConnection);
    connect(model_.get(), &QAbstractItemModel::modelReset, this, &SuperTransfer::modelReset, Qt::QueuedConnection);
}

// Defined here, where QFile is a complete type, as the unique_ptr member needs for its deletion.
SuperTransfer::~SuperTransfer() = default;

void SuperTransfer::setTempRoot(const QString& folder)
{
    QMutexLocker locker(&transferTempRoot().mutex);
    transferTempRoot().folder = folder;
}

void SuperTransfer::setTempRootSource(std::function<QString()> source)
{
    QMutexLocker locker(&transferTempRoot().mutex);
    transferTempRoot().source = std::move(source);
}

// The source is called with the mutex held, so it must not call back into tempRoot or the setters.
// An empty answer is not kept: the next call asks again.
QString SuperTransfer::tempRoot()
{
    QMutexLocker locker(&transferTempRoot().mutex);
    TransferTempRoot& root = transferTempRoot();
    if (root.folder.isEmpty() && root.source)
        root.folder = root.source();
    return root.folder;
}

// A path ending in a slash gives an empty name: "/a/b" yields "b", "/a/b/" yields "".
QString SuperTransfer::fileNameOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString SuperTransfer::rootPath() const
{
    SpinLockGuard guard(lock_);
    return rootPath_;
}

void SuperTransfer::postRequest(int code, const QVariant& first, const QVariant& second)
{
    Q_EMIT asyncMessage(code, first, second);
}

std::shared_ptr<RemoteFileSystemModel> SuperTransfer::model() const
{
    SpinLockGuard guard(lock_);
    return model_;
}

void SuperTransfer::requestStat(const QString& path, QObject* receiver,
    std::function<void(const FileSystemItem&)> answer)
{
    const QPointer<QObject> target(receiver);
    // Posted with the engine as context, so the call is dropped, and no answer comes, if the
    // engine is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, path, target, answer] {
            const FileSystemItem item = stat(path);
            // Looked at on the main thread, where the receiver may go.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target, answer, item] {
                    if (target)
                        answer(item);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Keys are cleaned on insertion and on lookup alike, so doubled slashes or "." parts in the path
// given still find the copy.
QString SuperTransfer::remoteFolderOfCopy(const QString& localCopy) const
{
    SpinLockGuard guard(lock_);
    return copyFolders_.value(QDir::cleanPath(localCopy));
}

void SuperTransfer::close()
{
    closeFile();
    dropLocalFile();
}

// Settling comes first, while the file still exists: a back end may have writes to it under way on
// another thread.
void SuperTransfer::dropLocalFile()
{
    if (localFile_)
        settleLocalFile();
    localFile_.reset();
    localPath_.clear();
}

// The listing waits for the next turn of the event loop, after the current handler has returned.
void SuperTransfer::scheduleRefresh() { QTimer::singleShot(0, this, &SuperTransfer::refresh); }

void SuperTransfer::showListing(const QList<FileSystemItem>& items)
{
    QList<TreeListItem*> rows;
    rows.reserve(items.size());
    for (const FileSystemItem& item : items)
        rows.append(RemoteFileSystemModel::makeRow(item));
    model()->rootItem()->setChildren(rows);
}

// Reuses the open file when the path is the same, without looking at offset or mode: successive
// chunks continue where the last one ended. To reopen the same path at another position or in
// another mode, call dropLocalFile first.
bool SuperTransfer::openLocalFile(const QString& path, int64_t offset, QIODevice::OpenMode mode)
{
    const QString wanted = QDir::fromNativeSeparators(path);
    if (localFile_ && localPath_ == wanted)
        return true;
    if (localFile_)
        settleLocalFile();
    localFile_ = std::make_unique<QFile>(wanted);
    localPath_ = wanted;
    bool ok = false;
    if (mode & QIODevice::WriteOnly) {
        const int fd = LocalConfinement::openForWriting(wanted, offset, localCreateMode_);
        // With AutoCloseHandle the QFile owns the descriptor once opened and closes it with
        // itself.
        ok = fd >= 0 && localFile_->open(fd, mode, QFileDevice::AutoCloseHandle);
        if (fd < 0) {
            // Saved before anything else runs, since building the text or a connected slot may
            // overwrite errno.
            const int failure = errno;
            Q_EMIT error(QFileDevice::OpenError, QString::fromLocal8Bit(strerror(failure)) + QStringLiteral(": ") + wanted);
            localPath_.clear();
            return false;
        }
    } else {
        ok = localFile_->open(mode) && (offset <= 0 || localFile_->seek(offset));
    }
    if (!ok) {
        Q_EMIT error(localFile_->error(), localFile_->errorString());
        // Forgetting the path makes the next call try again; otherwise the failed QFile would pass
        // for an open one.
        localPath_.clear();
    }
    return ok;
}

// An empty path means the home folder, which is taken without an existence check. False means
// nothing changed: either the path equals the current folder or it does not exist.
bool SuperTransfer::cd(const QString& path)
{
    QString p = path.trimmed();
    const bool home = p.isEmpty();
    if (home)
        p = homePath();
    if (p == rootPath())
        return false;
    if (!home && !exists(p, false)) {
        Q_EMIT error(kMessageBoxError, tr("Failed to open directory: %1").arg(p));
        return false;
    }
    // The stored folder ends in exactly one slash, so "/a//b" becomes "/a/b/". Callers rely on
    // this when they append a name directly to rootPath().
    QString next = p;
    if (!next.endsWith(QLatin1Char('/')))
        next += QLatin1Char('/');
    static const QRegularExpression slashes(QStringLiteral("/+"));
    next.replace(slashes, QStringLiteral("/"));
    {
        // Held for the assignment only: slots of rootPathChanged and refresh may call rootPath(),
        // which takes the same lock.
        SpinLockGuard guard(lock_);
        rootPath_ = next;
    }
    Q_EMIT rootPathChanged(next);
    refresh();
    return true;
}

void SuperTransfer::goUp()
{
    QString q = rootPath();
    if (q.size() > 1 && q.endsWith(QLatin1Char('/')))
        q.chop(1);
    const int i = q.lastIndexOf(QLatin1Char('/'));
    if (i < 0)
        return;
    // From "/a/b/" this goes to "/a", and from "/a/" to "/". The minimum of one character matters
    // there: an empty path would make cd go home instead. At "/" the result equals the current
    // folder and cd does nothing.
    cd(q.left(qMax(i, 1)));
}

// Runs one posted request; the meaning of the two variants depends on the code. Operations that
// change entries refresh the listing only when they report success, and unknown codes are ignored.
void SuperTransfer::onAsyncMessage(int transferMessage, const QVariant& wParam, const QVariant& lParam)
{
    switch (transferMessage) {
    case CancelMessage:
        cancelTask(wParam.toString());
        break;
    case EnterMessage:
        cd(rootPath() + wParam.toString());
        break;
    case GotoMessage:
    case CdMessage:
        cd(wParam.toString());
        break;
    case UpMessage:
        goUp();
        break;
    case ChmodMessage:
        if (chmod(wParam.toString(), lParam.toUInt()))
            scheduleRefresh();
        break;
    case DownloadMessage:
        requestDownload(wParam.toStringList(), lParam.toString());
        break;
    case HighSpeedMessage:
        setHighSpeedMode(wParam.toBool());
        break;
    case ListMessage:
        list(wParam.toString(), hiddenItemsVisible_);
        break;
    case MkdirMessage: {
        // Path, mode and whether to enter the new folder; a shorter list is dropped. Entering
        // lists the folder anyway, so only the other branch schedules a refresh.
        const QVariantList args = wParam.toList();
        if (args.size() < 3)
            break;
        const QString made = mkdir(args.at(0).toString(), args.at(1).toUInt());
        if (made.isEmpty())
            break;
        if (args.at(2).toBool())
            cd(made);
        else
            scheduleRefresh();
        break;
    }
    case MakeFileMessage: {
        const QVariantList args = wParam.toList();
        if (args.size() < 3)
            break;
        const QString made = makeFile(args.at(0).toString(), args.at(1).toUInt());
        if (made.isEmpty())
            break;
        scheduleRefresh();
        if (args.at(2).toBool())
            open(made, false);
        break;
    }
    case MakeLinkMessage:
        if (!makeLink(wParam.toString(), lParam.toString()).isEmpty())
            scheduleRefresh();
        break;
    case OpenMessage:
        open(rootPath() + wParam.toString(), lParam.toBool());
        break;
    case PauseMessage:
        pauseTask(wParam.toString());
        break;
    case RefreshMessage:
        refresh();
        break;
    case RemoveMessage:
        requestRemove(wParam.toStringList());
        break;
    case RenameMessage:
        if (rename(wParam.toString(), lParam.toString()))
            scheduleRefresh();
        break;
    case ResumeMessage:
        resumeTask(wParam.toString());
        break;
    case HiddenItemsMessage:
        if (wParam.toBool() != hiddenItemsVisible_) {
            // The flag may be set after this line because the refresh runs in a later turn and
            // then sees the new value.
            scheduleRefresh();
            hiddenItemsVisible_ = wParam.toBool();
        }
        break;
    case UploadMessage:
        requestUploadTask(wParam.toStringList(), lParam.toString());
        break;
    default:
        break;
    }
}

// Enters a directory, or queues a copy of a file into a fresh temporary folder. The path is made
// canonical first, so type, size and name all describe the same entry.
void SuperTransfer::open(const QString& path, bool useDefaultEditor)
{
    const QString p = canonicalPath(path);
    const FileSystemItem entry = stat(p);
    if (!entry.isValid())
        return;
    if (entry.type() == FileSystemItem::Directory) {
        cd(p);
        return;
    }
    const int64_t bytes = size(p);
    if (bytes < 0)
        return;
    const QString name = fileNameOf(p);
    const QString dir = tempDirectory();
    const QString local = dir + name;
    const QString root = LocalConfinement::canonicalFolder(tempRoot());
    // The order counts: an empty folder (no temporary root) or a name that is not a plain one
    // stops before anything is created, and the containment check runs once the folder exists.
    if (dir.isEmpty() || !LocalConfinement::isPlainName(name) || !QDir().mkpath(dir)
        || !LocalConfinement::staysInside(root, local)) {
        Q_EMIT error(kMessageBoxError, tr("Failed to create temporary file:\n%1").arg(local));
        return;
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto task = std::make_unique<TransferTask>(OpenTask);
    task->useDefaultEditor = useDefaultEditor;
    task->targetDirectory = dir;
    task->confinement = root;
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    // Keeps the trailing slash: "/etc/hosts" gives "/etc/".
    task->remoteDirectory = slash < 0 ? rootPath() : p.left(slash + 1);
    // Copies for editing are the user's alone, whatever the remote mode.
    task->addItem(FileSystemItem::File, p, local, bytes, 0600);
    {
        // Recorded before the task is queued, so the copy's origin can be looked up as soon as the
        // task runs, and before the task is moved away.
        SpinLockGuard guard(lock_);
        copyFolders_.insert(QDir::cleanPath(local), task->remoteDirectory);
    }
    enqueueTask(std::move(task));
}

// Builds root/stamp/host/folder/ without creating it, or returns an empty string when there is no
// root. The millisecond stamp keeps copies of the same file opened at different moments apart.
QString SuperTransfer::tempDirectory()
{
    const QString root = tempRoot();
    if (root.isEmpty())
        return QString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz"));
    // Host and folder come from the peer: one plain component and a folder
    // that can never climb out of the stamp's folder.
    QString host = hostName();
    host.replace(QLatin1Char('/'), QLatin1Char('_')).remove(QChar(0));
    if (!LocalConfinement::isPlainName(host))
        host = QStringLiteral("_");
    const QString folder = LocalConfinement::confinedRelativePath(rootPath());
    // All three parts go into one arg call, which substitutes them in a single pass, so a "%1"
    // inside a host or folder name stays literal.
    QString rel = QStringLiteral("%1/%2/%3/").arg(stamp, host, folder);
    rel.replace(QStringLiteral("//"), QStringLiteral("/"));
    static const QRegularExpression reserved(QStringLiteral("[:\"*?<>|]+"));
    // A run of reserved characters becomes one underscore, "a:?b" giving "a_b". Only the relative
    // part is treated, so a drive colon in the root survives.
    rel.replace(reserved, QStringLiteral("_"));
    return (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')) + rel;
}
