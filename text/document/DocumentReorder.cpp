#include "text/document/Document.h"

#include "text/document/UndoGroupGuard.h"
#include "text/storage/CSuperBufferBase.h"
#include "text/storage/HugePages.h"
#include "text/storage/UndoHistory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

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
        const char* bytes = block.get();
        if (size <= 0 || std::memchr(bytes, '\r', static_cast<size_t>(size)))
            return false;
        const size_t n = starts.size() - 1;
        size_t k = 0;
        starts[0] = 0;
        for (const char* p = bytes; k < n;) {
            const void* feed = std::memchr(p, '\n', static_cast<size_t>(bytes + size - p));
            if (!feed)
                return false;
            p = static_cast<const char*>(feed) + 1;
            starts[++k] = p - bytes;
        }
        return starts[n] == size;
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
    // Writes the lines order[c], order[c + 1], ... into out; their length.
    int64_t join(char* out, int64_t c, int64_t count) const
    {
        int64_t length = 0;
        // A sorted order reads the block at random: asking for lines a few
        // steps ahead hides most of the wait for memory.
        constexpr int64_t kAhead = 16;
        for (int64_t k = 0; k < count; ++k) {
            if (k + kAhead < count)
                __builtin_prefetch(block.get() + starts[static_cast<size_t>(order[static_cast<size_t>(c + k + kAhead)])]);
            const std::string_view line = textOf(order[static_cast<size_t>(c + k)]);
            std::memcpy(out + length, line.data(), line.size());
            length += static_cast<int64_t>(line.size());
        }
        return length;
    }
    std::string_view joined(int64_t c, int64_t count)
    {
        int64_t bytes = 0;
        for (int64_t k = 0; k < count; ++k)
            bytes += static_cast<int64_t>(textOf(order[static_cast<size_t>(c + k)]).size());
        // A run of megabytes goes straight into memory the storage takes
        // over, where it allows: one fresh copy of the run fewer.
        if (bytes >= kLentFrom) {
            if (CSuperBufferBase* storage = document.storage()) {
                if (char* lent = storage->insertionBuffer(bytes))
                    return std::string_view(lent, static_cast<size_t>(join(lent, c, count)));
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
        return std::string_view(text.get(), static_cast<size_t>(join(text.get(), c, count)));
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
