#include "text/storage/FileRewriter.h"

#include "text/storage/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxLinkHops = 40;
constexpr int64_t kHeadPiece = 1 << 20;

void (*stepHook)(FileRewriter::Step) = nullptr;

void step(FileRewriter::Step at)
{
    if (stepHook)
        stepHook(at);
}

// The names of a file's extended attributes, through a lister of the
// listxattr kind; false when they cannot be listed. A file system without
// them has none.
bool attributeNames(const std::function<ssize_t(char*, size_t)>& list, std::vector<QByteArray>* names)
{
    names->clear();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
        const ssize_t got = size > 0 ? list(buffer.data(), static_cast<size_t>(size)) : 0;
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return false;
        for (ssize_t at = 0; at < got;) {
            const QByteArray name(buffer.data() + at);
            if (!name.isEmpty())
                names->push_back(name);
            at += name.size() + 1;
        }
        return true;
    }
    return false;
}

QByteArray randomName(const QByteArray& name, const char* suffix)
{
    return "." + name.left(NAME_MAX - 32) + "." + QByteArray::number(QRandomGenerator::global()->generate(), 36) +
           suffix;
}

} // namespace

FileRewriter::~FileRewriter()
{
    discard();
}

void FileRewriter::setError(Stage stage, const char* what, int error)
{
    failed_ = true;
    stage_ = stage;
    errorNumber_ = error;
    error_ = QString::fromLatin1(what);
    if (error)
        error_ += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

void FileRewriter::fail(const QString& reason)
{
    failed_ = true;
    stage_ = Stage::Write;
    errorNumber_ = 0;
    error_ = reason;
}

bool FileRewriter::begin(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int slash = encoded.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : encoded.left(slash);
    const int at = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
        discard();
        setError(Stage::Reach, "cannot reach the folder", errno);
        return false;
    }
    const bool begun = beginAt(at, encoded.mid(slash + 1));
    ::close(at);
    return begun;
}

bool FileRewriter::beginAt(int at, const QByteArray& name)
{
    discard();
    failed_ = false;
    stage_ = Stage::None;
    errorNumber_ = 0;
    error_.clear();
    way_ = Way::Rename;
    original_ = TextFile::Identity();
    name_ = name;
    folder_ = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0 || name_.isEmpty()) {
        setError(Stage::Reach, "cannot reach the file", folder_ < 0 ? errno : EINVAL);
        closeAll();
        return false;
    }
    if (!followLinks()) {
        closeAll();
        return false;
    }
    struct stat info = {};
    const bool exists = ::fstatat(folder_, name_.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        setError(Stage::Reach, "cannot reach the file", errno);
        closeAll();
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        setError(Stage::NotRegular, "not a regular file", 0);
        closeAll();
        return false;
    }
    record_ = SaveJournal::Record();
    record_.target = pathOf(folder_, name_);
    if (exists) {
        record_.device = static_cast<uint64_t>(info.st_dev);
        record_.inode = static_cast<uint64_t>(info.st_ino);
    }
    copyFolder_ = ::fcntl(folder_, F_DUPFD_CLOEXEC, 0);
    // A new file gets the usual permissions; a file that replaces another
    // stays private until it has the other's.
    const mode_t mode = exists ? 0600 : 0666;
    fd_ = copyFolder_ < 0 ? -1 : createCopy(".tmp", mode, &tempName_);
    const int refused = errno;
    bool copiesElsewhere = false;
    if (fd_ < 0 && exists && (refused == EACCES || refused == EPERM) &&
        ::faccessat(folder_, name_.constData(), W_OK, AT_EACCESS) == 0) {
        // The folder takes no new file but the file may be written: it is
        // written in place, its copies kept in the profile or, where that
        // takes none either, in the temporary folder.
        for (const QString& place : {SaveJournal::folder(), QDir::tempPath()}) {
            if (fd_ >= 0)
                break;
            if (copyFolder_ >= 0)
                ::close(copyFolder_);
            const QByteArray folder = QFile::encodeName(place);
            copyFolder_ = folder.isEmpty() ? -1 : ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            fd_ = copyFolder_ < 0 ? -1 : createCopy(".tmp", mode, &tempName_);
        }
        copiesElsewhere = fd_ >= 0;
    }
    if (fd_ < 0) {
        setError(Stage::Create, "cannot create the new file", copiesElsewhere ? errno : refused);
        tempName_.clear();
        journal_.remove();
        closeAll();
        return false;
    }
    struct stat made = {};
    ::fstat(fd_, &made);
    device_ = made.st_dev;
    resultInode_ = made.st_ino;
    if (!exists)
        return true;
    original_ = TextFile::identityOf(info);
    if (!copiesElsewhere && carriesOver(info))
        return true;
    way_ = Way::InPlace;
    device_ = info.st_dev;
    resultInode_ = info.st_ino;
    // Written over in place, the file is whole only at the start and at the
    // end: a save cut short in between is found afterwards only by its
    // record, so without one the file is not touched.
    if (!journal_.isOpen()) {
        setError(Stage::Record, "cannot record the save in the profile", recordError_);
        discard();
        return false;
    }
    if (!makeSafeCopy()) {
        discard();
        return false;
    }
    return true;
}

