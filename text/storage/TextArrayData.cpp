/*
 * Holds a text as a row of blocks, each a run of blocks_ whose 64-bit value says where its bytes
 * lie: in a malloc buffer, in a gap buffer, in a file, or nowhere, which reads as zeros. Reads
 * find the block through the thread's Cache, and file blocks go on through its two read buffers.
 * Edits split, grow, trim and join blocks, keeping runs, owned data and length_ in step; they take
 * no lock, so no thread may read meanwhile. A raised changeCounter_ makes caches look their block
 * up again, and a new cacheSerial_ makes threads fetch a new cache.
 */
#include "text/storage/TextArrayData.h"

#include "text/storage/GapBuffer.h"
#include "text/storage/RunStyles.h"
#include "text/storage/TextFile.h"
#include "text/storage/ThreadLocal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {
using Record = GapBuffer<char>;

// Stands for a byte that cannot be had, outside the text or past the file's end, so that callers
// still get a valid pointer to one zero.
const char kZeroByte = 0;

uint64_t makeValue(TextArrayData::Kind kind, uint64_t payload)
{
    // The kind takes the low 16 bits and the payload the 48 above them: payload 5 gives 0x50000
    // plus the kind.
    return (payload << 16) | kind;
}

uint64_t payloadOf(uint64_t value)
{
    return value >> 16;
}

char* smallOf(uint64_t value)
{
    return reinterpret_cast<char*>(static_cast<uintptr_t>(payloadOf(value)));
}

Record* largeOf(uint64_t value)
{
    return reinterpret_cast<Record*>(static_cast<uintptr_t>(payloadOf(value)));
}

uint64_t addressValue(TextArrayData::Kind kind, const void* address)
{
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
    // The payload holds 48 bits: user-space addresses fit them.
    Q_ASSERT((bits >> 48) == 0);
    return makeValue(kind, bits);
}

// A memory block holding a copy of count bytes.
uint64_t makeMemoryBlock(const char* bytes, int64_t count)
{
    // Neither the value nor the buffer records a small block's size. It is the length of the
    // block's run, so data and run must change together.
    if (count < TextArrayData::kSmallBlockLimit) {
        // Asking for at least one byte keeps a null result meaning failure, since malloc may give
        // null for zero bytes.
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(std::max<int64_t>(count, 1))));
        if (!buffer)
            throw std::bad_alloc();
        std::memcpy(buffer, bytes, static_cast<size_t>(count));
        return addressValue(TextArrayData::SmallBlock, buffer);
    }
    // The unique_ptr frees the record should the insertion fail. release hands it over to the
    // value, and freeBlockData ends it later.
    std::unique_ptr<Record> record(new Record);
    if (!record->insertFromArray(0, bytes, count))
        throw std::bad_alloc();
    return addressValue(TextArrayData::LargeBlock, record.release());
}

// Frees what the value points to but cannot clear the value in its run, so the caller must replace
// it or delete the run. File and empty blocks own nothing.
void freeBlockData(uint64_t value)
{
    switch (TextArrayData::kindOf(value)) {
    case TextArrayData::SmallBlock:
        std::free(smallOf(value));
        break;
    case TextArrayData::LargeBlock: {
        std::unique_ptr<Record> gone(largeOf(value));
        break;
    }
    default:
        break;
    }
}

// A record left small becomes a small block again.
uint64_t demoteIfSmall(uint64_t value)
{
    Record* record = largeOf(value);
    if (record->length() > TextArrayData::kDemoteLimit)
        return value;
    // The copy is complete before the old record is freed, so running out of memory here leaves
    // the old value usable.
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(record->length()) + 1]);
    record->copyRange(bytes.get(), 0, record->length());
    const uint64_t small = makeMemoryBlock(bytes.get(), record->length());
    freeBlockData(value);
    return small;
}

// One count for every text the thread reads: a holder of a run compares it
// without finding its text's cache, and a refill for another text costs it no
// more than asking for its run again.
thread_local uint64_t bufferRefills = 0;

} // namespace

// Consecutive bytes of the text: data points at the byte of position start, end is exclusive, and
// data is null for an empty block, whose bytes all read as zero.
struct TextArrayData::Piece {
    const char* data;
    int64_t start;
    int64_t end;
};

// One thread's reading state: the block it looked up last, valid while counter equals the text's
// changeCounter_, and two file buffers, so that reading two distant places in turn need not refill
// each time. It holds its own reference to the file, which is why setFile clears the caches.
struct TextArrayData::Cache {
    using Owner = TextArrayData;
    static constexpr int kPages = static_cast<int>(kReadBufferSize / kReadPageSize);
    static_assert(kPages == 64, "a read buffer's filled pages are one 64-bit word");

    // One aligned 4 MiB piece of the file; bit k of filled says that page k
    // holds the file's bytes.
    struct Buffer {
        // With both ends at -1 no offset is contained until the buffer is first aimed at a piece
        // of the file.
        int64_t start = -1;
        int64_t end = -1;
        uint64_t filled = 0;
        std::unique_ptr<char[]> data;
        bool contains(int64_t offset) const { return start <= offset && offset < end; }
        int pageOf(int64_t offset) const { return static_cast<int>((offset - start) / kReadPageSize); }
        // contains has to come first, because the shift is defined only for pages 0 to 63.
        bool holds(int64_t offset) const { return contains(offset) && ((filled >> pageOf(offset)) & 1); }
    };

