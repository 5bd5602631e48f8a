// Looking paths up and listing folders on the server. Asked by a task's
// step (a download's or removal's walk), each answer is waited for no
// longer than a moment and the step is taken again: a listing goes on where
// it stood, and what the step was already answered is not asked again, so
// that a stopped server holds neither the terminals of its connection nor
// pause and cancel, and a slow one still gets each request once.
#include "transfer/SftpTransfer.h"

#include "transfer/LocalConfinement.h"
#include "transport/SftpHandle.h"
#include "transport/SshException.h"
#include "transport/SshSftpException.h"

#include <QDir>

namespace {

QString sftpJoin(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

void SftpTransfer::forgetStepAnswers()
{
    stepStats_.clear();
    stepCanonicals_.clear();
}

QString SftpTransfer::canonicalPath(const QString& path)
{
    late_ = false;
    if (!sftp_)
        return path;
    const int waitMs = pathWaitMs();
    if (waitMs >= 0) {
        const auto known = stepCanonicals_.constFind(path);
        if (known != stepCanonicals_.constEnd())
            return *known;
    }
    try {
        const QString canonical = asked([&] { return sftp_->sftpCanonicalizePath(path, waitMs); });
        if (late_)
            return path;
        const QString result = canonical.isEmpty() ? path : canonical;
        if (waitMs >= 0)
            stepCanonicals_.insert(path, result);
        return result;
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return path;
}

FileSystemItem SftpTransfer::plainStat(const QString& path)
{
    late_ = false;
    if (!sftp_)
        return FileSystemItem();
    const int waitMs = pathWaitMs();
    if (waitMs >= 0) {
        const auto known = stepStats_.constFind(path);
        if (known != stepStats_.constEnd())
            return *known;
    }
    try {
        sftp_attributes attributes = asked([&] { return sftp_->sftpLstat(path, waitMs); });
        if (!attributes)
            return FileSystemItem();
        const FileSystemItem item = itemFromAttributes(attributes, QString());
        sftp_attributes_free(attributes);
        if (waitMs >= 0)
            stepStats_.insert(path, item);
        return item;
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    return FileSystemItem();
}

FileSystemItem SftpTransfer::stat(const QString& path)
{
    FileSystemItem item = plainStat(path);
    if (late_ || !resolveLink(item, path))
        return FileSystemItem();
    return item;
}

bool SftpTransfer::resolveLink(FileSystemItem& item, const QString& fullPath)
{
    if (item.type() != FileSystemItem::FileLink || !item.linkTarget().isEmpty())
        return true;
    // A link that resolves to itself or nowhere (a loop) is a file link;
    // only a resolved, link-free path is asked about again, and not
    // followed further whatever the server says it is.
    const QString canonical = canonicalPath(fullPath);
    if (late_)
        return false;
    bool folder = false;
    if (canonical != fullPath) {
        folder = plainStat(canonical).type() == FileSystemItem::Directory;
        if (late_)
            return false;
    }
    item.setType(folder ? FileSystemItem::DirectoryLink : FileSystemItem::FileLink);
    item.setLinkTarget(canonical);
    return true;
}

FileSystemItem SftpTransfer::itemFromAttributes(sftp_attributes attributes, const QString& name)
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
    case SSH_FILEXFER_TYPE_SYMLINK: item.setType(FileSystemItem::FileLink); break;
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

QList<FileSystemItem> SftpTransfer::list(const QString& path, bool hidden)
{
    late_ = false;
    if (path.isEmpty() || !sftp_)
        return QList<FileSystemItem>();
    const int waitMs = pathWaitMs();
    std::unique_ptr<Listing> listing;
    if (waitMs >= 0 && stepListing_ && stepListing_->path == path && stepListing_->hidden == hidden)
        listing = std::move(stepListing_);
    dropListing(stepListing_);
    if (!listing) {
        listing = std::make_unique<Listing>();
        listing->path = path;
        listing->hidden = hidden;
    }
    bool whole = false;
    try {
        whole = advanceListing(*listing, waitMs);
    } catch (const Ssh::SftpException& failure) {
        reportSshError(failure);
    } catch (const Ssh::Exception& failure) {
        reportSshError(failure);
    }
    if (!whole && late_) {
        stepListing_ = std::move(listing);
        return QList<FileSystemItem>();
    }
    // What came before a failure is shown, as far as it goes.
    late_ = false;
    const QList<FileSystemItem> items = listing->items;
    tellRefused(path, listing->refused);
    dropListing(listing);
    return items;
}

bool SftpTransfer::advanceListing(Listing& listing, int waitMs)
{
    for (;;) {
        if (!listing.opened) {
            listing.dir = asked([&] { return sftp_->openSftpDir(listing.path, waitMs); });
            if (!listing.dir)
                return false;
            listing.opened = true;
        }
        if (listing.read || !sftp_->sftpDirReadLost(listing.dir))
            break;
        // The entries of the late read are gone: the listing begins again.
        const QString path = listing.path;
        const bool hidden = listing.hidden;
        sftp_->dropSftpDir(listing.dir);
        listing = Listing();
        listing.path = path;
        listing.hidden = hidden;
    }
    QByteArray whole;
    while (!listing.read) {
        sftp_attributes attributes = asked([&] { return sftp_->readSftpDir(listing.dir, &whole, waitMs); });
        if (!attributes) {
            if (late_)
                return false;
            listing.read = true;
            break;
        }
        // Every byte: the QByteArray form stops at a NUL.
        const QString name = QString::fromUtf8(whole.constData(), whole.size());
        const bool dots = name == QLatin1String(".") || name == QLatin1String("..");
        if (!dots && !LocalConfinement::isPlainName(name)) {
            listing.refused << QLatin1Char('"') + FileSystemItem::visibleText(name) + QLatin1Char('"');
        } else if (!dots && (listing.hidden || !name.startsWith(QLatin1Char('.')))) {
            const FileSystemItem item = itemFromAttributes(attributes, name);
            if (item.isValid())
                listing.items.append(item);
        }
        sftp_attributes_free(attributes);
    }
    if (listing.dir) {
        sftp_dir closing = listing.dir;
        listing.dir = nullptr;
        sftp_->closeSftpDir(closing, waitMs);
    }
    for (; listing.resolved < listing.items.size(); ++listing.resolved) {
        FileSystemItem& item = listing.items[listing.resolved];
        if (!resolveLink(item, sftpJoin(listing.path, item.name())))
            return false;
    }
    late_ = false;
    return true;
}

void SftpTransfer::dropListing(std::unique_ptr<Listing>& listing)
{
    if (listing && listing->dir && sftp_)
        sftp_->dropSftpDir(listing->dir);
    listing.reset();
}

void SftpTransfer::tellRefused(const QString& path, const QStringList& refused)
{
    // A name that is not one plain component would steer whatever acts on
    // the entry (a download, a rename, a removal) outside the listed folder.
    const QString folder = QDir::cleanPath(path);
    if (refused.isEmpty() || refusalsTold_.contains(folder))
        return;
    refusalsTold_.insert(folder);
    Q_EMIT error(kMessageBoxError,
        tr("Left out of the listing of %1, as their names are not plain file names: %2")
            .arg(FileSystemItem::visibleText(path), refused.join(QStringLiteral(", "))));
}
