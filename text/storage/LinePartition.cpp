#include "text/storage/LinePartition.h"

#include "text/storage/CSuperBufferBase.h"
#include "text/storage/KnownLineEnds.h"
#include "text/storage/PackedDeltaReader.h"
#include "text/storage/Partitioning.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

// Takes the spin lock for a sparse-mode query while the lock flag is set.
class LinePartition::Locker {
public:
    explicit Locker(const LinePartition& owner)
        : lock_(owner.lockFlag_ ? &owner.lock_ : nullptr)
    {
        if (lock_)
            lock_->lock();
    }
    ~Locker()
    {
        if (lock_)
            lock_->unlock();
    }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

private:
    SpinLock* lock_;
};

LinePartition::LinePartition(const CSuperBufferBase* storage)
    : storage_(storage)
{
}

LinePartition::~LinePartition() = default;

int64_t LinePartition::lineCount() const
{
    // No lock even in sparse mode: the queries that change the tables under
    // the lock never change the line count, and changes run while no reader
    // does. The count is asked for with nearly every line query.
    return static_cast<int64_t>(linesTotal_);
}

int64_t LinePartition::positionFromLine(int64_t line)
{
    if (!isSparse())
        return blockStarts_->positionFromPartition(line);
    Locker locker(*this);
    return sparsePositionFromLine(line);
}

bool LinePartition::copyStarts(int64_t first, int64_t count, int64_t* out) const
{
    if (isSparse() || first < 0 || count < 0 || first + count > lineCount())
        return false;
    blockStarts_->copyStarts(first, count, out);
    return true;
}

int64_t LinePartition::lineFromPosition(int64_t position)
{
    if (!isSparse())
        return blockStarts_->partitionFromPosition(position);
    Locker locker(*this);
    return sparseLineFromPosition(position);
}

int64_t LinePartition::sparsePositionFromLine(int64_t line)
{
    int64_t k;
    if (line < static_cast<int64_t>(linesTotal_)) {
        k = blockLines_->partitionFromPosition(line);
        if (blockLines_->positionFromPartition(k) != line) {
            if (sparsify())
                k = blockLines_->partitionFromPosition(line);
            if (expandBlock(k))
                k = blockLines_->partitionFromPosition(line);
        }
    } else {
        k = blockLines_->partitionCount();
    }
    return blockStarts_->positionFromPartition(k);
}

int64_t LinePartition::sparseLineFromPosition(int64_t position)
{
    int64_t k = blockStarts_->partitionFromPosition(position);
    if (blockLines_->positionFromPartition(k + 1) - blockLines_->positionFromPartition(k) != 1) {
        if (sparsify())
            k = blockStarts_->partitionFromPosition(position);
        if (expandBlock(k))
            k = blockStarts_->partitionFromPosition(position);
    }
    return blockLines_->positionFromPartition(k);
}

void LinePartition::insertText(int64_t line, int64_t delta)
{
    if (!isSparse())
        blockStarts_->insertText(line, delta);
    else
        blockStarts_->insertText(blockLines_->partitionFromPosition(line), delta);
}

void LinePartition::insertLine(int64_t line, int64_t position)
{
    if (isSparse()) {
        sparseInsertLine(line, position);
        return;
    }
    blockStarts_->insertPartition(line, position);
    ++linesTotal_;
    if (static_cast<int64_t>(linesTotal_) >= kSparseThreshold)
        sparsify();
}

int64_t LinePartition::insertLinesFromList(int64_t line, const QByteArray& list)
{
    if (list.isEmpty())
        return 0;
    if (isSparse())
        return sparseInsertLinesFromList(line, list);
    PackedDeltaReader reader(list);
    int64_t value = 0;
    int64_t count = 0;
    // Inserted a batch at a time: one table update per batch instead of per line.
    constexpr int kBatch = 1024;
    int64_t batch[kBatch];
    while (reader.hasNext()) {
        int n = 0;
        while (n < kBatch && reader.hasNext()) {
            value += static_cast<int64_t>(reader.next());
            batch[n++] = value;
        }
        blockStarts_->insertPartitions(line + count, batch, n);
        count += n;
    }
    linesTotal_ += static_cast<uint64_t>(count);
    if (static_cast<int64_t>(linesTotal_) >= kSparseThreshold)
        sparsify();
    return count;
}