    explicit Cache(Owner* owner)
        : owner(owner), file(owner->file_), fileSize(file ? file->size() : 0)
    {
    }

    // A scratch file grows while texts read it: a buffer cut short by the
    // old end reaches as far as the file now does, and its last page, read
    // only in part, is read again.
    void followFileSize()
    {
        const int64_t size = file ? file->size() : 0;
        if (size <= fileSize) {
            fileSize = size;
            return;
        }
        fileSize = size;
        for (Buffer* buffer : {&current, &other}) {
            if (buffer->start < 0)
                continue;
            const int64_t end = std::min(buffer->start + kReadBufferSize, fileSize);
            if (end <= buffer->end)
                continue;
            // With pages of 64 KiB, a buffer that ended 100,000 bytes in has page 1 read only up
            // to there. The bit of page 1 is cleared, while page 0, read in full, stays.
            if (buffer->end > buffer->start && (buffer->end - buffer->start) % kReadPageSize != 0)
                buffer->filled &= ~(uint64_t(1) << buffer->pageOf(buffer->end - 1));
            buffer->end = end;
        }
    }

    bool holds(int64_t offset) const { return current.holds(offset) || other.holds(offset); }

    // The read buffer for file offset f with f's page filled (every page when
    // wholeBuffer); null when the offset lies past the file.
    Buffer* bufferFor(int64_t f, bool wholeBuffer)
    {
        // The current buffer is tried first, then the other, which becomes the current one.
        // Swapping moves only the owners, so pointers into the data stay right.
        if (!current.contains(f)) {
            if (other.contains(f)) {
                std::swap(current, other);
            } else {
                if (!file)
                    return nullptr;
                if (f >= fileSize) {
                    char probe;
                    file->read(f, &probe, 1); // records that the text refers past the file
                    return nullptr;
                }
                // The first fill takes current as it is. Later ones swap first, so the buffer used
                // last survives and the older one is overwritten.
                if (current.end >= 0)
                    std::swap(current, other);
                // Pointers given out earlier may lead into the buffer about to be overwritten;
                // their holders notice by the changed count.
                ++bufferRefills;
                if (!current.data)
                    current.data.reset(new char[kReadBufferSize]);
                // Rounds down to a multiple of 4 MiB: offset 5 MiB lies in the piece from 4 to 8
                // MiB, which is cut short where the file ends.
                current.start = f - f % kReadBufferSize;
                current.end = current.start + std::min<int64_t>(kReadBufferSize, fileSize - current.start);
                current.filled = 0;
            }
        }
        if (wholeBuffer)
            fillPages(current, 0, current.pageOf(current.end - 1));
        else
            fillPages(current, current.pageOf(f), current.pageOf(f));
        return &current;
    }

    // Reads the pages first..last of a buffer that are not filled yet, one
    // read for each run of them.
    void fillPages(Buffer& buffer, int first, int last)
    {
        for (int k = first; k <= last;) {
            if ((buffer.filled >> k) & 1) {
                ++k;
                continue;
            }
            // Extends e over the unfilled pages after k. If 2 and 3 are empty and 4 is filled, one
            // read covers both: count is 2, and the mask is binary 11 shifted up by 2.
            int e = k;
            while (e < last && !((buffer.filled >> (e + 1)) & 1))
                ++e;
            const int64_t from = buffer.start + k * kReadPageSize;
            const int64_t to = std::min(buffer.end, buffer.start + (e + 1) * kReadPageSize);
            file->read(from, buffer.data.get() + (from - buffer.start), to - from);
            const int count = e - k + 1;
            // Shifting a 64-bit number by 64 is undefined, so a run of all 64 pages gets its mask
            // of ones directly.
            buffer.filled |= (count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1)) << k;
            k = e + 1;
        }
    }

    // The file offsets [*from, *to) of the run of filled pages around f.
    static void filledRun(const Buffer& buffer, int64_t f, int64_t* from, int64_t* to)
    {
        // The page of f must be filled already. With pages 1 to 3 filled and f in page 2, below
        // has only bit 0 set, so first is 1; the lowest bit set in above is bit 1, for page 4, so
        // last is 2 + 1 = 3.
        const int k = buffer.pageOf(f);
        const uint64_t empty = ~buffer.filled;
        const uint64_t below = k == 0 ? 0 : empty & ((uint64_t(1) << k) - 1);
        // For page 63 the shift would be by 64, which is undefined; no page follows it anyway.
        const uint64_t above = k == 63 ? 0 : empty >> (k + 1);
        const int first = below ? 64 - __builtin_clzll(below) : 0;
        const int last = above ? k + __builtin_ctzll(above) : 63;
        *from = buffer.start + first * kReadPageSize;
        *to = std::min(buffer.end, buffer.start + (last + 1) * kReadPageSize);
    }

    Owner* owner;
    uint64_t counter = 0;
    std::shared_ptr<TextFile> file;
    int64_t fileSize;
    Buffer current;
    Buffer other;
    int32_t block = 0;
    uint64_t value = 0;
    // An empty range, so the first query finds its position outside and looks the block up.
    int64_t blockStart = INT64_MAX;
    int64_t blockEnd = 0;
};

