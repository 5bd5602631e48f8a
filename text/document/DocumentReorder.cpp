#include "text/document/Document.h"

#include "text/document/UndoGroupGuard.h"
#include "text/storage/CSuperBufferBase.h"
#include "text/storage/HugePages.h"
#include "text/storage/LineFeedStarts.h"
#include "text/storage/UndoHistory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A line that keeps its place relative to the other kept lines: its index in
// the new order and its old index.
struct KeptLine {
    int64_t newIndex;
    int32_t oldIndex;
};

// The number of tails below value: a lower bound without branches on the
// comparisons, since the search runs once for every line of the block.
size_t tailsBelow(const std::vector<int32_t>& tails, int32_t value)
{
    const int32_t* base = tails.data();
    size_t n = tails.size();
    if (n == 0)
        return 0;
    while (n > 1) {
        const size_t half = n / 2;
        base = base[half] < value ? base + half : base;
        n -= half;
    }
    return static_cast<size_t>(base - tails.data()) + (*base < value ? 1 : 0);
}

// The shortest edit script between the identity and a permutation keeps the
// lines of a longest increasing subsequence of the new order; every other
// line is deleted at its old place and added at its new one. Found in
// O(n log n), so that reversing or sorting a million lines costs little more
// than moving them.
std::vector<KeptLine> keptLines(const std::vector<int32_t>& order)
{
    const size_t n = order.size();
    std::vector<int32_t> tails;
    std::vector<int32_t> tailIndex;
    std::vector<int32_t> previous(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const int32_t value = order[i];
        // A line after the longest run so far is the common case of a block
        // that is mostly in order.
        const size_t k = !tails.empty() && tails.back() < value ? tails.size() : tailsBelow(tails, value);
        if (k > 0)
            previous[i] = tailIndex[k - 1];
        if (k == tails.size()) {
            tails.push_back(value);
            tailIndex.push_back(static_cast<int32_t>(i));
        } else {
            tails[k] = value;
            tailIndex[k] = static_cast<int32_t>(i);
        }
    }
    std::vector<KeptLine> kept;
    kept.reserve(tails.size());
    for (int64_t i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[static_cast<size_t>(i)])
        kept.push_back({i, order[static_cast<size_t>(i)]});
    std::reverse(kept.begin(), kept.end());
    return kept;
}

} // namespace

// The old lines of the block come from one copy of the block taken before the
// first edit, so a line's text is there however often its place was rewritten.
struct ReorderState {
    static constexpr int64_t kLentFrom = 1 << 20;
    // A join takes one more thread for every so many lines, up to kJoinThreads.
    static constexpr int64_t kLinesPerThread = 1 << 16;
    static constexpr int64_t kJoinThreads = 4;
    Document& document;
    const std::vector<int32_t>& order;
    std::unique_ptr<char[]> block;
    std::vector<int64_t> starts; // old line k is [starts[k], starts[k + 1]) of block
    // The new text of a run, reused for every run so that its memory is
    // cleared once: as many bytes as the block, made at the first run that
    // needs it.
    std::unique_ptr<char[]> text;
    // Few moved lines are replaced one by one, so that each replaced line keeps
    // its own line; a heavy reordering replaces whole runs, which keeps the
    // cost linear in the text.
    bool lineByLine = true;

