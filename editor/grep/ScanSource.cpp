/*
 * Gives a scanner byte, block and range access to an open file or snapshot, with zeros beyond its
 * end. Opening a file closes the previous text, takes a first read and asks for the file's status
 * only if that read leaves the size open. Lookups then go to wholeData_ once whole_ is set, and
 * otherwise mostly through windowFor, which keeps two windows and replaces the one not used last.
 * Reads after the first pass through readAt, which fills gaps with zeros and records them in
 * readFailed_.
 */
#include "editor/grep/ScanSource.h"

#include "app/AsciiPrefix.h"
#include "editor/grep/LongPath.h"
#include "text/storage/Snapshot.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stands for text outside the file, so that block16At and an empty rangePointer still return
// readable bytes instead of null.
alignas(16) const uint8_t kZeroBlock[16] = {};

} // namespace

ScanSource::ScanSource() = default;

ScanSource::~ScanSource()
{
    close();
}

// Allocated buffers and notingAscii_ are left as they are and carry over to the next file.
// Emptying the windows keeps windowFor from serving bytes of the previous one.
void ScanSource::resetState()
{
    size_ = 0;
    device_ = 0;
    inode_ = 0;
    whole_ = false;
    readFailed_ = false;
    statKnown_ = false;
    firstPartial_ = false;
    asciiUpTo_ = 0;
    nonAscii_ = false;
    wholeData_ = nullptr;
    for (Window& w : windows_)
        w.start = w.end = 0;
    cachedPosition_ = -1;
}

void ScanSource::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    snapshot_.reset();
    resetState();
}

namespace {

// Non-blocking, so that a pipe that took a file's place never holds the scanner.
constexpr int kFileFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;

} // namespace

bool ScanSource::openFile(const QString& path, QString* error)
{
    close();
    fd_ = LongPath::open(QFile::encodeName(path), kFileFlags);
    return adoptOpened(error);
}

bool ScanSource::openFileAt(int folder, const char* name, QString* error)
{
    close();
    fd_ = ::openat(folder, name, kFileFlags | O_CLOEXEC);
    return adoptOpened(error);
}