namespace {
// The texts of the process share this count, which starts at 1, so the 0 in an unused slot of
// localCache matches none of them. Only uniqueness matters, hence the relaxed order.
uint64_t nextTextCacheSerial()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// The limit is held between kSmallBlockLimit and kLargestMemoryBlock. A smaller one would leave
// adoptBlock no length that it accepts.
TextArrayData::TextArrayData(int64_t memoryBlockLimit)
    : memoryBlockLimit_(std::max<int64_t>(kSmallBlockLimit, std::min(memoryBlockLimit, kLargestMemoryBlock))),
      blocks_(new Uint64RunStyles(0)), caches_(new ThreadLocal<Cache>(this)), cacheSerial_(nextTextCacheSerial())
{
}

// Copies the memory blocks' bytes, so that each text frees its own, while file blocks keep their
// offsets into the file that both now use. The copy gets caches and a serial of its own, and
// QSharedData's copy constructor starts its reference count at 0.
TextArrayData::TextArrayData(const TextArrayData& other)
    : QSharedData(other), length_(other.length_), memoryBlockLimit_(other.memoryBlockLimit_), file_(other.file_),
      blocks_(new Uint64RunStyles(other.length_)), caches_(new ThreadLocal<Cache>(this)),
      cacheSerial_(nextTextCacheSerial())
{
    // Being counted as a user keeps releaseUnusedFile of the other text from dropping file ranges
    // that this one still reads.
    if (file_)
        file_->addUser();
    const int32_t runs = other.blocks_->runCount();
    for (int32_t r = 0; r < runs; ++r) {
        const int64_t start = other.blocks_->runStart(r);
        const int64_t end = other.blocks_->runEnd(r);
        uint64_t value = other.blocks_->valueOfRun(r);
        if (kindOf(value) == SmallBlock) {
            value = makeMemoryBlock(smallOf(value), end - start);
        } else if (kindOf(value) == LargeBlock) {
            const Record* record = largeOf(value);
            // A gap buffer is copied out flat, and makeMemoryBlock chooses the kind anew from the
            // length, so a short record becomes a small block in the copy.
            std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(record->length()) + 1]);
            record->copyRange(bytes.get(), 0, record->length());
            value = makeMemoryBlock(bytes.get(), record->length());
        }
        blocks_->fillRange(start, value, end - start);
    }
}

TextArrayData::~TextArrayData()
{
    caches_->clear();
    if (file_)
        file_->removeUser();
    const int32_t runs = blocks_->runCount();
    // A run without length owns nothing: after the whole text was deleted its value may still name
    // data that deleteRange has freed, and freeing it again would corrupt the heap.
    for (int32_t r = 0; r < runs; ++r)
        if (blocks_->runEnd(r) > blocks_->runStart(r))
            freeBlockData(blocks_->valueOfRun(r));
}

int32_t TextArrayData::blockCount() const
{
    return length_ == 0 ? 0 : blocks_->runCount();
}

uint64_t TextArrayData::blockValue(int32_t block) const
{
    return blocks_->valueOfRun(block);
}

int64_t TextArrayData::blockStart(int32_t block) const
{
    return blocks_->runStart(block);
}

void TextArrayData::clearCaches()
{
    caches_->clear();
    // Dropping the caches alone would leave pointers to them in the threads' slots of localCache;
    // the new serial makes those slots miss.
    cacheSerial_ = nextTextCacheSerial();
}

QString TextArrayData::fileName() const
{
    return file_ ? file_->name() : QString();
}

QString TextArrayData::readError() const
{
    return file_ && file_->hasError() ? file_->error() : QString();
}

// Goes from block to block. An empty block counts as not in memory, and a range without any text
// position gives true.
bool TextArrayData::isInMemory(int64_t start, int64_t end) const
{
    for (int64_t at = std::max<int64_t>(0, start); at < std::min(end, length_);) {
        const int32_t run = blocks_->runFromPosition(at);
        const Kind kind = kindOf(blocks_->valueOfRun(run));
        if (kind != SmallBlock && kind != LargeBlock)
            return false;
        at = blocks_->runEnd(run);
    }
    return true;
}

// Measures how far the bytes from position on share one source: an unbroken stretch of the file,
// or blocks not read from it. Blocks at 0 to 100 and 100 to 150 with file offsets 500 and 600 give
// 150 from position 0, with *fileOffset 500. *fileOffset is set only for file bytes, and a
// position outside the text gives 0.
int64_t TextArrayData::runAt(int64_t position, int64_t end, bool* fromFile, uint64_t* fileOffset) const
{
    end = std::min(end, length_);
    *fromFile = false;
    if (position < 0 || position >= end)
        return 0;
    int32_t run = blocks_->runFromPosition(position);
    uint64_t value = blocks_->valueOfRun(run);
    *fromFile = kindOf(value) == FileBlock && file_;
    if (*fromFile)
        *fileOffset = payloadOf(value) + static_cast<uint64_t>(position - blocks_->runStart(run));
    int64_t at = blocks_->runEnd(run);
    while (at < end) {
        const uint64_t previous = value;
        const int64_t previousStart = blocks_->runStart(run);
        run = blocks_->runFromPosition(at);
        value = blocks_->valueOfRun(run);
        const bool file = kindOf(value) == FileBlock && file_;
        // A file block goes on only where the next one starts where it ended in the file.
        if (file != *fromFile ||
            (file && payloadOf(value) != payloadOf(previous) + static_cast<uint64_t>(at - previousStart)))
            break;
        at = blocks_->runEnd(run);
    }
    return std::min(at, end) - position;
}