    ReorderState(Document& d, int64_t firstLine, const std::vector<int32_t>& o)
        : document(d), order(o)
    {
        const int64_t n = static_cast<int64_t>(o.size());
        const int64_t origin = d.positionFromLine(firstLine);
        const int64_t size = d.positionFromLine(firstLine + n) - origin;
        block.reset(new char[static_cast<size_t>(std::max<int64_t>(size, 1))]);
        adviseHugePages(block.get(), size);
        prefaultPages(block.get(), size);
        d.getCharRange(block.get(), origin, size);
        starts.resize(static_cast<size_t>(n + 1));
        if (!scanLineFeeds(size)) {
            for (int64_t k = 0; k <= n; ++k)
                starts[static_cast<size_t>(k)] = d.positionFromLine(firstLine + k) - origin;
        }
    }
    // Every line of the block ends with a line end here. Where all of them are
    // line feeds the starts come from the copied bytes, far faster than asking
    // the line index (which re-scans packed blocks) for each; a CR anywhere, or
    // a count that disagrees, leaves it to the line index.
    bool scanLineFeeds(int64_t size)
    {
        return size > 0 && lineFeedStarts(block.get(), size, starts.data(), static_cast<int64_t>(starts.size()) - 1);
    }
    std::string_view textOf(int32_t oldLine) const
    {
        const int64_t a = starts[static_cast<size_t>(oldLine)];
        const int64_t b = starts[static_cast<size_t>(oldLine) + 1];
        return std::string_view(block.get() + a, static_cast<size_t>(b - a));
    }
    ~ReorderState()
    {
        if (CSuperBufferBase* storage = document.storage())
            storage->dropInsertionBuffer();
    }
    // Writes the lines order[c], ... order[c + count - 1] into out, which ends
    // at end; their length. A line of up to 32 bytes is copied as 32 where out
    // and the block have room: one fixed move instead of a call that sizes it.
    int64_t join(char* out, int64_t c, int64_t count, int64_t end) const
    {
        constexpr int64_t kSmall = 32;
        const int64_t blockSize = starts.back();
        int64_t length = 0;
        // A sorted order reads the block at random: asking for lines a few
        // steps ahead hides most of the wait for memory.
        constexpr int64_t kAhead = 16;
        for (int64_t k = 0; k < count; ++k) {
            if (k + kAhead < count)
                __builtin_prefetch(block.get() + starts[static_cast<size_t>(order[static_cast<size_t>(c + k + kAhead)])]);
            const auto line = static_cast<size_t>(order[static_cast<size_t>(c + k)]);
            const int64_t from = starts[line];
            const int64_t size = starts[line + 1] - from;
            if (size <= kSmall && length + kSmall <= end && from + kSmall <= blockSize)
                std::memcpy(out + length, block.get() + from, kSmall);
            else
                std::memcpy(out + length, block.get() + from, static_cast<size_t>(size));
            length += size;
        }
        return length;
    }
    // A join of many lines on several threads, each writing a slice of the
    // lines at the offset the slices before it fill: where the slices begin,
    // in lines of the join and in bytes, up to the total in the last offset.
    struct Slices {
        std::vector<int64_t> firstLine;
        std::vector<int64_t> offset;
    };
    Slices slicesOf(int64_t c, int64_t count) const
    {
        const int64_t hardware = std::max<int64_t>(1, static_cast<int64_t>(std::thread::hardware_concurrency()));
        const int64_t threads = std::clamp<int64_t>(count / kLinesPerThread, 1, std::min(kJoinThreads, hardware));
        Slices slices{std::vector<int64_t>(static_cast<size_t>(threads + 1)),
                      std::vector<int64_t>(static_cast<size_t>(threads + 1))};
        for (int64_t t = 0, k = 0, at = 0; t <= threads; ++t) {
            const int64_t next = count * t / threads;
            for (; k < next; ++k)
                at += static_cast<int64_t>(textOf(order[static_cast<size_t>(c + k)]).size());
            slices.firstLine[static_cast<size_t>(t)] = next;
            slices.offset[static_cast<size_t>(t)] = at;
        }
        return slices;
    }
    std::string_view joinOnThreads(char* out, int64_t c, const Slices& slices) const
    {
        const auto slice = [&](size_t t) {
            const int64_t from = slices.offset[t];
            join(out + from, c + slices.firstLine[t], slices.firstLine[t + 1] - slices.firstLine[t],
                 slices.offset[t + 1] - from);
        };
        std::vector<std::thread> helpers;
        for (size_t t = 1; t + 1 < slices.offset.size(); ++t)
            helpers.emplace_back(slice, t);
        slice(0);
        for (std::thread& helper : helpers)
            helper.join();
        return std::string_view(out, static_cast<size_t>(slices.offset.back()));
    }
    std::string_view joined(int64_t c, int64_t count)
    {
        const Slices slices = slicesOf(c, count);
        const int64_t bytes = slices.offset.back();
        // A run of megabytes goes straight into memory the storage takes
        // over, where it allows: one fresh copy of the run fewer.
        if (bytes >= kLentFrom) {
            if (CSuperBufferBase* storage = document.storage()) {
                if (char* lent = storage->insertionBuffer(bytes))
                    return joinOnThreads(lent, c, slices);
            }
        }
        if (!text) {
            const int64_t size = starts.back();
            text.reset(new char[static_cast<size_t>(std::max<int64_t>(size, 1))]);
            adviseHugePages(text.get(), size);
            // A heavy reordering writes nearly the whole block into the run
            // text; a light one may touch little of it, and its pages stay unclaimed.
            if (!lineByLine)
                prefaultPages(text.get(), size);
        }
        return joinOnThreads(text.get(), c, slices);
    }

