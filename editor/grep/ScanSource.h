#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class Snapshot;

// The bytes of the file a scanner searches: a file on disk or the text of a
// view (a document snapshot). Reads never touch memory the file backs, so a
// file that another process cuts short while it is searched cannot bring the
// program down. A file is read through two windows of 256 KiB with pread
// (the first read takes 16 KiB; a file that it holds needs no other read or
// stat),
// each with the first bytes of the next window behind it so that any 16-byte
// block of the window is contiguous; the windows are reused, so the search
// works on bytes still in the processor's cache. A search that wants the
// whole text in one piece (the regex engine) asks for it with loadWhole,
// which reads files up to kWholeLimit into one buffer. Bytes past the end
// read as 0. Bytes that could not be read (the file shrank) read as 0 too and
// set readFailed, which a replacement must not ignore.
//
// Pointers returned stay valid until the next call on the source. One
// scanner thread owns a source and reuses its buffers from file to file.
class ScanSource {
public:
    static constexpr int64_t kWindowSize = 256 * 1024;
    // Files up to this size can be read into one buffer.
    static constexpr int64_t kWholeLimit = 32 * 1024 * 1024;
    // The bytes of the next window that a window also holds.
    static constexpr int64_t kOverlap = 64;
    // The first read of a file: enough to judge its first bytes (binary or
    // text, the encoding), and the whole of most files. The rest of the
    // first window is read when the search goes on.
    static constexpr int64_t kFirstRead = 16 * 1024;

    ScanSource();
    ~ScanSource();
    ScanSource(const ScanSource&) = delete;
    ScanSource& operator=(const ScanSource&) = delete;

    // False (with the reason in error) when the path is no regular file or
    // cannot be opened.
    bool openFile(const QString& path, QString* error = nullptr);
    // The same for a name in the folder open as the handle (kept by the caller).
    bool openFileAt(int folder, const char* name, QString* error = nullptr);
    void openSnapshot(const std::shared_ptr<Snapshot>& snapshot);
    void close();

    int64_t size() const { return size_; }
    // The device and inode of the file on disk (0 for a snapshot).
    uint64_t device();
    uint64_t inode();
    // Where the open file really lies, links resolved (empty for a snapshot
    // or a path the system cannot name).
    QString realPath() const;
    bool isWhole() const { return whole_; }
    // Reads a file of at most kWholeLimit bytes into one buffer; whether
    // the text is in one piece now.
    bool loadWhole();
    // The whole text when isWhole, else null; followed by kOverlap zeros.
    const char* wholeData() const { return whole_ ? wholeData_ : nullptr; }
    bool readFailed() const { return readFailed_; }
    // Whether reads note if what they read is ASCII (off: a pass over every read saved).
    void setNotingAscii(bool on) { notingAscii_ = on; }
    // Every byte of the file on disk has been read, and all are ASCII (while noting).
    bool readAllAscii() const { return notingAscii_ && !nonAscii_ && asciiUpTo_ >= size_ && !snapshot_; }

    uint8_t byteAt(int64_t position);
    const uint8_t* block16At(int64_t position);
    // The contiguous bytes that hold the position, with their bounds; null
    // outside the text.
    const char* run(int64_t position, int64_t* runStart, int64_t* runEnd);
    const char* rangePointer(int64_t start, int64_t end);
    // Hands [start, end) to the sink in pieces; false when the sink refuses one.
    bool forEachPiece(int64_t start, int64_t end, const std::function<bool(const char*, int64_t)>& sink);
    // The code unit at the position, little-endian unless bigEndian.
    uint32_t unitAt(int64_t position, int unitSize, bool bigEndian);

private:
    struct Window {
        std::unique_ptr<char[]> data;
        int64_t start = 0;
        int64_t end = 0; // the bytes held, overlap included
    };

    // Takes on the file just opened as fd_ (or its failure).
    bool adoptOpened(QString* error);
    // Reads count bytes at the position; short reads are zero-filled and
    // reported through readFailed_.
    void readAt(char* out, int64_t position, int64_t count);
    // Reads the first window; false when the file must be stat'ed to be
    // known (it filled the window, or the read failed or gave nothing).
    bool readFirstWindow();
    bool statOpenFile(QString* error);
    void completeFirstWindow();
    // Bytes [start, end) of the file were just read into bytes.
    void noteRead(const char* bytes, int64_t start, int64_t end);
    // The window that holds [position, position + 16), loaded when needed.
    Window& windowFor(int64_t position);
    void resetState();

    int fd_ = -1;
    std::shared_ptr<Snapshot> snapshot_;
    int64_t size_ = 0;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    bool whole_ = false;
    bool readFailed_ = false;
    // The device and inode are known (a small file is not stat'ed unless asked).
    bool statKnown_ = false;
    // The first window holds the first read only, of a longer file.
    bool firstPartial_ = false;
    // The bytes read so far from the start on are ASCII up to here; a byte
    // beyond ASCII has been read.
    int64_t asciiUpTo_ = 0;
    bool nonAscii_ = false;
    bool notingAscii_ = false;
    // buffer_, or the first window when it holds the whole file.
    const char* wholeData_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    int64_t bufferCapacity_ = 0;
    Window windows_[2];
    int current_ = 0;
    int64_t cachedPosition_ = -1;
    uint8_t cachedByte_ = 0;
    QByteArray rangeCopy_;
    alignas(16) uint8_t scratch_[16] = {};
};