void TextArrayData::setFile(const QString& name)
{
    setFile(name.isEmpty() ? std::shared_ptr<TextFile>() : std::make_shared<TextFile>(name));
}

void TextArrayData::setFile(std::shared_ptr<TextFile> file)
{
    // The caches go first because each holds the old file; new ones take over file_ when a thread
    // next reads.
    clearCaches();
    if (file_)
        file_->removeUser();
    file_ = std::move(file);
    if (file_)
        file_->addUser();
    ++changeCounter_;
}

TextArrayData::Cache* TextArrayData::localCache() const
{
    // Every byte read asks for the thread's cache: the caches this thread used
    // last are kept without the map's lock. The serial never repeats, so a
    // cleared cache, or a text gone and another made at its address, is never
    // taken for the current one.
    struct Last {
        uint64_t serial = 0;
        Cache* cache = nullptr;
    };
    // Four slots let a thread alternate between a few texts. Two whose serials are equal modulo 4,
    // such as 1 and 5, share a slot and go through the map at each change.
    thread_local Last recent[4];
    Last& last = recent[cacheSerial_ % 4];
    if (last.serial != cacheSerial_) {
        last.cache = caches_->local();
        last.serial = cacheSerial_;
    }
    return last.cache;
}

TextArrayData::Cache* TextArrayData::cacheFor(int64_t position) const
{
    Cache* cache = localCache();
    // The block is looked up again when the text's counter has moved on or the position has left
    // the cached block; reads that stay inside one block skip the run table.
    if (cache->counter != changeCounter_ || position < cache->blockStart || position >= cache->blockEnd) {
        // For a scratch file a raised counter may mean that moveToFile appended to it, so the
        // buffers must follow its size before they are used.
        if (cache->counter != changeCounter_ && cache->file && cache->file->isScratch())
            cache->followFileSize();
        cache->counter = changeCounter_;
        cache->block = blocks_->runFromPosition(position);
        cache->value = blocks_->valueOfRun(cache->block);
        cache->blockStart = blocks_->runStart(cache->block);
        cache->blockEnd = blocks_->runEnd(cache->block);
    }
    return cache;
}

TextArrayData::Piece TextArrayData::pieceAt(int64_t position, bool wholeBuffer) const
{
    Cache* cache = cacheFor(position);
    const uint64_t value = cache->value;
    const int64_t start = cache->blockStart;
    const int64_t end = cache->blockEnd;
    switch (kindOf(value)) {
    case SmallBlock:
        return {smallOf(value), start, end};
    case LargeBlock: {
        const Record* record = largeOf(value);
        // The bytes before the gap and those after it are two pieces. With the gap at 40 in a
        // block that starts at 100, position 139 falls in the first and 140 in the second.
        const int64_t part1 = record->gapPosition();
        if (position - start < part1)
            return {record->firstPart(), start, start + part1};
        return {record->secondPart(), start + part1, end};
    }
    case EmptyBlock:
        return {nullptr, start, end};
    case FileBlock:
        break;
    }
    const int64_t offset = static_cast<int64_t>(payloadOf(value));
    const int64_t f = offset + (position - start);
    Cache::Buffer* buffer = cache->bufferFor(f, wholeBuffer);
    // Past the file's end, or without a file, each position is a piece of its own holding one
    // zero.
    if (!buffer)
        return {&kZeroByte, position, position + 1};
    int64_t from = 0;
    int64_t to = 0;
    Cache::filledRun(*buffer, f, &from, &to);
    // Turns file offsets back into text positions and clips them to the block. A long block
    // starting at 1000 with offset 70000, of which the page from 65536 to 131072 is filled, gives
    // the piece 1000 to 62072, as 1000 + 131072 - 70000 is 62072.
    const int64_t pieceStart = std::max(start, start + from - offset);
    const int64_t pieceEnd = std::min(end, start + to - offset);
    return {buffer->data.get() + (offset + (pieceStart - start) - buffer->start), pieceStart, pieceEnd};
}

char TextArrayData::charAt(int64_t position) const
{
    if (position < 0 || position >= length_)
        return 0;
    // Line queries ask for single bytes by the thousand: a byte of a file block
    // in the thread's current buffer is answered without making a piece.
    const Cache* cache = cacheFor(position);
    if (kindOf(cache->value) == FileBlock) {
        const int64_t f = static_cast<int64_t>(payloadOf(cache->value)) + (position - cache->blockStart);
        // Only the current buffer is asked here. Any other case goes through pieceAt, which may
        // swap or fill buffers.
        if (cache->current.holds(f))
            return cache->current.data[static_cast<size_t>(f - cache->current.start)];
    }
    const Piece piece = pieceAt(position);
    return piece.data ? piece.data[position - piece.start] : 0;
}

const uint64_t* TextArrayData::threadBufferRefills()
{
    // This is the address of the calling thread's own count, so it serves only readers on that
    // thread.
    return &bufferRefills;
}

