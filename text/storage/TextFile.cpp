/*
 * Serves a text's bytes from one open descriptor and compares the file's identity with the
 * recorded one around each read or copy, so that a change made underneath becomes a recorded
 * error. Once fail has run, read and copyTo give nothing more, since failed_ is not cleared again.
 * copyOwn and moveTo may replace the source, and they set descriptor_ and identity_ together under
 * the lock because the check compares the two. Scratch files grow through append and give space
 * back through releaseBefore, and both take the identity anew after their own changes.
 */
#include "text/storage/TextFile.h"

#include "text/storage/FileCopy.h"
#include "text/storage/FileRewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

#ifndef FICLONE
#define FICLONE _IOW(0x94, 9, int)
#endif

namespace {

// A new file in folder that only its descriptor keeps, readable and writable
// by this user only; -1 (errno set) when none can be made there.
int openUnnamedFile(const QString& folder, const char* prefix)
{
    const QByteArray path = QFile::encodeName(folder);
    // Unnamed from the start where the file system allows; elsewhere named
    // for a moment and unlinked at once. Either way it goes with the process.
    int descriptor = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        // mkostemp writes the name it chose over the Xs in pattern itself, so unlink can use the
        // same array.
        QByteArray pattern = path + '/' + prefix + "-XXXXXX";
        descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor >= 0)
            ::unlink(pattern.constData());
    }
    // The mode given to open is narrowed by the process's umask; setting it again makes it exactly
    // read and write for the owner.
    if (descriptor >= 0 && ::fchmod(descriptor, S_IRUSR | S_IWUSR) != 0) {
        // close may overwrite errno, which createScratch puts into its message.
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

// A copy may take no more than half of the free space it finds: the disk
// keeps room for what the person does next.
bool hasRoomForCopy(int descriptor, int64_t size)
{
    struct statvfs info;
    if (::fstatvfs(descriptor, &info) != 0)
        return false;
    // Widened to 128 bits so that neither product overflows. A file of 3 GiB needs 6 GiB available
    // here.
    const unsigned __int128 free = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
    return free >= static_cast<unsigned __int128>(size) * 2;
}

} // namespace

std::shared_ptr<TextFile> TextFile::createScratch(const QString& folder, QString* error)
{
    const int descriptor = openUnnamedFile(folder, "scrollback");
    if (descriptor < 0) {
        if (error)
            *error = QStringLiteral("No temporary file can be made in \"%1\": %2.")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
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

void TextFile::keepOwnCopy(const QString& fallbackFolder)
{
    SpinLockGuard guard(lock_);
    // copier_ stays joinable until the destructor joins it, even after its function has returned,
    // so at most one copy is tried per object.
    if (scratch_ || descriptor_ < 0 || failed_.load(std::memory_order_acquire) || copier_.joinable() ||
        ownCopy_.load(std::memory_order_acquire) || identity_.size <= 0)
        return;
    // The thread gets a duplicate so that it can copy without holding the lock, and so that moveTo
    // closing descriptor_ meanwhile does not take the source away.
    const int source = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (source < 0)
        return;
    copier_ = std::thread(&TextFile::copyOwn, this, source, identity_, fallbackFolder);
}

void TextFile::copyOwn(int source, Identity expected, const QString& fallbackFolder)
{
    int copy = -1;
    // The file's own folder comes first because a clone works only within one file system.
    for (const QString& folder : {QFileInfo(name_).absolutePath(), fallbackFolder}) {
        if (folder.isEmpty())
            continue;
        copy = openUnnamedFile(folder, ".copy");
        if (copy >= 0 && hasRoomForCopy(copy, expected.size))
            break;
        if (copy >= 0)
            ::close(copy);
        copy = -1;
    }
    // A clone shares the file's blocks until either is written; elsewhere
    // the bytes are copied.
    bool whole = copy >= 0 && (::ioctl(copy, FICLONE, source) == 0 ||
                               FileCopy::copyRange(source, copy, 0, expected.size, &stopCopy_) == expected.size);
    struct stat info;
    // Written to while it was copied: the copy may hold some of the new bytes.
    whole = whole && ::fstat(source, &info) == 0 && identityOf(info) == expected;
    struct stat copied;
    whole = whole && ::fstat(copy, &copied) == 0 && copied.st_size == expected.size;
    ::close(source);
    if (whole) {
        SpinLockGuard guard(lock_);
        // moveTo may have switched the source during the copy; identity_ then differs from
        // expected and the finished copy is dropped.
        if (identity_ == expected && !failed_.load(std::memory_order_acquire)) {
            ::close(descriptor_);
            descriptor_ = copy;
            // The copy has an inode of its own, so checkUnchanged would fail on the next read if
            // the old identity stayed. size_ needs no update because the source was still as long
            // as expected.
            identity_ = identityOf(copied);
            copy = -1;
            ownCopy_.store(true, std::memory_order_release);
        }
    }
    if (copy >= 0)
        ::close(copy);
}

void TextFile::refreshIdentity()
{
    struct stat info;
    if (::fstat(descriptor_, &info) != 0)
        return;
    // Writing, cutting and punching holes can change the size or modification time; if the old
    // identity stayed, checkUnchanged would report this process's own work as another program's.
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
        // pwrite may take only a part: with at 100 and count 50, a first write of 30 bytes leaves
        // 20 for offset 130. A result of 0 ends the loop like an error, since retrying it could
        // spin forever.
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
    // released_ only grows, and a call punches from 0 again. FALLOC_FL_KEEP_SIZE leaves the length
    // alone, so later bytes keep their offsets.
    if (!scratch_ || descriptor_ < 0 || offset <= released_)
        return;
    // Where holes cannot be punched the bytes just stay: nothing is lost.
    if (::fallocate(descriptor_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(offset)) == 0)
        released_ = offset;
    refreshIdentity();
}

TextFile::~TextFile()
{
    // The thread is stopped and joined before the descriptor is closed, because copyOwn uses this
    // object's members and may still replace descriptor_.
    stopCopy_.store(true, std::memory_order_relaxed);
    if (copier_.joinable())
        copier_.join();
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
    // The reason is stored before the flag is released, so a thread that sees hasError return true
    // finds the reason in place.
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
    // fstat asks the open descriptor, not the name, so a new file renamed over the old one does
    // not count as a change. A failing fstat does.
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
        // 20 MiB go as pieces of 8, 8 and 4 MiB. The lock is free between them, so descriptor_ may
        // be another one by the next piece, and the checks are made again for each.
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
            // With size_ 100, a short read of 20 bytes at 80 lay inside the recorded size, while
            // 20 bytes at 90 would end at 110, past it.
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
    // This also covers a file that failed earlier: done is then 0 and the whole buffer is zeroed,
    // so the caller gets no uninitialised bytes.
    if (done < count)
        std::memset(buffer + done, 0, static_cast<size_t>(count - done));
    return done;
}