// A new file of that kind in the copies' folder, named in the record first
// so that it is never left behind unknown; -1 with errno set.
int FileRewriter::createCopy(const char* suffix, mode_t mode, QByteArray* made)
{
    const QByteArray folder = pathOf(copyFolder_, QByteArray());
    for (int attempt = 0; attempt < 100; ++attempt) {
        *made = randomName(name_, suffix);
        (suffix == QByteArray(".old") ? record_.oldCopy : record_.newCopy) = folder + *made;
        // Without a record a save that replaces the file still works; one in place refuses.
        if (!journal_.write(record_, &recordError_))
            journal_.remove();
        const int fd = ::openat(copyFolder_, made->constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    made->clear();
    errno = EEXIST;
    return -1;
}

bool FileRewriter::followLinks()
{
    for (int hop = 0;; ++hop) {
        struct stat info = {};
        if (::fstatat(folder_, name_.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode))
            return true;
        char target[PATH_MAX + 1];
        const ssize_t length = ::readlinkat(folder_, name_.constData(), target, PATH_MAX);
        if (length <= 0 || hop >= kMaxLinkHops) {
            setError(Stage::Reach, "cannot follow the link", length <= 0 ? errno : ELOOP);
            return false;
        }
        const QByteArray path(target, static_cast<int>(length));
        const int slash = path.lastIndexOf('/');
        if (slash >= 0) {
            const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
            const int next = ::openat(folder_, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (next < 0) {
                setError(Stage::Reach, "cannot follow the link", errno);
                return false;
            }
            ::close(folder_);
            folder_ = next;
        }
        name_ = path.mid(slash + 1);
    }
}

// Whether the new file can take the old one's place as the same file: one
// name only, its owner and group, its mode and all its attributes.
bool FileRewriter::carriesOver(const struct stat& info)
{
    if (info.st_nlink > 1)
        return false;
    struct stat made = {};
    if (::fstat(fd_, &made) != 0)
        return false;
    // Owner first: changing the owner may clear set-id bits that the mode restores.
    if ((made.st_uid != info.st_uid || made.st_gid != info.st_gid) && ::fchown(fd_, info.st_uid, info.st_gid) != 0)
        return false;
    if (::fchmod(fd_, info.st_mode & 07777) != 0)
        return false;
    return copyAttributes();
}

// Extended attributes, ACLs among them, as the old file has them: the same
// names with the same values, and none that the new file took from its
// folder and the old one lacks.
bool FileRewriter::copyAttributes()
{
    const QByteArray source = "/proc/self/fd/" + QByteArray::number(folder_) + "/" + name_;
    std::vector<QByteArray> names;
    if (!attributeNames([&](char* list, size_t size) { return ::llistxattr(source.constData(), list, size); },
                        &names))
        return false;
    for (const QByteArray& name : names) {
        std::vector<char> value;
        ssize_t size = ::lgetxattr(source.constData(), name.constData(), nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<size_t>(size) + 1);
            size = ::lgetxattr(source.constData(), name.constData(), value.data(), static_cast<size_t>(size));
        }
        if (size < 0 || ::fsetxattr(fd_, name.constData(), value.data(), static_cast<size_t>(size), 0) != 0)
            return false;
    }
    std::vector<QByteArray> own;
    if (!attributeNames([&](char* list, size_t size) { return ::flistxattr(fd_, list, size); }, &own))
        return false;
    for (const QByteArray& name : own) {
        if (std::find(names.begin(), names.end(), name) == names.end() && ::fremovexattr(fd_, name.constData()) != 0)
            return false;
    }
    return true;
}

bool FileRewriter::makeSafeCopy()
{
    const int source = ::openat(folder_, name_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) {
        setError(Stage::SafeCopy, "cannot read the file for its safe copy", errno);
        return false;
    }
    safeFd_ = createCopy(".old", 0600, &safeName_);
    bool copied = false;
    if (safeFd_ < 0) {
        safeName_.clear();
        setError(Stage::Create, "cannot make a safe copy of the file", errno);
    } else if (!journal_.isOpen()) {
        // Naming the safe copy in the record failed: refused before any copy.
        setError(Stage::Record, "cannot record the save in the profile", recordError_);
    } else if (FileCopy::copyRange(source, safeFd_, 0, original_.size) != original_.size || ::fsync(safeFd_) != 0) {
        setError(Stage::SafeCopy, "cannot make a safe copy of the file", errno);
    } else {
        struct stat after = {};
        copied = ::fstat(source, &after) == 0 && TextFile::identityOf(after) == original_;
        if (!copied)
            setError(Stage::Changed, "the file changed while its safe copy was made", 0);
    }
    ::close(source);
    return copied;
}

bool FileRewriter::write(const char* bytes, int64_t length)
{
    if (fd_ < 0 || failed_)
        return false;
    while (length > 0) {
        const ssize_t n = ::write(fd_, bytes, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            setError(Stage::Write, "cannot write the new file", n < 0 ? errno : EIO);
            return false;
        }
        bytes += n;
        length -= n;
    }
    return true;
}

int64_t FileRewriter::copyFrom(int source, int64_t offset, int64_t count)
{
    if (fd_ < 0 || failed_)
        return 0;
    loff_t in = offset;
    int64_t done = 0;
    while (done < count) {
        // The new file's own position moves on, as with write.
        const ssize_t n = ::copy_file_range(source, &in, fd_, nullptr,
                                            static_cast<size_t>(std::min<int64_t>(count - done, int64_t(1) << 30)), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            setError(Stage::Write, "cannot write the new file", errno);
        break;
    }
    return done;
}

bool FileRewriter::commit()
{
    if (fd_ < 0)
        return false;
    if (!failed_ && ::fsync(fd_) != 0)
        setError(Stage::Write, "cannot write the new file", errno);
    if (!failed_)
        step(Step::NewTextWritten);
    if (!failed_ && way_ == Way::InPlace) {
        writeInPlace();
    } else if (!failed_) {
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0)
            setError(Stage::Write, "cannot write the new file", errno);
        else if (::renameat(copyFolder_, tempName_.constData(), folder_, name_.constData()) != 0)
            setError(Stage::Replace, "cannot replace the file", errno);
        else
            tempName_.clear();
    }
    const bool done = !failed_;
    if (done && !record_.target.isEmpty())
        SaveJournal::forgetSavesOf(record_.target, record_.device, record_.inode);
    discard();
    return done;
}

bool FileRewriter::writeInPlace()
{
    struct stat now = {};
    if (::fstatat(folder_, name_.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        TextFile::identityOf(now) != original_) {
        setError(Stage::Changed, "the file was changed by another program while it was saved", 0);
        return false;
    }
    struct stat made = {};
    if (::fstat(fd_, &made) != 0) {
        setError(Stage::Write, "cannot read the new file back", errno);
        return false;
    }
    const int target = ::openat(folder_, name_.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (target < 0) {
        setError(Stage::Write, "cannot write the file", errno);
        return false;
    }
    // Both copies are whole and their names on disk before the record says
    // that the file is being written over.
    const int copies = ::openat(copyFolder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool copiesKept = copies >= 0 && ::fsync(copies) == 0;
    if (copies >= 0)
        ::close(copies);
    int recordError = 0;
    if (!copiesKept || !journal_.markWriting(&recordError)) {
        setError(Stage::Record, "cannot record the save in the profile", copiesKept ? recordError : errno);
        ::close(target);
        return false;
    }
    const int64_t size = made.st_size;
    const int64_t head = std::min(size, kHeadPiece);
    bool written = FileCopy::copyRange(fd_, target, 0, head) == head;
    if (written) {
        step(Step::Overwriting);
        written = FileCopy::copyRange(fd_, target, head, size - head) == size - head;
    }
    if (written && ::ftruncate(target, size) == 0 && ::fsync(target) == 0) {
        ::close(target);
        journal_.markWritten();
        step(Step::Overwritten);
        return true;
    }
    const int why = errno;
    // Half the new text over half the old: the old one goes back.
    const bool restored = FileCopy::copyRange(safeFd_, target, 0, original_.size) == original_.size &&
                          ::ftruncate(target, original_.size) == 0 && ::fsync(target) == 0;
    ::close(target);
    setError(Stage::Write, "cannot write the file", why);
    if (restored) {
        error_ += QStringLiteral("; its old contents were put back");
        return false;
    }
    error_ += QStringLiteral("; its old contents are kept in %1").arg(safeCopyPath());
    // The only whole copy of the old file now: it stays.
    safeName_.clear();
    return false;
}

QByteArray FileRewriter::pathOf(int folder, const QByteArray& name)
{
    char path[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t length = folder < 0 ? -1 : ::readlink(link.constData(), path, PATH_MAX);
    if (length <= 0)
        return QByteArray();
    QByteArray full(path, static_cast<int>(length));
    if (!full.endsWith('/'))
        full += '/';
    return full + name;
}

QString FileRewriter::safeCopyPath() const
{
    if (safeName_.isEmpty() || copyFolder_ < 0)
        return QString();
    return QFile::decodeName(pathOf(copyFolder_, safeName_));
}

void FileRewriter::setStepHook(void (*hook)(Step))
{
    stepHook = hook;
}

void FileRewriter::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // The record says first, durably, that the file is whole (or the person
    // was told where its old text is): a record still saying writing
    // whose copies are missing then lost them to something else.
    if (!journal_.markWritten())
        journal_.remove();
    if (copyFolder_ >= 0 && !tempName_.isEmpty())
        ::unlinkat(copyFolder_, tempName_.constData(), 0);
    tempName_.clear();
    if (copyFolder_ >= 0 && !safeName_.isEmpty())
        ::unlinkat(copyFolder_, safeName_.constData(), 0);
    safeName_.clear();
    journal_.remove();
    closeAll();
}

void FileRewriter::closeAll()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (safeFd_ >= 0)
        ::close(safeFd_);
    safeFd_ = -1;
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
    if (copyFolder_ >= 0)
        ::close(copyFolder_);
    copyFolder_ = -1;
}