const char* TextArrayData::rangePointer(int64_t position, int64_t* start, int64_t* end) const
{
    if (position < 0 || position >= length_) {
        *start = position;
        *end = position + 1;
        return &kZeroByte;
    }
    // Filling every page makes the piece reach as far as the buffer and the block allow. The
    // pointer may go stale once the thread's buffers are refilled or the text changes, and it is
    // null for an empty block.
    const Piece piece = pieceAt(position, true);
    *start = piece.start;
    *end = piece.end;
    return piece.data;
}

int64_t TextArrayData::getCharRange(char* buffer, int64_t position, int64_t count) const
{
    if (position < 0 || count <= 0)
        return 0;
    // Cuts the request to the text: 16 bytes asked for at position 90 of 100 give 10. A position
    // at or past the end gives 0 and leaves the buffer untouched.
    const int64_t n = std::min(count, length_ - position);
    if (n <= 0)
        return 0;
    int64_t done = 0;
    while (done < n) {
        const int64_t at = position + done;
        Cache* cache = cacheFor(at);
        // One step never crosses a block's end, because the next block's bytes may lie somewhere
        // else.
        const int64_t wanted = std::min(n - done, cache->blockEnd - at);
        if (kindOf(cache->value) == FileBlock && cache->file) {
            // Bytes that no read buffer holds come straight from the file: a few
            // kilobytes need not cost a read of buffer pages.
            const int64_t f = static_cast<int64_t>(payloadOf(cache->value)) + (at - cache->blockStart);
            // Only the first byte's page is tested. If no buffer holds it, the block's whole share
            // is read directly, even where a later page is buffered, and the buffers stay as they
            // were.
            if (!cache->holds(f)) {
                cache->file->read(f, buffer + done, wanted);
                done += wanted;
                continue;
            }
        }
        const Piece piece = pieceAt(at);
        // A piece may stop at the gap or before an unfilled page, earlier than the block; the loop
        // then comes round for the rest.
        const int64_t take = std::min(wanted, piece.end - at);
        if (piece.data)
            std::memcpy(buffer + done, piece.data + (at - piece.start), static_cast<size_t>(take));
        else
            std::memset(buffer + done, 0, static_cast<size_t>(take));
        done += take;
    }
    return n;
}

// Gives a direct pointer only when 16 bytes follow in one piece. Otherwise they are gathered in
// scratch, which must hold 16 bytes; places outside the text stay zero, so position 90 of 100
// gives 10 bytes and 6 zeros.
const char* TextArrayData::block16At(int64_t position, char* scratch) const
{
    if (position >= 0 && position < length_) {
        const Piece piece = pieceAt(position);
        if (piece.data && piece.end - position >= 16)
            return piece.data + (position - piece.start);
    }
    std::memset(scratch, 0, 16);
    getCharRange(scratch, position, 16);
    return scratch;
}

bool TextArrayData::matchesText(const char* text, int64_t start, int64_t end) const
{
    // An empty range matches before the bounds are looked at, so it does so even outside the text.
    if (end <= start)
        return true;
    if (start < 0 || end > length_)
        return false;
    for (int64_t at = start; at < end;) {
        const Piece piece = pieceAt(at);
        const int64_t take = std::min(end, piece.end) - at;
        if (piece.data) {
            if (std::memcmp(piece.data + (at - piece.start), text + (at - start), static_cast<size_t>(take)) != 0)
                return false;
        } else {
            // An empty block reads as zeros and therefore matches only zero bytes.
            for (int64_t i = 0; i < take; ++i)
                if (text[at - start + i] != 0)
                    return false;
        }
        at += take;
    }
    return true;
}

void TextArrayData::setBlockValue(int32_t block, uint64_t value)
{
    // Replaces the run's value and nothing else: the old data must already be freed or taken over
    // by the new value.
    blocks_->setRunValue(block, value);
}

// Makes position a boundary between blocks that hold data, so that a following insertSpace and
// fillRange leave no value describing bytes on both sides of it. At an existing boundary nothing
// happens.
void TextArrayData::splitBlock(int64_t position)
{
    const int32_t r = blocks_->runFromPosition(position);
    const int64_t start = blocks_->runStart(r);
    const int64_t end = blocks_->runEnd(r);
    if (position <= start || position >= end)
        return;
    const uint64_t value = blocks_->valueOfRun(r);
    const int64_t head = position - start;
    const int64_t tail = end - position;
    switch (kindOf(value)) {
    case FileBlock:
        // The tail goes on in the file where the head stops: a block 100 to 200 at offset 1000,
        // split at 130, leaves 30 bytes at 1000 and 70 at 1030.
        blocks_->fillRange(position, makeValue(FileBlock, payloadOf(value) + static_cast<uint64_t>(head)), tail);
        break;
    case SmallBlock: {
        char* bytes = smallOf(value);
        const uint64_t tailValue = makeMemoryBlock(bytes + head, tail);
        // The tail is already copied when the buffer shrinks. If shrinking fails, the old buffer
        // still holds the head and stays in use. head is at least 1 here, so realloc is not asked
        // for 0 bytes.
        char* shrunk = static_cast<char*>(std::realloc(bytes, static_cast<size_t>(head)));
        setBlockValue(r, addressValue(SmallBlock, shrunk ? shrunk : bytes));
        blocks_->fillRange(position, tailValue, tail);
        break;
    }
    case LargeBlock: {
        Record* record = largeOf(value);
        std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(tail)]);
        record->copyRange(bytes.get(), static_cast<int32_t>(head), static_cast<int32_t>(tail));
        const uint64_t tailValue = makeMemoryBlock(bytes.get(), tail);
        // The head stays in its gap buffer however short it has become; it is not turned into a
        // small block here.
        record->deleteRange(head, tail);
        blocks_->fillRange(position, tailValue, tail);
        break;
    }
    case EmptyBlock:
        break;
    }
}