int64_t LinePartition::insertKnownLines(int64_t line, int64_t base, KnownLineEnds& ends)
{
    if (isSparse())
        return -1;
    const int64_t count = ends.count();
    constexpr int64_t kBatch = 4096;
    int64_t batch[kBatch];
    blockStarts_->reserve(blockStarts_->partitionCount() + count);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(kBatch, count - done);
        ends.next(batch, n);
        for (int64_t k = 0; k < n; ++k)
            batch[k] += base;
        blockStarts_->insertPartitions(line + done, batch, n);
        done += n;
    }
    linesTotal_ += static_cast<uint64_t>(count);
    if (static_cast<int64_t>(linesTotal_) >= kSparseThreshold)
        sparsify();
    return count;
}

void LinePartition::removeLines(int64_t line, int64_t count)
{
    if (count <= 0)
        return;
    if (isSparse()) {
        sparseRemoveLines(line, count);
        return;
    }
    blockStarts_->removePartitions(line, count);
    linesTotal_ -= static_cast<uint64_t>(count);
}

void LinePartition::setLineStart(int64_t line, int64_t position)
{
    if (!isSparse()) {
        blockStarts_->setPartitionStartPosition(line, position);
        return;
    }
    const int64_t k = blockLines_->partitionFromPosition(line);
    if (blockLines_->positionFromPartition(k) == line)
        blockStarts_->setPartitionStartPosition(k, position);
}

bool LinePartition::sparsify()
{
    const int64_t n = blockStarts_->partitionCount();
    if (n < sparsifyThreshold_)
        return false;
    // The new boundaries are gathered first and go into each table in one
    // insertion: re-packing a table of a million lines one boundary at a time
    // stalls the query that triggered it.
    std::vector<int64_t> lineNumbers;
    std::vector<int64_t> positions;
    const size_t expected = static_cast<size_t>(blockStarts_->totalLength() / blockBytes_ + 2);
    lineNumbers.reserve(expected);
    positions.reserve(expected);
    // The old tables are read a stretch at a time: a lookup per partition
    // costs a million lookups at every re-packing.
    constexpr int64_t kStretch = 1024;
    int64_t oldStarts[kStretch];
    int64_t oldLines[kStretch];
    int64_t lastStart = 0;
    for (int64_t first = 1; first < n; first += kStretch) {
        const int64_t count = std::min(kStretch, n - first);
        blockStarts_->copyStarts(first, count, oldStarts);
        if (isSparse())
            blockLines_->copyStarts(first, count, oldLines);
        for (int64_t c = 0; c < count; ++c) {
            const int64_t i = first + c;
            const int64_t t = oldStarts[c];
            if (t - lastStart >= blockBytes_ || i == n - 1) {
                lineNumbers.push_back(isSparse() ? oldLines[c] : i);
                positions.push_back(t);
                lastStart = t;
            }
        }
    }
    const int64_t blocks = 1 + static_cast<int64_t>(positions.size());
    // The next re-packing comes after a bounded number of expanded lines, not
    // at a million entries: a keystroke that expands a block moves the tables'
    // gaps across them, and tables of megabytes made typing into a large file
    // stall for a millisecond. Re-packing a table this size is a walk of a
    // few milliseconds, once every thousand or so expanded blocks.
    const int64_t threshold = std::max<int64_t>(blocks + kRepackRoom, static_cast<int64_t>(1.5 * static_cast<double>(blocks)));
    std::unique_ptr<Partitioning> lines(new Partitioning(static_cast<int64_t>(linesTotal_)));
    std::unique_ptr<Partitioning> starts(new Partitioning(blockStarts_->totalLength()));
    // Expanded blocks fill the tables up to the next re-packing, and the
    // expansion that reaches it goes a little past: room for them now spares
    // queries the copies of growing tables that large.
    constexpr int64_t kLastExpansion = 16384;
    lines->reserve(threshold + kLastExpansion);
    starts->reserve(threshold + kLastExpansion);
    lines->insertPartitions(1, lineNumbers.data(), blocks - 1);
    starts->insertPartitions(1, positions.data(), blocks - 1);
    blockLines_ = std::move(lines);
    blockStarts_ = std::move(starts);
    sparsifyThreshold_ = threshold;
    const int64_t magnitude = static_cast<int64_t>(std::floor(std::log2(static_cast<double>(linesTotal_))));
    blockBytes_ = kBlockBytes * std::max<int64_t>(1, magnitude - 30);
    return true;
}

