#include "text/storage/TextFile.h"

#include "text/storage/FileRewriter.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TextFile::Identity TextFile::identityOf(const struct stat& info)
{
    TextFile::Identity identity;
    identity.size = static_cast<int64_t>(info.st_size);
    identity.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    return identity;
}

TextFile::TextFile(const QString& name)
    : name_(name), shownName_(name)
{
    const QByteArray path = QFile::encodeName(name);
    descriptor_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) {
        fail(QStringLiteral("The file \"%1\" cannot be read: %2.").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    struct stat info;
    if (::fstat(descriptor_, &info) != 0) {
        fail(QStringLiteral("The file \"%1\" cannot be examined: %2.").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    identity_ = identityOf(info);
    size_ = identity_.size;
}

std::shared_ptr<TextFile> TextFile::createScratch(const QString& folder, QString* error)
{
    const QByteArray path = QFile::encodeName(folder);
    // Unnamed from the start where the file system allows; elsewhere named
    // for a moment and unlinked at once. Either way only the descriptor
    // keeps it, and it goes with the process.
    int descriptor = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        QByteArray pattern = path + "/scrollback-XXXXXX";
        descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor >= 0)
            ::unlink(pattern.constData());
    }
    if (descriptor < 0 || ::fchmod(descriptor, S_IRUSR | S_IWUSR) != 0) {
        if (error)
            *error = QStringLiteral("No temporary file can be made in \"%1\": %2.")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        if (descriptor >= 0)
            ::close(descriptor);
        return nullptr;
    }
    std::shared_ptr<TextFile> file(new TextFile);
    file->descriptor_ = descriptor;
    file->scratch_ = true;
    file->shownName_ = QDir(folder).filePath(QStringLiteral("scrollback (temporary)"));
    SpinLockGuard guard(file->lock_);
    file->refreshIdentity();
    return file;
}

void TextFile::refreshIdentity()
{
    struct stat info;
    if (::fstat(descriptor_, &info) != 0)
        return;
    identity_ = identityOf(info);
    size_ = identity_.size;
}

int64_t TextFile::append(const char* bytes, int64_t count)
{
    SpinLockGuard guard(lock_);
    if (!scratch_ || descriptor_ < 0 || failed_.load(std::memory_order_acquire) || count < 0)
        return -1;
    const int64_t at = size_;
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(descriptor_, bytes + done, static_cast<size_t>(count - done),
                                   static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    if (done < count) {
        // A full disk: what was written is cut off again, so that the file
        // keeps exactly what the text refers to.
        if (::ftruncate(descriptor_, static_cast<off_t>(at)) != 0)
            fail(QStringLiteral("The file \"%1\" could not be written nor cut back.").arg(shownName_));
        refreshIdentity();
        return -1;
    }
    refreshIdentity();
    return at;
}

void TextFile::releaseBefore(int64_t offset)
{
    SpinLockGuard guard(lock_);
    if (!scratch_ || descriptor_ < 0 || offset <= released_)
        return;
    // Where holes cannot be punched the bytes just stay: nothing is lost.
    if (::fallocate(descriptor_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(offset)) == 0)
        released_ = offset;
    refreshIdentity();
}

TextFile::~TextFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

TextFile::Identity TextFile::identityOf(const QString& name)
{
    struct stat info;
    if (::stat(QFile::encodeName(name).constData(), &info) != 0)
        return Identity();
    return identityOf(info);
}

TextFile::Identity TextFile::identity() const
{
    SpinLockGuard guard(lock_);
    return identity_;
}

void TextFile::moveTo(const QString& copy)
{
    const int descriptor = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat info;
    SpinLockGuard guard(lock_);
    if (descriptor_ < 0 || ::fstat(descriptor, &info) != 0 || info.st_size != size_) {
        ::close(descriptor);
        return;
    }
    ::close(descriptor_);
    descriptor_ = descriptor;
    identity_ = identityOf(info);
}

void TextFile::fail(const QString& why)
{
    // The first reason stays; later failures only confirm it.
    if (failed_.load(std::memory_order_acquire))
        return;
    error_ = why;
    failed_.store(true, std::memory_order_release);
}

QString TextFile::error() const
{
    SpinLockGuard guard(lock_);
    return error_;
}

bool TextFile::checkUnchanged()
{
    struct stat info;
    if (::fstat(descriptor_, &info) == 0 && identityOf(info) == identity_)
        return true;
    fail(QStringLiteral("The file \"%1\" was changed by another program while its text was open; "
                        "the text can no longer be read from it.")
             .arg(shownName_));
    return false;
}

int64_t TextFile::copyTo(int64_t offset, int64_t count, FileRewriter& rewriter)
{
    // In pieces, so that readers on other threads wait for one piece at most.
    constexpr int64_t kPiece = 8 * 1024 * 1024;
    int64_t done = 0;
    while (done < count) {
        SpinLockGuard guard(lock_);
        if (descriptor_ < 0 || failed_.load(std::memory_order_acquire) || !checkUnchanged())
            break;
        const int64_t want = std::min(count - done, kPiece);
        if (offset + done + want > size_) {
            fail(QStringLiteral("The text refers to bytes past the end of the file \"%1\"; "
                                "they cannot be read from it.")
                     .arg(shownName_));
            break;
        }
        const int64_t copied = rewriter.copyFrom(descriptor_, offset + done, want);
        done += copied;
        // Changed while it was copied: what was copied may be the new bytes.
        if (!checkUnchanged() || copied < want)
            break;
    }
    return done;
}

int64_t TextFile::read(int64_t offset, char* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    SpinLockGuard guard(lock_);
    int64_t done = 0;
    if (descriptor_ >= 0 && !failed_.load(std::memory_order_acquire)) {
        if (checkUnchanged()) {
            while (done < count) {
                const ssize_t n = ::pread(descriptor_, buffer + done, static_cast<size_t>(count - done),
                                          static_cast<off_t>(offset + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += n;
            }
            if (done < count && offset + count <= size_) {
                fail(QStringLiteral("The file \"%1\" became shorter while its text was open; "
                                    "the text can no longer be read from it.")
                         .arg(shownName_));
            } else if (done < count) {
                fail(QStringLiteral("The text refers to bytes past the end of the file \"%1\"; "
                                    "they cannot be read from it.")
                         .arg(shownName_));
            }
        }
    }
    if (done < count)
        std::memset(buffer + done, 0, static_cast<size_t>(count - done));
    return done;
}