// Takes bytes into memory, growing a block at position when it can. bytes must not point into this
// text, whose buffers may move before they are read. A position outside 0 to length_ inserts
// nothing; length_ itself appends.
void TextArrayData::insertBytes(int64_t position, int64_t count, const char* bytes)
{
    // Cuts a long insertion into pieces of the limit: 2.5 times the limit gives two full pieces
    // and one half, each placed behind the last.
    while (count > memoryBlockLimit_) {
        insertBytes(position, memoryBlockLimit_, bytes);
        position += memoryBlockLimit_;
        bytes += memoryBlockLimit_;
        count -= memoryBlockLimit_;
    }
    if (count <= 0 || position < 0 || position > length_)
        return;
    int32_t d = blocks_->runFromPosition(position);
    int64_t start = blocks_->runStart(d);
    int64_t end = blocks_->runEnd(d);
    bool previous = false;
    // At a block's start the memory block before it is preferred, so insertions that follow one
    // another grow one block. If that block is full, the bytes get a block of their own even where
    // the next one has room.
    if (position == start && d > 0 && length_ > 0) {
        const uint64_t before = blocks_->valueOfRun(d - 1);
        if (kindOf(before) == SmallBlock || kindOf(before) == LargeBlock) {
            --d;
            start = blocks_->runStart(d);
            end = blocks_->runEnd(d);
            previous = true;
        }
    }
    const uint64_t value = blocks_->valueOfRun(d);
    // A memory block grows only while it stays within the limit; otherwise the
    // bytes become a block of their own beside it.
    const bool memory = length_ > 0 && end > start && (kindOf(value) == SmallBlock || kindOf(value) == LargeBlock) &&
                        end - start + count <= memoryBlockLimit_;
    if (memory) {
        const int64_t offset = position - start;
        const int64_t size = end - start;
        if (kindOf(value) == SmallBlock && size + count < kSmallBlockLimit) {
            char* grown = static_cast<char*>(std::realloc(smallOf(value), static_cast<size_t>(size + count)));
            if (!grown)
                throw std::bad_alloc();
            // The bytes behind the insertion point move up by count before the new ones fill the
            // room. Old and new places can overlap, hence memmove.
            std::memmove(grown + offset + count, grown + offset, static_cast<size_t>(size - offset));
            std::memcpy(grown + offset, bytes, static_cast<size_t>(count));
            setBlockValue(d, addressValue(SmallBlock, grown));
        } else if (kindOf(value) == SmallBlock) {
            // From kSmallBlockLimit bytes on the block becomes a gap buffer. The old buffer is
            // freed only after both insertions succeeded, so a throw leaves the text as it was.
            std::unique_ptr<Record> record(new Record);
            const char* old = smallOf(value);
            if (!record->insertFromArray(0, old, size) || !record->insertFromArray(offset, bytes, count))
                throw std::bad_alloc();
            std::free(smallOf(value));
            setBlockValue(d, addressValue(LargeBlock, record.release()));
        } else if (!largeOf(value)->insertFromArray(offset, bytes, count)) {
            throw std::bad_alloc();
        }
        // The space must open inside the grown block's own run, or a neighbour would get the
        // length. Appending at 100 to a block 0 to 100 opens it at 99; after stepping back to the
        // previous block, position - 1 does the same.
        blocks_->insertSpace(previous ? position - 1 : std::min(position, end - 1), count, 1);
    } else {
        splitBlock(position);
        // makeMemoryBlock may throw, so it runs before blocks_ gets the room and length_ the
        // count.
        const uint64_t block = makeMemoryBlock(bytes, count);
        blocks_->insertSpace(position, count, 1);
        blocks_->fillRange(position, block, count);
    }
    length_ += count;
}

// Takes over a finished gap buffer without copying it. On true the text owns the record and the
// caller's pointer is null. On false, for a null record, a length outside kSmallBlockLimit to
// memoryBlockLimit_ or a bad position, the caller keeps it.
bool TextArrayData::adoptBlock(int64_t position, std::unique_ptr<Record>& record)
{
    const int64_t count = record ? record->length() : 0;
    if (count < kSmallBlockLimit || count > memoryBlockLimit_ || position < 0 || position > length_)
        return false;
    splitBlock(position);
    blocks_->insertSpace(position, count, 1);
    blocks_->fillRange(position, addressValue(LargeBlock, record.release()), count);
    length_ += count;
    return true;
}

// Reads nothing from the file; the block only notes where its bytes lie, and they are fetched when
// asked for.
void TextArrayData::insertFileRange(int64_t position, uint64_t fileOffset, int64_t count)
{
    if (count <= 0 || position < 0 || position > length_)
        return;
    if (position > 0) {
        const int32_t w = blocks_->runFromPosition(position - 1);
        const uint64_t value = blocks_->valueOfRun(w);
        const int64_t start = blocks_->runStart(w);
        const int64_t end = blocks_->runEnd(w);
        // A block that ends here and whose file bytes end at fileOffset is simply made longer: 100
        // bytes from offset 500, followed by an insertion from offset 600, stay one block. Opening
        // the space at position - 1 puts it into that block's run.
        if (end == position && kindOf(value) == FileBlock &&
            payloadOf(value) + static_cast<uint64_t>(end - start) == fileOffset) {
            blocks_->insertSpace(position - 1, count, 1);
            length_ += count;
            return;
        }
    }
    splitBlock(position);
    blocks_->insertSpace(position, count, 1);
    blocks_->fillRange(position, makeValue(FileBlock, fileOffset), count);
    length_ += count;
}

