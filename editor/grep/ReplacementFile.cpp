/*
 * Rewrites a file by filling a temporary one in the same folder and renaming it over the original.
 * begin finds the real target and creates the temporary, write appends to it, and commit flushes,
 * closes and renames, or removes it after a failure. folder_ stays open throughout, so that
 * creating, renaming and removing all work in the same folder even if its path changes meanwhile.
 * failed_ lasts until the next begin.
 */
#include "editor/grep/ReplacementFile.h"

#include "editor/grep/LongPath.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinkHops = 40;

} // namespace

ReplacementFile::~ReplacementFile()
{
    discard();
}

// Reads errno, so it has to run before any cleanup call that could change it.
void ReplacementFile::setError(const char* what)
{
    error_ = QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool ReplacementFile::begin(const QString& path)
{
    discard();
    failed_ = false;
    error_.clear();
    folder_ = LongPath::openParent(QFile::encodeName(path), &name_);
    struct stat info = {};
    for (int hop = 0;; ++hop) {
        if (folder_ < 0 || ::fstatat(folder_, name_.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            setError("cannot reach the file");
            closeAll();
            return false;
        }
        if (!S_ISLNK(info.st_mode))
            break;
        char target[PATH_MAX + 1];
        const ssize_t length = ::readlinkat(folder_, name_.constData(), target, PATH_MAX);
        // Hops count from 0: forty links are followed, and a forty-first gives ELOOP, which also
        // ends a circle of links.
        if (length <= 0 || hop >= kMaxLinkHops) {
            errno = length <= 0 ? errno : ELOOP;
            setError("cannot follow the link");
            closeAll();
            return false;
        }
        // A relative target starts from the folder that holds the link, so the old handle is
        // closed only after this call. readlinkat writes no terminating zero, hence the explicit
        // length.
        const int next = LongPath::openParentAt(folder_, QByteArray(target, static_cast<int>(length)), &name_);
        ::close(folder_);
        folder_ = next;
    }
    if (!S_ISREG(info.st_mode)) {
        error_ = QStringLiteral("not a regular file");
        closeAll();
        return false;
    }
    // Two dots, at most 7 base-36 digits of a 32-bit number and ".tmp" add up to 13 bytes, which
    // fit in the 32 kept free.
    const QByteArray stem = "." + name_.left(NAME_MAX - 32) + ".";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempName_ = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        // O_EXCL refuses a name that exists, and only that error is worth another random name.
        fd_ = ::openat(folder_, tempName_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        setError("cannot create the new file");
        tempName_.clear();
        closeAll();
        return false;
    }
    // Owner first: changing the owner may clear set-id bits that the mode restores.
    (void)::fchown(fd_, info.st_uid, info.st_gid);
    (void)::fchmod(fd_, info.st_mode & 07777);
    return true;
}

bool ReplacementFile::write(const char* bytes, int64_t length)
{
    if (fd_ < 0 || failed_)
        return false;
    while (length > 0) {
        const ssize_t n = ::write(fd_, bytes, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            setError("cannot write the new file");
            failed_ = true;
            return false;
        }
        bytes += n;
        length -= n;
    }
    return true;
}

void ReplacementFile::fail(const QString& reason)
{
    failed_ = true;
    error_ = reason;
}

bool ReplacementFile::commit()
{
    if (fd_ < 0)
        return false;
    if (!failed_ && ::fsync(fd_) != 0) {
        setError("cannot write the new file");
        failed_ = true;
    }
    if (!failed_) {
        const int closed = ::close(fd_);
        // Forgotten even when close failed: discard would otherwise close the number again, and
        // another thread may have been given it by then.
        fd_ = -1;
        if (closed != 0) {
            setError("cannot write the new file");
            failed_ = true;
        }
    }
    if (!failed_) {
        if (::renameat(folder_, tempName_.constData(), folder_, name_.constData()) != 0) {
            setError("cannot replace the file");
            failed_ = true;
        } else {
            tempName_.clear();
        }
    }
    const bool done = !failed_;
    discard();
    return done;
}

void ReplacementFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // Removing the temporary needs the folder handle, so this comes before closeAll. After a
    // successful rename the name is empty and nothing is removed.
    if (folder_ >= 0 && !tempName_.isEmpty())
        ::unlinkat(folder_, tempName_.constData(), 0);
    tempName_.clear();
    closeAll();
}

void ReplacementFile::closeAll()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
}
