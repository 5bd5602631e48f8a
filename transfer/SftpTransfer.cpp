/*
 * Carries out file operations over an SFTP session whose connection also serves terminals. Library
 * exceptions are turned into the error signal and a failure value, so callers of these operations
 * see no throw. Closing a file waits only briefly: a handle the server has not released is parked,
 * and a timer tries again. On shutdown the open file goes first, since that may park it, then the
 * parked files, and the session last.
 */
#include "transfer/SftpTransfer.h"

#include "session/SuperSession.h"
#include "terminal/emulator/SuperCommander.h"
#include "transfer/FileChunkWriter.h"
#include "transport/SshBridge.h"
#include "transport/SftpHandle.h"
#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshSftpException.h"

#include <QTimer>

#include <fcntl.h>

SftpTransfer::SftpTransfer(std::unique_ptr<SftpHandle> sftp, const SshHandle& ssh, SuperSession* session)
    : SuperTransfer(session)
    , sftp_(std::move(sftp))
    , ssh_(ssh)
{
    // The terminals on the same connection are served while this engine
    // waits for its server: a wait with a deadline ends when they want the
    // thread, one without gives them their turns.
    if (sftp_)
        sftp_->setOtherChannels([this] { return terminalsWantTurn(); }, [this] { serveTerminals(); });
    // The first folder is opened from the event loop, after the constructor has returned, so its
    // owner can connect to the signals first.
    QTimer::singleShot(0, this, [this] { cd(QString()); });
}

SftpTransfer::~SftpTransfer()
{
    closeFile();
    dropLocalFile();
    letParkedFilesGo();
    sftp_.reset();
}

// Typed input wins at once and leaves the byte count untouched, so output that came meanwhile is
// still noticed at the next look.
bool SftpTransfer::terminalsWantTurn()
{
    SuperSession* owner = session();
    if (!owner)
        return false;
    for (SuperCommander* commander : owner->commanders()) {
        if (commander->typedWaiting())
            return true;
    }
    auto* bridge = qobject_cast<SshBridge*>(owner->bridge());
    const int64_t held = bridge ? bridge->shellBytesHeld() : 0;
    // Only what came since the last look: bytes a terminal leaves unread
    // must not cut every wait short.
    const bool grew = held > shellBytesSeen_;
    shellBytesSeen_ = held;
    return grew;
}

void SftpTransfer::serveTerminals()
{
    SuperSession* owner = session();
    if (!owner)
        return;
    // A terminal may go while another is served; walk a copy.
    const QList<SuperCommander*> commanders = owner->commanders();
    for (SuperCommander* commander : commanders) {
        // The copied pointer may be stale, so it is only compared with the live list before it is
        // used.
        if (owner->commanders().contains(commander))
            commander->serveTurn();
    }
}

// A template because the two exception types are caught separately; both offer a code and a UTF-8
// message.
template <typename Exception>
void SftpTransfer::reportSshError(const Exception& failure)
{
    Q_EMIT error(failure.code(), QString::fromUtf8(failure.message()));
}