// Takes the bytes [from, to) out of one block's data but leaves its run length to the caller,
// which must delete the range from blocks_ next. A block covered whole has its data freed, and its
// stale value goes with its run.
void TextArrayData::trimBlock(int32_t block, int64_t from, int64_t to)
{
    const int64_t start = blocks_->runStart(block);
    const int64_t end = blocks_->runEnd(block);
    if (to <= from)
        return;
    const uint64_t value = blocks_->valueOfRun(block);
    if (from <= start && to >= end) {
        freeBlockData(value);
        return;
    }
    switch (kindOf(value)) {
    case FileBlock:
        // The tail needs an offset of its own: deleting 20 to 50 from a block 0 to 100 at offset
        // 500 splits at 50, where the tail gets 550. If the range reaches the block's end,
        // shortening the run is enough.
        if (to < end)
            splitBlock(to);
        break;
    case SmallBlock: {
        char* bytes = smallOf(value);
        // Closes the hole before shrinking. Blocks covered whole were dealt with above, so some
        // bytes remain and realloc is not asked for 0. If it fails, the old buffer still serves.
        std::memmove(bytes + (from - start), bytes + (to - start), static_cast<size_t>(end - to));
        char* shrunk = static_cast<char*>(std::realloc(bytes, static_cast<size_t>((end - start) - (to - from))));
        if (shrunk && shrunk != bytes)
            setBlockValue(block, addressValue(SmallBlock, shrunk));
        break;
    }
    case LargeBlock: {
        largeOf(value)->deleteRange(from - start, to - from);
        // A record cut down to kDemoteLimit bytes or fewer is freed and replaced, so the new value
        // must be stored.
        const uint64_t demoted = demoteIfSmall(value);
        if (demoted != value)
            setBlockValue(block, demoted);
        break;
    }
    case EmptyBlock:
        break;
    }
}

void TextArrayData::deleteRange(int64_t position, int64_t count)
{
    if (count <= 0 || position < 0 || position >= length_)
        return;
    count = std::min(count, length_ - position);
    const int64_t end = position + count;
    const int32_t i = blocks_->runFromPosition(position);
    const int64_t blockEnd = blocks_->runEnd(i);
    if (end <= blockEnd) {
        trimBlock(i, position, end);
        blocks_->deleteRange(position, count);
    } else {
        // j holds the first byte that is kept, or is the last block when the deletion runs to the
        // text's end. The range leaves blocks_ only after all data is dealt with, so i, j and the
        // starts stay right until then.
        const int32_t j = blocks_->runFromPosition(end);
        for (int32_t k = i + 1; k < j; ++k)
            freeBlockData(blocks_->valueOfRun(k));
        // If the deletion ends exactly where j starts, the range passed is empty and j stays
        // whole. Splitting a file block here shifts only runs after j, so i is still right.
        if (j > i && end < length_)
            trimBlock(j, blocks_->runStart(j), end);
        else if (j > i)
            freeBlockData(blocks_->valueOfRun(j));
        trimBlock(i, position, blockEnd);
        blocks_->deleteRange(position, count);
    }
    length_ -= count;
    // Blocks that now meet at the deletion are joined when their kinds allow.
    if (position > 0 && position < length_) {
        const int32_t left = blocks_->runFromPosition(position - 1);
        // Deleting inside one memory block leaves no boundary at position, and then there is
        // nothing to join.
        if (blocks_->runEnd(left) == position)
            mergeBlocks(left);
    }
}

// Joins block k with the next when both are memory blocks, not both gap buffers, and fit the limit
// together, or when they are neighbouring stretches of the file. If memory runs out both stay as
// they were, since the text reads the same unjoined.
void TextArrayData::mergeBlocks(int32_t k)
{
    if (k + 1 >= blocks_->runCount())
        return;
    const uint64_t first = blocks_->valueOfRun(k);
    const uint64_t second = blocks_->valueOfRun(k + 1);
    const int64_t start = blocks_->runStart(k);
    const int64_t middle = blocks_->runEnd(k);
    const int64_t end = blocks_->runEnd(k + 1);
    const int64_t firstSize = middle - start;
    const int64_t secondSize = end - middle;
    uint64_t merged;
    // A file block takes no memory for its bytes, so the limit does not bind two of them.
    if (kindOf(first) != FileBlock && firstSize + secondSize > memoryBlockLimit_)
        return;
    if (kindOf(first) == SmallBlock && kindOf(second) == SmallBlock) {
        char* grown = static_cast<char*>(std::realloc(smallOf(first), static_cast<size_t>(firstSize + secondSize)));
        if (!grown)
            return;
        std::memcpy(grown + firstSize, smallOf(second), static_cast<size_t>(secondSize));
        freeBlockData(second);
        merged = addressValue(SmallBlock, grown);
    } else if (kindOf(first) == LargeBlock && kindOf(second) == SmallBlock) {
        if (!largeOf(first)->insertFromArray(firstSize, smallOf(second), secondSize))
            return;
        freeBlockData(second);
        merged = first;
    } else if (kindOf(first) == SmallBlock && kindOf(second) == LargeBlock) {
        if (!largeOf(second)->insertFromArray(0, smallOf(first), firstSize))
            return;
        freeBlockData(first);
        merged = second;
    } else if (kindOf(first) == FileBlock && kindOf(second) == FileBlock &&
               payloadOf(first) + static_cast<uint64_t>(firstSize) == payloadOf(second)) {
        merged = first;
    } else {
        return;
    }
    // With the second run gone, run k has to name the data that survived. That differs from first
    // when realloc moved the buffer or the second block's record took the bytes in.
    blocks_->removeRuns(k + 1, 1);
    if (merged != first)
        setBlockValue(k, merged);
}