    // Applies a deletions and b additions at line target, the added lines
    // being order[c], order[c + 1], ...
    void applyRun(int64_t target, int64_t a, int64_t additions, int64_t c)
    {
        const int64_t m = std::min(a, additions);
        if (m > 0) {
            if (lineByLine && m <= 64) {
                for (int64_t k = 0; k < m; ++k) {
                    const std::string_view text = textOf(order[static_cast<size_t>(c + k)]);
                    const int64_t start = document.positionFromLine(target + k);
                    const int64_t end = document.positionFromLine(target + k + 1);
                    document.replaceRange(start, static_cast<int64_t>(text.size()), text.data(), end - start);
                }
            } else {
                const std::string_view lines = joined(c, m);
                const int64_t start = document.positionFromLine(target);
                const int64_t end = document.positionFromLine(target + m);
                document.replaceRange(start, static_cast<int64_t>(lines.size()), lines.data(), end - start);
            }
            target += m;
            c += m;
        }
        if (additions > m) {
            const std::string_view lines = joined(c, additions - m);
            document.insertBytes(document.positionFromLine(target), lines.data(), static_cast<int64_t>(lines.size()));
        }
        if (a > m) {
            const int64_t start = document.positionFromLine(target);
            document.deleteChars(start, document.positionFromLine(target + (a - m)) - start);
        }
    }
};

int64_t Document::reorderLines(int64_t firstLine, const std::vector<int32_t>* order)
{
    if (!order || order->size() < 2 || firstLine < 0 ||
        firstLine + static_cast<int64_t>(order->size()) > lineCount())
        return 0;
    const int64_t n = static_cast<int64_t>(order->size());
    {
        // Only a permutation of the block's lines can be applied.
        std::vector<bool> seen(static_cast<size_t>(n), false);
        for (int32_t v : *order) {
            if (v < 0 || v >= n || seen[static_cast<size_t>(v)])
                return 0;
            seen[static_cast<size_t>(v)] = true;
        }
    }
    const std::vector<KeptLine> kept = keptLines(*order);
    if (static_cast<int64_t>(kept.size()) == n)
        return 0;
    UndoGroupGuard group(this, "", UndoGroupGuard::MayMerge);
    // Every line of the block must end with a line end while lines move; the
    // last line of the document may have none, so it borrows one for the time.
    int64_t borrowed = 0;
    if (firstLine + n == lineCount() && lineEnd(firstLine + n - 1) == length()) {
        // The borrowed bytes are taken back from the end of the line that ends
        // the block afterwards, so they are a copy of that line's own line end:
        // any other (LF borrowed, CR LF there) would leave part of one behind.
        const int64_t last = firstLine + order->back();
        std::string ending = textRange(lineEnd(last), positionFromLine(last + 1));
        if (ending.empty())
            ending = "\n";
        if (insertString(length(), ending))
            borrowed = static_cast<int64_t>(ending.size());
    }
    ReorderState state(*this, firstLine, *order);
    state.lineByLine = n - static_cast<int64_t>(kept.size()) <= 4096;
    if (UndoHistory* history = undoHistory()) {
        // Every moved line is deleted once at its old place, and a borrowed
        // line end at the last: one byte short, and that last deletion copies
        // the whole record into a fresh block.
        int64_t keptBytes = 0;
        for (const KeptLine& line : kept)
            keptBytes += static_cast<int64_t>(state.textOf(line.oldIndex).size());
        history->reserveDeletedText(state.starts.back() - keptBytes + borrowed);
    }
    // Runs of edits between kept lines, from the end of the block back, so
    // that the lines before each run still stand at their old places.
    int64_t nextOld = n;
    int64_t nextNew = n;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const int64_t deletions = nextOld - it->oldIndex - 1;
        const int64_t additions = nextNew - it->newIndex - 1;
        if (deletions > 0 || additions > 0)
            state.applyRun(firstLine + it->oldIndex + 1, deletions, additions, it->newIndex + 1);
        nextOld = it->oldIndex;
        nextNew = it->newIndex;
    }
    if (nextOld > 0 || nextNew > 0)
        state.applyRun(firstLine, nextOld, nextNew, 0);
    if (borrowed > 0)
        deleteChars(positionFromLine(firstLine + n) - borrowed, borrowed);
    return 0;
}
