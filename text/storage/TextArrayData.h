#pragma once

#include <QSharedData>
#include <QString>

#include <cstdint>
#include <memory>

template <typename T>
class GapBuffer;
template <typename T>
class ThreadLocal;
class TextFile;
class Uint64RunStyles;

// The text of a CSuperBuffer64 as a sequence of blocks: a block refers to a
// byte range of the document's file, or holds its bytes in memory (small heap
// blocks below 2,048 bytes, gap buffers above). A file of many gigabytes costs
// one block entry per loaded chunk, not its bytes. File blocks are read
// through two 4 MiB buffers per reading thread, each filled in 64 KiB pages as
// they are needed: a lone byte far from the last reads costs one page, while
// callers that walk whole pieces (rangePointer) get the whole buffer.
//
// Shared by reference count between the storage and its snapshots; several
// threads may read at once (each through its own cache and buffers). Changes
// happen only on an unshared object, on the editing thread.
class TextArrayData : public QSharedData {
public:
    // Block value: bits 0-1 the kind, bits 16-63 the payload (file offset or address).
    enum Kind : uint64_t { FileBlock = 0, SmallBlock = 1, LargeBlock = 2, EmptyBlock = 3 };
    static constexpr int64_t kSmallBlockLimit = 2048;
    static constexpr int64_t kDemoteLimit = 1023;
    static constexpr int64_t kReadBufferSize = 4 * 1024 * 1024;
    static constexpr int64_t kReadPageSize = 64 * 1024;
    // The most bytes one memory block holds: a gap buffer addresses less than
    // 2 GiB, so insertions that would grow a block past this start new blocks.
    static constexpr int64_t kLargestMemoryBlock = int64_t(1) << 30;

    struct Cache;

    // memoryBlockLimit is kLargestMemoryBlock but for tests, which cannot
    // afford gigabytes to reach it (kept between kSmallBlockLimit and that).
    explicit TextArrayData(int64_t memoryBlockLimit = kLargestMemoryBlock);
    // Copy for copy on write: file blocks are shared, memory blocks copied.
    TextArrayData(const TextArrayData& other);
    TextArrayData& operator=(const TextArrayData&) = delete;
    ~TextArrayData();

    int64_t length() const { return length_; }
    char charAt(int64_t position) const;
    const char* rangePointer(int64_t position, int64_t* start, int64_t* end) const;
    // How many times a read buffer of this thread was given another part of
    // a file: a pointer that rangePointer handed out on the thread may hold
    // other bytes once this has moved. Stays put while the thread reads only
    // memory blocks and the parts its buffers hold.
    static const uint64_t* threadBufferRefills();
    int64_t getCharRange(char* buffer, int64_t position, int64_t count) const;
    const char* block16At(int64_t position, char* scratch) const;
    bool matchesText(const char* text, int64_t start, int64_t end) const;
    QString fileName() const;
    QString readError() const;
    // True when [start, end) lies wholly in memory blocks: such bytes are the
    // text's own even after the file failed to read.
    bool isInMemory(int64_t start, int64_t end) const;
    // The bytes of [position, end) from position on that are alike: one
    // stretch of the file (*fileOffset set to where it starts there) or held
    // in memory (*fromFile false).
    int64_t runAt(int64_t position, int64_t end, bool* fromFile, uint64_t* fileOffset) const;
    int64_t memoryBlockLimit() const { return memoryBlockLimit_; }
    std::shared_ptr<TextFile> file() const { return file_; }

    void setFile(const QString& name);
    void setFile(std::shared_ptr<TextFile> file);
    void insertBytes(int64_t position, int64_t count, const char* bytes);
    // Makes the bytes of record a memory block of their own at position,
    // taking the record over instead of copying them; false (record left to
    // the caller) where they are too few or too many for a block.
    bool adoptBlock(int64_t position, std::unique_ptr<GapBuffer<char>>& record);
    // Appends count bytes of the file from fileOffset on at position as a file
    // block (continuing the block before when it ends at that offset).
    void insertFileRange(int64_t position, uint64_t fileOffset, int64_t count);
    void deleteRange(int64_t position, int64_t count);
    // Every file block now refers to the same offset as its text position.
    void mapFileBlocksToTheirPositions();
    // The bytes of the memory blocks that end at or before end.
    int64_t memoryBytesBefore(int64_t end) const;
    // With a scratch file (TextFile::createScratch): appends the oldest memory
    // blocks that end at or before end to the file, and turns them into file
    // blocks, until at most keep bytes of such blocks remain in memory.
    // Returns the bytes moved, or -1 when the file could not take a block
    // (the blocks moved before it stay moved, that one stays in memory).
    int64_t moveToFile(int64_t end, int64_t keep);
    // Gives back the disk space of the scratch file before its first byte
    // that a block refers to, while no other copy of this text may still
    // read it.
    void releaseUnusedFile();
    void bumpChangeCounter() { ++changeCounter_; }
    uint64_t changeCounter() const { return changeCounter_; }
    int32_t blockCount() const;
    uint64_t blockValue(int32_t block) const;
    int64_t blockStart(int32_t block) const;
    static Kind kindOf(uint64_t value) { return static_cast<Kind>(value & 3); }

private:
    struct Piece;
    // wholeBuffer: a file block's piece is the whole read buffer (filled
    // first), else the filled pages around position.
    Piece pieceAt(int64_t position, bool wholeBuffer = false) const;
    Cache* cacheFor(int64_t position) const;
    Cache* localCache() const;
    void splitBlock(int64_t position);
    void trimBlock(int32_t block, int64_t from, int64_t to);
    void mergeBlocks(int32_t block);
    void setBlockValue(int32_t block, uint64_t value);
    void clearCaches();

    int64_t length_ = 0;
    int64_t memoryBlockLimit_;
    std::shared_ptr<TextFile> file_;
    std::unique_ptr<Uint64RunStyles> blocks_;
    uint64_t changeCounter_ = 1;
    std::unique_ptr<ThreadLocal<Cache>> caches_;
    // Renewed whenever the caches are cleared, so that a thread's shortcut to
    // its cache (localCache) never outlives the cache.
    uint64_t cacheSerial_;
};