// Points each file block at the offset equal to its own start, which is right only when the file
// holds the text's bytes at the text's own positions. No blocks are joined, so the run count holds
// during the loop, and the raised counter makes caches drop the old offsets.
void TextArrayData::mapFileBlocksToTheirPositions()
{
    const int32_t runs = blocks_->runCount();
    for (int32_t r = 0; r < runs; ++r) {
        const uint64_t value = blocks_->valueOfRun(r);
        const int64_t start = blocks_->runStart(r);
        if ((value & 0xFFFF) == FileBlock && payloadOf(value) != static_cast<uint64_t>(start))
            setBlockValue(r, makeValue(FileBlock, static_cast<uint64_t>(start)));
    }
    ++changeCounter_;
}

int64_t TextArrayData::memoryBytesBefore(int64_t end) const
{
    int64_t bytes = 0;
    const int32_t runs = blockCount();
    for (int32_t r = 0; r < runs; ++r) {
        const int64_t stop = blocks_->runEnd(r);
        // A block reaching past end is not counted at all, and the walk stops there; moveToFile
        // leaves out the same blocks.
        if (stop > end)
            break;
        const Kind kind = kindOf(blocks_->valueOfRun(r));
        if (kind == SmallBlock || kind == LargeBlock)
            bytes += stop - blocks_->runStart(r);
    }
    return bytes;
}

// Moves memory blocks to the scratch file, from the text's start on, until at most keep bytes of
// those ending by end remain in memory. Three blocks of 10 with keep 15 leave 30, 20, then 10, so
// two move and the result is 20. Without a scratch file it is 0. A failed append gives -1, but
// blocks moved before it stay moved.
int64_t TextArrayData::moveToFile(int64_t end, int64_t keep)
{
    if (!file_ || !file_->isScratch())
        return 0;
    int64_t inMemory = memoryBytesBefore(end);
    int64_t moved = 0;
    bool failed = false;
    for (int32_t r = 0; r < blockCount() && inMemory > keep;) {
        const int64_t start = blocks_->runStart(r);
        const int64_t stop = blocks_->runEnd(r);
        if (stop > end)
            break;
        const uint64_t value = blocks_->valueOfRun(r);
        if (kindOf(value) != SmallBlock && kindOf(value) != LargeBlock) {
            ++r;
            continue;
        }
        int64_t offset;
        if (kindOf(value) == SmallBlock) {
            offset = file_->append(smallOf(value), stop - start);
        } else {
            // The two parts of a gap buffer land one after the other.
            const Record* record = largeOf(value);
            offset = file_->append(record->firstPart(), record->gapPosition());
            if (offset >= 0 && file_->append(record->secondPart(), record->secondPartLength()) < 0)
                offset = -1;
        }
        // The block's data is not freed yet, so after a failed append it simply stays in memory
        // and reads as before.
        if (offset < 0) {
            failed = true;
            break;
        }
        freeBlockData(value);
        setBlockValue(r, makeValue(FileBlock, static_cast<uint64_t>(offset)));
        inMemory -= stop - start;
        moved += stop - start;
        // Each block lands right after the one moved before it: they join.
        const int32_t runs = blocks_->runCount();
        if (r > 0)
            mergeBlocks(r - 1);
        // A join took one run away and brought the next block to r; without one, r has to step on.
        if (blocks_->runCount() == runs)
            ++r;
    }
    // Caches may still hold values that point to freed memory; the raised counter makes them look
    // their block up again and follow the file's new size.
    if (moved > 0)
        ++changeCounter_;
    releaseUnusedFile();
    return failed ? -1 : moved;
}

void TextArrayData::releaseUnusedFile()
{
    // A copy of this text (a snapshot's, or an older one) may still read
    // what this one no longer refers to.
    if (!file_ || !file_->isScratch() || ref.loadAcquire() != 1 || file_->users() != 1)
        return;
    // Starting from the file's size lets all of it go when no file block is left. Otherwise the
    // lowest offset in use is the bound, and unused stretches above it stay.
    int64_t first = file_->size();
    const int32_t runs = blockCount();
    for (int32_t r = 0; r < runs; ++r) {
        const uint64_t value = blocks_->valueOfRun(r);
        if (kindOf(value) == FileBlock)
            first = std::min(first, static_cast<int64_t>(payloadOf(value)));
    }
    file_->releaseBefore(first);
}