bool LinePartition::expandBlock(int64_t k)
{
    const int64_t j = blockLines_->positionFromPartition(k);
    const int64_t w = blockLines_->positionFromPartition(k + 1);
    if (w <= j + 1)
        return false;
    const bool notLast = w < static_cast<int64_t>(linesTotal_);
    const int64_t s = blockStarts_->positionFromPartition(k);
    const int64_t e = blockStarts_->positionFromPartition(k + 1);
    if (e <= s)
        return true;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<size_t>(e - s)]);
    if (!bytes)
        return true; // the block stays packed; the query answers its first line
    // Line starts are never rebuilt from bytes that are not the text (zeros for
    // a file that changed underneath it): the block stays packed instead.
    if (!storage_->readCharRange(bytes.get(), s, e - s))
        return false;
    int64_t copied = e - s;
    if (notLast && copied > 0) {
        // The block's final line end begins the next block; leave it out.
        if (bytes[copied - 1] == '\n') {
            --copied;
            if (copied > 0 && bytes[copied - 1] == '\r')
                --copied;
        } else if (bytes[copied - 1] == '\r') {
            --copied;
        }
    }
    const QByteArray list = scanner_.scan(s, bytes.get(), copied);
    PackedDeltaReader reader(list);
    int64_t value = 0;
    // One insertion into each table: the tables are large, and each insertion
    // at a new place moves their gaps there.
    std::vector<int64_t> lines;
    std::vector<int64_t> starts;
    lines.reserve(static_cast<size_t>(w - j - 1));
    starts.reserve(static_cast<size_t>(w - j - 1));
    // Never more lines than the block holds, whatever the bytes say.
    for (int64_t n = 0; reader.hasNext() && j + 1 + n < w; ++n) {
        value += static_cast<int64_t>(reader.next());
        lines.push_back(j + 1 + n);
        starts.push_back(value);
    }
    const int64_t count = static_cast<int64_t>(lines.size());
    blockLines_->insertPartitions(k + 1, lines.data(), count);
    blockStarts_->insertPartitions(k + 1, starts.data(), count);
    return true;
}

void LinePartition::sparseInsertLine(int64_t line, int64_t position)
{
    const int64_t blocks = blockLines_->partitionCount();
    const int64_t k = line < static_cast<int64_t>(linesTotal_) ? blockLines_->partitionFromPosition(line - 1) : blocks - 1;
    const int64_t distance = position - blockStarts_->positionFromPartition(k);
    bool inserted = false;
    if (distance >= blockBytes_ && blockLines_->positionFromPartition(k + 1) == line) {
        // A new block right before the block that begins at line (or at the end).
        blockLines_->insertPartition(k + 1, line);
        blockLines_->insertText(k + 1, 1);
        blockStarts_->insertPartition(k + 1, position);
        inserted = true;
    } else {
        blockLines_->insertText(k, 1);
    }
    ++linesTotal_;
    if (inserted)
        sparsify();
}

int64_t LinePartition::sparseInsertLinesFromList(int64_t line, const QByteArray& list)
{
    int64_t v = line < static_cast<int64_t>(linesTotal_) ? blockLines_->partitionFromPosition(line - 1) + 1
                                                         : blockLines_->partitionCount();
    int64_t limit = blockStarts_->positionFromPartition(v - 1) + blockBytes_;
    PackedDeltaReader reader(list);
    int64_t value = 0;
    int64_t count = 0;
    while (reader.hasNext()) {
        // The first lines of an insertion stay exact; later ones only every
        // blockBytes, so the lines in between are only counted.
        if (count >= 100) {
            count += reader.sumBelow(value, limit);
            if (!reader.hasNext())
                break;
        }
        value += static_cast<int64_t>(reader.next());
        if (count < 100 || value >= limit) {
            blockLines_->insertPartition(v, line + count);
            blockStarts_->insertPartition(v, value);
            limit = value + blockBytes_;
            ++v;
        }
        ++count;
    }
    blockLines_->insertText(v - 1, count);
    linesTotal_ += static_cast<uint64_t>(count);
    if (static_cast<int64_t>(linesTotal_) >= kSparseThreshold)
        sparsify();
    return count;
}

void LinePartition::sparseRemoveLines(int64_t line, int64_t count)
{
    const int64_t blocks = blockLines_->partitionCount();
    const int64_t k1 = blockLines_->partitionFromPosition(line);
    const int64_t k2 = line + count < static_cast<int64_t>(linesTotal_) ? blockLines_->partitionFromPosition(line + count)
                                                                        : blocks;
    // Every block that begins at a removed line goes: its start is no line
    // start any more, so its surviving lines join the block before it (which
    // stays exact, because expanding a block re-scans its bytes).
    const int64_t first = blockLines_->positionFromPartition(k1) < line ? k1 + 1 : k1;
    const int64_t last = k2 < blocks && blockLines_->positionFromPartition(k2) < line + count ? k2 + 1 : k2;
    if (last > first) {
        blockLines_->removePartitions(first, last - first);
        blockStarts_->removePartitions(first, last - first);
    }
    blockLines_->insertText(first - 1, -count);
    linesTotal_ -= static_cast<uint64_t>(count);
}