bool SftpTransfer::chmod(const QString& path, uint32_t mode)
{
    if (path.isEmpty() || !sftp_)
        return false;
    const FileSystemItem item = stat(path);
    // The low twelve bits are the permissions with setuid, setgid and sticky; the bits above, such
    // as the file type, are kept from the file. A file at 0100644 given mode 0600 is sent as
    // 0100600.
    const uint32_t high = item.isValid() && item.permissions() != -1 ? uint32_t(item.permissions()) & ~0xFFFu : ~0xFFFu;
    try {
        return sftp_->sftpChmod(path, (mode & 0xFFFu) | high);
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return false;
}

// Afterwards the null session makes the operations return their failure values, and the destructor
// can repeat these steps without a server.
void SftpTransfer::close()
{
    closeFile();
    dropLocalFile();
    letParkedFilesGo();
    sftp_.reset();
}

void SftpTransfer::letParkedFilesGo()
{
    // True means the list is empty. Otherwise the rest is dropped without waiting again, and a
    // timer still running stops at its next tick, when it finds nothing left.
    if (closeParkedFiles(kAnswerWaitMs) || !sftp_)
        return;
    // A server that still does not answer loses its handles with the session.
    for (const ParkedFile& parked : parkedFiles_)
        sftp_->dropSftpFile(parked.file);
    parkedFiles_.clear();
}

bool SftpTransfer::closeFile()
{
    // A walk's listing, paused, cancelled or put behind another task, is
    // listed again when its walk goes on.
    dropListing(stepListing_);
    bool ok = true;
    if (sftpFile_ && sftp_) {
        // Pause and cancel act now: a file whose answers are still due, or
        // whose close the server has not answered yet, is closed later.
        bool closed = false;
        // There are three outcomes: closed in time; not yet, which parks the handle and still
        // returns true; or an exception, which is reported and returns false without parking.
        try {
            closed = sftp_->settleReadAhead(0) && sftp_->closeSftpFile(sftpFile_, kAnswerWaitMs);
        } catch (const Ssh::SftpException& failure) {
            reportSshError(failure);
            ok = false;
        } catch (const Ssh::Exception& failure) {
            reportSshError(failure);
            ok = false;
        }
        // A failed close may mean that written data is missing, so the path is noted before it is
        // cleared below.
        if (!ok && openForWriting_)
            lostUpload_ = openPath_;
        if (ok && !closed)
            parkFile(ParkedFile{sftpFile_, openPath_, openForWriting_});
    }
    // This runs even when no file was open, so the next one always starts from the default block
    // size and read mode.
    sftpFile_ = nullptr;
    lateUpload_ = LateUpload();
    partUnchecked_ = false;
    setBlockSize(kDefaultBlockSize);
    readMode_ = 0;
    pipelinedSpeed_ = 0;
    singleTried_ = false;
    openPath_.clear();
    return ok;
}

void SftpTransfer::parkFile(const ParkedFile& file)
{
    parkedFiles_.push_back(file);
    // The timer is made at the first need and reused. Starting it while it runs begins its
    // interval again.
    if (!parkedTimer_) {
        parkedTimer_ = new QTimer(this);
        parkedTimer_->setInterval(kAnswerWaitMs);
        connect(parkedTimer_, &QTimer::timeout, this, [this] { closeParkedFiles(0); });
    }
    parkedTimer_->start();
}

// Closes in the order of parking and stops at the first file the server has not answered for,
// which stays at the front for the next try. A file whose close throws is removed all the same, so
// it cannot block those behind it. Without a session the list is simply emptied. The timer passes
// 0 so as not to hold up the thread.
bool SftpTransfer::closeParkedFiles(int waitMs)
{
    while (!parkedFiles_.empty()) {
        const ParkedFile parked = parkedFiles_.front();
        bool failed = false;
        try {
            if (sftp_ && (!sftp_->settleReadAhead(waitMs) || !sftp_->closeSftpFile(parked.file, waitMs)))
                return false;
        } catch (const Ssh::SftpException& failure) {
            reportSshError(failure);
            failed = true;
        } catch (const Ssh::Exception& failure) {
            reportSshError(failure);
            failed = true;
        }
        // Some of what was sent may be missing: the upload cannot go on
        // from where it stood.
        if (failed && parked.writing)
            lostUpload_ = parked.path;
        parkedFiles_.erase(parkedFiles_.begin());
    }
    if (parkedTimer_)
        parkedTimer_->stop();
    return true;
}

void SftpTransfer::setHighSpeedMode(bool on)
{
    // Only the limits change here; the current block size stays until it is set elsewhere.
    maxBlockSize_ = on ? 409600000 : kDefaultBlockSize;
    bufferLimit_ = on ? 4096000 : kDefaultBlockSize;
}

bool SftpTransfer::exists(const QString& path, bool quiet)
{
    if (!sftp_)
        return false;
    try {
        // The link itself is looked at, not its target, so a dangling link exists. The attributes
        // belong to this call and must be freed.
        sftp_attributes attributes = sftp_->sftpLstat(path);
        if (!attributes)
            return false;
        sftp_attributes_free(attributes);
        return true;
    } catch (const Ssh::SftpException& failure) {
        if (!quiet)
            reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        if (!quiet)
            reportSshError(failure);
    }
    return false;
}

int64_t SftpTransfer::size(const QString& path)
{
    const FileSystemItem item = stat(path);
    // A size of -1 means unknown, which keeps it apart from an empty file's 0.
    return item.isValid() ? item.size() : -1;
}

QString SftpTransfer::homePath()
{
    const QByteArray user = ssh_.getSshOption(SSH_OPTIONS_USER);
    if (user.isEmpty())
        return QStringLiteral("/");
    const QString name = QString::fromUtf8(user);
    // The home folder is found by trying the usual places: for "root" these are /root, /home/root
    // and /Users/root, in that order. The probes are quiet, so a missing candidate raises no
    // error.
    QStringList candidates;
    if (name == QLatin1String("root"))
        candidates << QStringLiteral("/root");
    candidates << QStringLiteral("/home/%1").arg(name) << QStringLiteral("/Users/%1").arg(name);
    for (const QString& candidate : candidates) {
        if (exists(candidate, true))
            return candidate;
    }
    return QStringLiteral("/");
}

QString SftpTransfer::hostName() { return QString::fromUtf8(ssh_.getSshOption(SSH_OPTIONS_HOST)); }

QString SftpTransfer::mkdir(const QString& path, uint32_t mode)
{
    if (!sftp_)
        return QString();
    try {
        // An existing folder is as good as a new one.
        asked([&] { return sftp_->sftpMkdir(path, mode, pathWaitMs()); });
        // The call's own result is ignored, so a refusal that does not throw still gives the path;
        // only a late answer gives an empty string.
        return late_ ? QString() : path;
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return QString();
}

QString SftpTransfer::makeFile(const QString& path, uint32_t mode)
{
    if (!sftp_)
        return QString();
    try {
        // O_EXCL makes the open fail if the name is taken, so an existing file is neither emptied
        // nor reported as new.
        sftp_file file = sftp_->openSftpFile(path, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (!file)
            return QString();
        sftp_->closeSftpFile(file);
        return path;
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return QString();
}

QString SftpTransfer::readLink(const QString& path)
{
    if (!sftp_)
        return QString();
    try {
        return asked([&] { return sftp_->sftpReadlink(path, pathWaitMs()); });
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return QString();
}

QString SftpTransfer::makeLink(const QString& linkPath, const QString& target)
{
    if (!sftp_)
        return QString();
    try {
        if (asked([&] { return sftp_->sftpSymlink(linkPath, target, pathWaitMs()); }))
            return linkPath;
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return QString();
}

bool SftpTransfer::rename(const QString& oldPath, const QString& newPath)
{
    // Renaming to the same path counts as a failure and is never sent to the server.
    if (oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath || !sftp_)
        return false;
    try {
        return sftp_->sftpRename(oldPath, newPath);
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return false;
}

bool SftpTransfer::rmdir(const QString& path)
{
    if (path.isEmpty() || !sftp_)
        return false;
    try {
        // This removes a single empty folder; the contents of a tree must be removed first.
        return asked([&] { return sftp_->sftpRmdir(path, pathWaitMs()); });
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return false;
}

bool SftpTransfer::remove(const QString& path)
{
    if (path.isEmpty() || !sftp_)
        return false;
    try {
        return asked([&] { return sftp_->sftpUnlink(path, pathWaitMs()); });
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return false;
}

void SftpTransfer::refresh()
{
    // There is no folder to list until one has been entered, so an early refresh does nothing.
    const QString folder = rootPath();
    if (folder.isEmpty())
        return;
    showListing(list(folder, hiddenItemsVisible_));
}