bool ScanSource::adoptOpened(QString* error)
{
    if (fd_ < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    // False from readFirstWindow is no failure yet: an empty file, a full first read and a read
    // error all end there, and statOpenFile then decides and sets the error. A pipe or a folder
    // fails pread and so meets the S_ISREG test.
    return readFirstWindow() || statOpenFile(error);
}

bool ScanSource::readFirstWindow()
{
    current_ = 0;
    Window& w = windows_[0];
    if (!w.data)
        w.data.reset(new char[static_cast<size_t>(kWindowSize + kOverlap)]);
    ssize_t n = -1;
    do {
        n = ::pread(fd_, w.data.get(), static_cast<size_t>(kFirstRead), 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    w.start = 0;
    w.end = n;
    std::memset(w.data.get() + n, 0, static_cast<size_t>(kOverlap));
    noteRead(w.data.get(), 0, n);
    // A read of a regular file stops short only at its end.
    if (n == kFirstRead)
        return false;
    // A read of 5,000 bytes settles the size as 5,000. One of exactly 16,384 could have more
    // behind it, which is why it returned false above.
    size_ = n;
    return true;
}

bool ScanSource::statOpenFile(QString* error)
{
    struct stat info = {};
    if (::fstat(fd_, &info) != 0) {
        // The message is made before close(), which may overwrite errno.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        close();
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        if (error)
            *error = QStringLiteral("not a regular file");
        close();
        return false;
    }
    size_ = info.st_size;
    // A file cut short since the first read is read again where it is needed.
    if (windows_[0].end > size_)
        windows_[0].start = windows_[0].end = 0;
    // With 100,000 bytes the window holds 16,384 of them and is partial; a file of exactly 16,384
    // is already complete.
    firstPartial_ = windows_[0].end > 0 && windows_[0].end < std::min(size_, kWindowSize + kOverlap);
    device_ = info.st_dev;
    inode_ = info.st_ino;
    statKnown_ = true;
    return true;
}

QString ScanSource::realPath() const
{
    if (fd_ < 0)
        return QString();
    char path[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd_);
    // readlink writes no terminating zero, so the length it returns bounds the name.
    const ssize_t length = ::readlink(link.constData(), path, PATH_MAX);
    return length > 0 ? QFile::decodeName(QByteArray(path, static_cast<int>(length))) : QString();
}

uint64_t ScanSource::device()
{
    // Called for its side effect: one fstat fills both device_ and inode_.
    inode();
    return device_;
}

uint64_t ScanSource::inode()
{
    struct stat info = {};
    if (!statKnown_ && fd_ >= 0 && ::fstat(fd_, &info) == 0) {
        device_ = info.st_dev;
        inode_ = info.st_ino;
    }
    // Set even when fstat failed or there is no file, so the ids stay 0 and later calls do not ask
    // again.
    statKnown_ = true;
    return inode_;
}

bool ScanSource::loadWhole()
{
    if (whole_ || size_ > kWholeLimit)
        return whole_;
    // Without this the test below would find w.end short of size_, and the file would be read
    // again into buffer_.
    if (firstPartial_ && size_ <= kWindowSize)
        completeFirstWindow();
    // A file the first window holds, with room for the zeros behind it, is searched there.
    for (const Window& w : windows_) {
        // The limit is kWindowSize, not the window's full capacity: 262,200 bytes would fit into
        // 262,208 but leave only 8 behind them instead of kOverlap.
        if (w.data && w.start == 0 && w.end == size_ && size_ <= kWindowSize) {
            wholeData_ = w.data.get();
            whole_ = true;
            cachedPosition_ = -1;
            return true;
        }
    }
    if (bufferCapacity_ < size_ + kOverlap) {
        bufferCapacity_ = std::max<int64_t>(size_ + kOverlap, 1024 * 1024);
        buffer_.reset(new char[static_cast<size_t>(bufferCapacity_)]);
    }
    readAt(buffer_.get(), 0, size_);
    noteRead(buffer_.get(), 0, size_);
    std::memset(buffer_.get() + size_, 0, kOverlap);
    wholeData_ = buffer_.get();
    whole_ = true;
    // The buffer was read anew and may differ from the window if the file changed meanwhile, so
    // the cached byte is dropped.
    cachedPosition_ = -1;
    return true;
}

void ScanSource::openSnapshot(const std::shared_ptr<Snapshot>& snapshot)
{
    close();
    snapshot_ = snapshot;
    size_ = snapshot->length();
    // A longer snapshot stays outside the buffer; whole_ remains false and lookups load windows
    // from it through readAt.
    if (size_ > kWholeLimit)
        return;
    if (bufferCapacity_ < size_ + kOverlap) {
        bufferCapacity_ = std::max<int64_t>(size_ + kOverlap, 1024 * 1024);
        buffer_.reset(new char[static_cast<size_t>(bufferCapacity_)]);
    }
    whole_ = true;
    wholeData_ = buffer_.get();
    readAt(buffer_.get(), 0, size_);
    std::memset(buffer_.get() + size_, 0, kOverlap);
}

void ScanSource::readAt(char* out, int64_t position, int64_t count)
{
    int64_t got = 0;
    if (snapshot_) {
        const int64_t end = std::min(position + count, snapshot_->length());
        if (end > position) {
            std::memcpy(out, snapshot_->rangePointer(position, end), static_cast<size_t>(end - position));
            got = end - position;
            if (!snapshot_->rangeReadable(position, end))
                readFailed_ = true;
        }
    } else {
        while (got < count) {
            const ssize_t n = ::pread(fd_, out + got, static_cast<size_t>(count - got), position + got);
            if (n < 0 && errno == EINTR)
                continue;
            // The end of the file and a read error both stop the loop; the bytes still lacking
            // become zeros below.
            if (n <= 0)
                break;
            got += n;
        }
    }
    if (got < count) {
        std::memset(out + got, 0, static_cast<size_t>(count - got));
        readFailed_ = true;
    }
}

void ScanSource::noteRead(const char* bytes, int64_t start, int64_t end)
{
    // Reads go on from where the last left off; one that skips ahead says
    // nothing of the bytes in between.
    if (!notingAscii_ || nonAscii_ || start > asciiUpTo_ || end <= asciiUpTo_)
        return;
    // Windows overlap, so bytes already judged are skipped: after the first full window asciiUpTo_
    // is 262,208, and the next one, starting at 262,144, is checked from its 64th byte on.
    const int64_t from = asciiUpTo_;
    if (asciiPrefixLength(bytes + (from - start), end - from) == end - from)
        asciiUpTo_ = end;
    else
        nonAscii_ = true;
}

void ScanSource::completeFirstWindow()
{
    Window& w = windows_[0];
    const int64_t count = std::min(kWindowSize + kOverlap, size_) - w.end;
    readAt(w.data.get() + w.end, w.end, count);
    noteRead(w.data.get() + w.end, w.end, w.end + count);
    w.end += count;
    std::memset(w.data.get() + w.end, 0, static_cast<size_t>(std::min(kOverlap, kWindowSize + kOverlap - w.end)));
    firstPartial_ = false;
}

ScanSource::Window& ScanSource::windowFor(int64_t position)
{
    // Has to come before the serves test, which goes by the window's capacity and would accept
    // position 20,000 while only 16,384 bytes are held. Even position 0 brings in the rest;
    // rangePointer can still use the partial window as it is.
    if (firstPartial_ && position + 16 <= kWindowSize + kOverlap) {
        completeFirstWindow();
        current_ = 0;
        return windows_[0];
    }
    const auto serves = [&](const Window& w) {
        // All 16 bytes must fit: position 262,192 is still served by the window at 0, while
        // 262,193 needs the one at 262,144.
        return w.data && w.end > w.start && position >= w.start && position + 16 <= w.start + kWindowSize + kOverlap;
    };
    if (serves(windows_[current_]))
        return windows_[current_];
    if (serves(windows_[1 - current_])) {
        current_ = 1 - current_;
        return windows_[current_];
    }
    // The older window makes room; the newer stays, for reads that go back.
    current_ = 1 - current_;
    Window& w = windows_[current_];
    // Window 0 is about to hold another part of the file; a flag left set would make
    // completeFirstWindow append to the wrong bytes.
    if (current_ == 0)
        firstPartial_ = false;
    if (!w.data)
        w.data.reset(new char[static_cast<size_t>(kWindowSize + kOverlap)]);
    // The mask rounds down to a window boundary and needs kWindowSize to be a power of two:
    // 300,000 gives 262,144.
    w.start = position & ~(kWindowSize - 1);
    const int64_t count = std::min(kWindowSize + kOverlap, size_ - w.start);
    readAt(w.data.get(), w.start, count);
    noteRead(w.data.get(), w.start, w.start + count);
    // Reads reach at most 16 bytes past the end of the file.
    std::memset(w.data.get() + count, 0, static_cast<size_t>(std::min(kOverlap, kWindowSize + kOverlap - count)));
    w.end = w.start + count;
    return w;
}

uint8_t ScanSource::byteAt(int64_t position)
{
    if (position < 0 || position >= size_)
        return 0;
    if (position == cachedPosition_)
        return cachedByte_;
    uint8_t byte;
    if (whole_) {
        byte = static_cast<uint8_t>(wholeData_[position]);
    } else {
        const Window& w = windowFor(position);
        byte = static_cast<uint8_t>(w.data[position - w.start]);
    }
    cachedPosition_ = position;
    cachedByte_ = byte;
    return byte;
}

// The block may start at any byte, so callers cannot count on an aligned pointer. Near the end of
// the text it runs into the zeros kept there.
const uint8_t* ScanSource::block16At(int64_t position)
{
    if (position < 0 || position >= size_)
        return kZeroBlock;
    if (whole_)
        return reinterpret_cast<const uint8_t*>(wholeData_ + position);
    const Window& w = windowFor(position);
    return reinterpret_cast<const uint8_t*>(w.data.get() + (position - w.start));
}

const char* ScanSource::run(int64_t position, int64_t* runStart, int64_t* runEnd)
{
    if (position < 0 || position >= size_)
        return nullptr;
    if (whole_) {
        *runStart = 0;
        *runEnd = size_;
        return wholeData_;
    }
    const Window& w = windowFor(position);
    *runStart = w.start;
    *runEnd = w.end;
    // Points at *runStart, not at the position: the byte asked for is at index position -
    // *runStart.
    return w.data.get();
}

const char* ScanSource::rangePointer(int64_t start, int64_t end)
{
    start = std::max<int64_t>(start, 0);
    end = std::min(end, size_);
    if (start >= end)
        return reinterpret_cast<const char*>(kZeroBlock);
    if (whole_)
        return wholeData_ + start;
    // Compares with w.end, the bytes really held. A range that neither window holds is copied into
    // rangeCopy_, leaving the windows alone and noting nothing about ASCII.
    for (const Window& w : windows_) {
        if (w.data && start >= w.start && end <= w.end)
            return w.data.get() + (start - w.start);
    }
    rangeCopy_.resize(static_cast<int>(std::min<int64_t>(end - start, INT32_MAX)));
    readAt(rangeCopy_.data(), start, rangeCopy_.size());
    return rangeCopy_.constData();
}

bool ScanSource::forEachPiece(int64_t start, int64_t end, const std::function<bool(const char*, int64_t)>& sink)
{
    end = std::min(end, size_);
    if (whole_)
        return start >= end || sink(wholeData_ + start, end - start);
    for (int64_t p = start; p < end;) {
        // 600,000 bytes from 0 go out as 262,144, 262,144 and 75,712. A sink must not keep the
        // pointer, since the next piece may reuse rangeCopy_.
        const int64_t piece = std::min(end - p, kWindowSize);
        if (!sink(rangePointer(p, p + piece), piece))
            return false;
        p += piece;
    }
    return true;
}

uint32_t ScanSource::unitAt(int64_t position, int unitSize, bool bigEndian)
{
    const uint8_t* b = block16At(position);
    uint32_t unit = 0;
    // Big-endian bytes 20 AC: i = 0 takes AC, i = 1 puts 20 above it, giving 0x20AC. At most 4
    // bytes fit the result.
    for (int i = 0; i < unitSize; ++i)
        unit |= static_cast<uint32_t>(b[bigEndian ? unitSize - 1 - i : i]) << (8 * i);
    return unit;
}
