#include "transfer/SftpTransfer.h"

#include "session/SuperSession.h"
#include "terminal/emulator/SuperCommander.h"
#include "transfer/FileChunkWriter.h"
#include "transfer/LocalConfinement.h"
#include "transport/SshBridge.h"
#include "transport/SftpHandle.h"
#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshSftpException.h"

#include <QDir>
#include <QTimer>

#include <fcntl.h>

namespace {

QString sftpJoin(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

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
    QTimer::singleShot(0, this, [this] { cd(QString()); });
}

SftpTransfer::~SftpTransfer()
{
    closeFile();
    dropLocalFile();
    letParkedFilesGo();
    sftp_.reset();
}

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
        if (owner->commanders().contains(commander))
            commander->serveTurn();
    }
}

bool SftpTransfer::answerLate() const { return sftp_ && sftp_->answerLate(); }

template <typename Exception>
void SftpTransfer::reportSshError(const Exception& failure)
{
    Q_EMIT error(failure.code(), QString::fromUtf8(failure.message()));
}

QString SftpTransfer::canonicalPath(const QString& path)
{
    if (!sftp_)
        return path;
    try {
        const QString canonical = sftp_->sftpCanonicalizePath(path);
        return canonical.isEmpty() ? path : canonical;
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return path;
}

bool SftpTransfer::chmod(const QString& path, uint32_t mode)
{
    if (path.isEmpty() || !sftp_)
        return false;
    const FileSystemItem item = stat(path);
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

void SftpTransfer::close()
{
    closeFile();
    dropLocalFile();
    letParkedFilesGo();
    sftp_.reset();
}

void SftpTransfer::letParkedFilesGo()
{
    if (closeParkedFiles(kAnswerWaitMs) || !sftp_)
        return;
    // A server that still does not answer loses its handles with the session.
    for (const ParkedFile& parked : parkedFiles_)
        sftp_->dropSftpFile(parked.file);
    parkedFiles_.clear();
}

bool SftpTransfer::closeFile()
{
    bool ok = true;
    if (sftpFile_ && sftp_) {
        // Pause and cancel act now: a file whose answers are still due, or
        // whose close the server has not answered yet, is closed later.
        bool closed = false;
        try {
            closed = sftp_->settleReadAhead(0) && sftp_->closeSftpFile(sftpFile_, kAnswerWaitMs);
        } catch (const Ssh::SftpException& failure) {
            reportSshError(failure);
            ok = false;
        } catch (const Ssh::Exception& failure) {
            reportSshError(failure);
            ok = false;
        }
        if (!ok && openForWriting_)
            lostUpload_ = openPath_;
        if (ok && !closed)
            parkFile(ParkedFile{sftpFile_, openPath_, openForWriting_});
    }
    sftpFile_ = nullptr;
    lateUpload_ = LateUpload();
    partUnchecked_ = false;
    setBlockSize(kDefaultBlockSize);
    readMode_ = 0;
    pipelinedSpeed_ = 0;
    openPath_.clear();
    return ok;
}

void SftpTransfer::parkFile(const ParkedFile& file)
{
    parkedFiles_.push_back(file);
    if (!parkedTimer_) {
        parkedTimer_ = new QTimer(this);
        parkedTimer_->setInterval(kAnswerWaitMs);
        connect(parkedTimer_, &QTimer::timeout, this, [this] { closeParkedFiles(0); });
    }
    parkedTimer_->start();
}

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
    maxBlockSize_ = on ? 409600000 : kDefaultBlockSize;
    bufferLimit_ = on ? 4096000 : kDefaultBlockSize;
}

bool SftpTransfer::exists(const QString& path, bool quiet)
{
    if (!sftp_)
        return false;
    try {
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
    return item.isValid() ? item.size() : -1;
}

FileSystemItem SftpTransfer::stat(const QString& path)
{
    if (!sftp_)
        return FileSystemItem();
    try {
        sftp_attributes attributes = sftp_->sftpLstat(path);
        if (!attributes)
            return FileSystemItem();
        FileSystemItem item = itemFromAttributes(attributes, path, QString());
        sftp_attributes_free(attributes);
        return item;
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return FileSystemItem();
}

FileSystemItem SftpTransfer::itemFromAttributes(sftp_attributes attributes, const QString& fullPath, const QString& name)
{
    FileSystemItem item;
    item.setName(name);
    item.setLocation(rootPath());
    item.setOwner(attributes->owner ? QString::fromUtf8(attributes->owner) : QString());
    item.setGroup(attributes->group ? QString::fromUtf8(attributes->group) : QString());
    switch (attributes->type) {
    case SSH_FILEXFER_TYPE_REGULAR: item.setType(FileSystemItem::File); break;
    case SSH_FILEXFER_TYPE_DIRECTORY: item.setType(FileSystemItem::Directory); break;
    case SSH_FILEXFER_TYPE_SPECIAL: item.setType(FileSystemItem::Special); break;
    case SSH_FILEXFER_TYPE_SYMLINK: {
        // A link that resolves to itself or nowhere (a loop) is a file link;
        // only a resolved, link-free path is asked about again.
        const QString canonical = canonicalPath(fullPath);
        const bool resolved = canonical != fullPath;
        const bool folder = resolved && stat(canonical).type() == FileSystemItem::Directory;
        item.setType(folder ? FileSystemItem::DirectoryLink : FileSystemItem::FileLink);
        item.setLinkTarget(canonical);
        break;
    }
    default: item.setType(FileSystemItem::NoType); break;
    }
    if (attributes->type != SSH_FILEXFER_TYPE_DIRECTORY && (attributes->flags & SSH_FILEXFER_ATTR_SIZE))
        item.setSize(int64_t(attributes->size));
    if (attributes->flags & SSH_FILEXFER_ATTR_PERMISSIONS)
        item.setPermissions(int32_t(attributes->permissions));
    if (attributes->flags & 0x20)
        item.setModifiedTime(int64_t(attributes->mtime64) * 1000);
    else if (attributes->flags & SSH_FILEXFER_ATTR_ACMODTIME)
        item.setModifiedTime(int64_t(uint32_t(attributes->mtime)) * 1000);
    if (attributes->flags & SSH_FILEXFER_ATTR_UIDGID) {
        item.setGroupId(int32_t(attributes->gid));
        item.setOwnerId(int32_t(attributes->uid));
    }
    return item;
}

QString SftpTransfer::homePath()
{
    const QByteArray user = ssh_.getSshOption(SSH_OPTIONS_USER);
    if (user.isEmpty())
        return QStringLiteral("/");
    const QString name = QString::fromUtf8(user);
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

QList<FileSystemItem> SftpTransfer::list(const QString& path, bool hidden)
{
    QList<FileSystemItem> items;
    if (path.isEmpty() || !sftp_)
        return items;
    QStringList refused;
    sftp_dir dir = nullptr;
    try {
        dir = sftp_->openSftpDir(path);
        if (!dir)
            return items;
        QByteArray whole;
        while (sftp_attributes attributes = sftp_->readSftpDir(dir, &whole)) {
            // Every byte: the QByteArray form stops at a NUL.
            const QString name = QString::fromUtf8(whole.constData(), whole.size());
            const bool dots = name == QLatin1String(".") || name == QLatin1String("..");
            if (!dots && !LocalConfinement::isPlainName(name)) {
                refused << QLatin1Char('"') + FileSystemItem::visibleText(name) + QLatin1Char('"');
            } else if (!dots && (hidden || !name.startsWith(QLatin1Char('.')))) {
                const FileSystemItem item = itemFromAttributes(attributes, sftpJoin(path, name), name);
                if (item.isValid())
                    items.append(item);
            }
            sftp_attributes_free(attributes);
        }
        sftp_dir closing = dir;
        dir = nullptr;
        sftp_->closeSftpDir(closing);
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    if (dir)
        sftp_->dropSftpDir(dir);
    // A name that is not one plain component would steer whatever acts on
    // the entry (a download, a rename, a removal) outside the listed folder.
    const QString folder = QDir::cleanPath(path);
    if (!refused.isEmpty() && !refusalsTold_.contains(folder)) {
        refusalsTold_.insert(folder);
        Q_EMIT error(kMessageBoxError,
            tr("Left out of the listing of %1, as their names are not plain file names: %2")
                .arg(FileSystemItem::visibleText(path), refused.join(QStringLiteral(", "))));
    }
    return items;
}

QString SftpTransfer::mkdir(const QString& path, uint32_t mode)
{
    if (!sftp_)
        return QString();
    try {
        // An existing folder is as good as a new one.
        sftp_->sftpMkdir(path, mode, pathWaitMs());
        return sftp_->answerLate() ? QString() : path;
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
        return sftp_->sftpReadlink(path, pathWaitMs());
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
        if (sftp_->sftpSymlink(linkPath, target, pathWaitMs()))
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
        return sftp_->sftpRmdir(path, pathWaitMs());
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
        return sftp_->sftpUnlink(path, pathWaitMs());
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return false;
}

void SftpTransfer::refresh()
{
    const QString folder = rootPath();
    if (folder.isEmpty())
        return;
    showListing(list(folder, hiddenItemsVisible_));
}
