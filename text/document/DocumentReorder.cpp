#include "text/document/Document.h"

#include "text/document/UndoGroupGuard.h"
#include "text/storage/CSuperBufferBase.h"
#include "text/storage/HugePages.h"
#include "text/storage/KnownLineEnds.h"
#include "text/storage/LineFeedStarts.h"
#include "text/storage/UndoHistory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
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

struct ReorderState;

// The line ends of a run of joined lines: after each line, by its length.
class RunLineEnds final : public KnownLineEnds {
public:
    RunLineEnds(const ReorderState& state, int64_t c, int64_t count) : state_(state), c_(c), count_(count) {}
    int64_t count() const override { return count_; }
    void next(int64_t* out, int64_t n) override;

private:
    const ReorderState& state_;
    int64_t c_;
    const int64_t count_;
    int64_t at_ = 0;
};

// The old lines of the block are read from one copy of them, so that a
// line's text is there however often its place was rewritten: a copy of the
// block taken before the first edit, or the undo history's copy of the moved
// lines once they were all deleted.
struct ReorderState {
    static constexpr int64_t kLentFrom = 1 << 20;
    // A join takes one more thread for every so many lines, up to kJoinThreads.
    static constexpr int64_t kLinesPerThread = 1 << 16;
    static constexpr int64_t kJoinThreads = 4;
    Document& document;
    const std::vector<int32_t>& order;
    // Where the old lines' bytes are: old line k is [starts[k], starts[k + 1])
    // of source, for every line that moves.
    const char* source = nullptr;
    int64_t sourceSize = 0;
    // Where the block began, with starts counted from there until the first edit.
    int64_t origin = 0;
    std::vector<int64_t> starts;
    std::unique_ptr<char[]> block;
    // The new text of a run that the storage does not take over, reused for
    // every such run: as many bytes as the longest, cleared once.
    std::unique_ptr<char[]> text;
    int64_t textSize = 0;
    // Few moved lines are replaced one by one, so that each replaced line keeps
    // its own line; a heavy reordering replaces whole runs, which keeps the
    // cost linear in the text.
    bool lineByLine = true;
    // Whether every line of the last joined run ends with a line feed.
    bool joinedEndsWithFeeds = false;

    ReorderState(Document& d, const std::vector<int32_t>& o)
        : document(d), order(o), starts(o.size() + 1)
    {
    }
    // The block of n lines from firstLine, copied before any edit.
    void copyBlock(int64_t firstLine)
    {
        const int64_t n = static_cast<int64_t>(order.size());
        origin = document.positionFromLine(firstLine);
        const int64_t size = document.positionFromLine(firstLine + n) - origin;
        // Small pages, as for the run text below.
        block.reset(new char[static_cast<size_t>(std::max<int64_t>(size, 1))]);
        prefaultPages(block.get(), size);
        document.getCharRange(block.get(), origin, size);
        source = block.get();
        sourceSize = size;
        if (!startsFromIndex(firstLine) && !lineStartsOf(0, size, 0, n)) {
            for (int64_t k = 0; k <= n; ++k)
                starts[static_cast<size_t>(k)] = document.positionFromLine(firstLine + k) - origin;
        }
    }
    // The starts of the block's lines and of the line after it from the line
    // index, counted from the block's start, where it holds them as they are:
    // no byte of the text is read for them.
    bool startsFromIndex(int64_t firstLine)
    {
        const CSuperBufferBase* storage = document.storage();
        if (!storage || !storage->copyLineStarts(firstLine, static_cast<int64_t>(starts.size()), starts.data()))
            return false;
        origin = starts[0];
        for (int64_t& start : starts)
            start -= origin;
        return true;
    }
    // Fills starts[first] ... starts[first + count] from the size bytes at
    // offset of source, which hold the count lines from old line first, each
    // with its line end. Where every line end is a line feed the starts come
    // 64 bytes at a time, on several threads for megabytes, far faster than
    // asking the line index (which re-scans packed blocks) for each; a CR
    // anywhere leaves it to a byte-by-byte pass. False only where the bytes
    // do not make count lines.
    bool lineStartsOf(int64_t offset, int64_t size, int64_t first, int64_t count)
    {
        const char* bytes = source + offset;
        int64_t* out = starts.data() + first;
        if (size > 0 && lineFeedStarts(bytes, size, out, count)) {
            if (offset != 0)
                for (int64_t k = 0; k <= count; ++k)
                    out[k] += offset;
            return true;
        }
        int64_t k = 0;
        out[0] = offset;
        for (int64_t i = 0; i < size && k < count; ++i) {
            const char c = bytes[i];
            if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')
                ++i;
            if (c == '\r' || c == '\n')
                out[++k] = offset + i + 1;
        }
        return k == count && out[count] == offset + size;
    }
    std::string_view textOf(int32_t oldLine) const
    {
        const int64_t a = starts[static_cast<size_t>(oldLine)];
        const int64_t b = starts[static_cast<size_t>(oldLine) + 1];
        return std::string_view(source + a, static_cast<size_t>(b - a));
    }
    ~ReorderState()
    {
        if (CSuperBufferBase* storage = document.storage())
            storage->dropInsertionBuffer();
    }
    // Writes the lines order[c], ... order[c + count - 1] into out, which ends
    // at end; their length. A line of up to 32 bytes is copied as 32 where out
    // and the block have room: one fixed move instead of a call that sizes it.
    int64_t join(char* out, int64_t c, int64_t count, int64_t end, bool* feeds) const
    {
        bool allFeeds = true;
        constexpr int64_t kSmall = 32;
        int64_t length = 0;
        // A sorted order reads the block at random: asking for lines a few
        // steps ahead hides most of the wait for memory.
        constexpr int64_t kAhead = 16;
        for (int64_t k = 0; k < count; ++k) {
            if (k + kAhead < count)
                __builtin_prefetch(source + starts[static_cast<size_t>(order[static_cast<size_t>(c + k + kAhead)])]);
            const auto line = static_cast<size_t>(order[static_cast<size_t>(c + k)]);
            const int64_t from = starts[line];
            const int64_t size = starts[line + 1] - from;
            if (size <= kSmall && length + kSmall <= end && from + kSmall <= sourceSize)
                std::memcpy(out + length, source + from, kSmall);
            else
                std::memcpy(out + length, source + from, static_cast<size_t>(size));
            allFeeds = allFeeds && source[from + size - 1] == '\n';
            length += size;
        }
        *feeds = allFeeds;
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
    std::string_view joinOnThreads(char* out, int64_t c, const Slices& slices)
    {
        const size_t threads = slices.offset.size() - 1;
        std::unique_ptr<bool[]> feeds(new bool[threads]);
        const auto slice = [&](size_t t) {
            const int64_t from = slices.offset[t];
            join(out + from, c + slices.firstLine[t], slices.firstLine[t + 1] - slices.firstLine[t],
                 slices.offset[t + 1] - from, &feeds[t]);
        };
        std::vector<std::thread> helpers;
        for (size_t t = 1; t < threads; ++t)
            helpers.emplace_back(slice, t);
        slice(0);
        for (std::thread& helper : helpers)
            helper.join();
        joinedEndsWithFeeds = std::all_of(feeds.get(), feeds.get() + threads, [](bool f) { return f; });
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
        if (textSize < bytes) {
            const int64_t size = std::max(bytes, std::min(2 * textSize, sourceSize));
            // Small pages: written once and dropped with the command, where
            // on a virtual machine the first touch of fresh huge pages costs
            // several times that of small ones.
            text.reset(new char[static_cast<size_t>(std::max<int64_t>(size, 1))]);
            textSize = size;
            // A heavy reordering writes nearly all of it; a light one may touch
            // little of it, and its pages stay unclaimed.
            if (!lineByLine)
                prefaultPages(text.get(), size);
        }
        return joinOnThreads(text.get(), c, slices);
    }

    // Inserts the lines order[c] ... order[c + count - 1] at position, joined;
    // their length. Where each of them ends with a line feed their line ends
    // are known from their lengths, and the storage need not look for them.
    int64_t insertRun(int64_t position, int64_t c, int64_t count)
    {
        const std::string_view lines = joined(c, count);
        const auto length = static_cast<int64_t>(lines.size());
        if (!joinedEndsWithFeeds) {
            document.insertBytes(position, lines.data(), length);
            return length;
        }
        RunLineEnds ends(*this, c, count);
        document.insertBytes(position, lines.data(), length, ends);
        return length;
    }

    // The bytes of the old lines from first to last (not included).
    int64_t bytesOf(int64_t first, int64_t last) const
    {
        return starts[static_cast<size_t>(last)] - starts[static_cast<size_t>(first)];
    }
    // Applies a deletions and b additions where old line oldFirst of the
    // block began, the added lines being order[c], order[c + 1], ... Places
    // are counted in bytes, not lines: a line that ends with a lone CR,
    // written before an empty line, joins that line's line end and leaves a
    // line fewer.
    void applyRun(int64_t oldFirst, int64_t a, int64_t additions, int64_t c)
    {
        int64_t position = origin + starts[static_cast<size_t>(oldFirst)];
        const int64_t m = std::min(a, additions);
        if (m > 0) {
            if (lineByLine && m <= 64) {
                for (int64_t k = 0; k < m; ++k) {
                    const std::string_view text = textOf(order[static_cast<size_t>(c + k)]);
                    document.replaceRange(position, static_cast<int64_t>(text.size()), text.data(),
                                          bytesOf(oldFirst + k, oldFirst + k + 1));
                    position += static_cast<int64_t>(text.size());
                }
            } else {
                const std::string_view lines = joined(c, m);
                document.replaceRange(position, static_cast<int64_t>(lines.size()), lines.data(),
                                      bytesOf(oldFirst, oldFirst + m));
                position += static_cast<int64_t>(lines.size());
            }
        }
        if (additions > m)
            position += insertRun(position, c + m, additions - m);
        if (a > m)
            document.deleteChars(position, bytesOf(oldFirst + m, oldFirst + a));
    }
};

void RunLineEnds::next(int64_t* out, int64_t n)
{
    for (int64_t k = 0; k < n; ++k) {
        const auto line = static_cast<size_t>(state_.order[static_cast<size_t>(c_++)]);
        at_ += state_.starts[line + 1] - state_.starts[line];
        out[k] = at_;
    }
}

namespace {

// A heavy reordering with an undo history to hold what it deletes: every
// moved line is deleted first, run by run from the end of the block back, and
// then written at its new place, again from the end back, its bytes read from
// the history's copy of the deleted text. The block is then read once, by the
// history, instead of once more for a copy of its own. False, with nothing
// changed, where the history would not hold the moved lines or the block
// cannot be read.
bool moveThroughUndoText(ReorderState& state, int64_t firstLine, const std::vector<KeptLine>& kept, int64_t borrowed)
{
    Document& document = state.document;
    UndoHistory* history = document.undoHistory();
    CSuperBufferBase* storage = document.storage();
    const int64_t n = static_cast<int64_t>(state.order.size());
    const int64_t origin = document.positionFromLine(firstLine);
    const int64_t size = document.positionFromLine(firstLine + n) - origin;
    if (!history || !storage || !storage->rangeReadable(origin, origin + size))
        return false;
    // The starts of the lines, where the line index gives them now, become
    // their places in the history's text as their runs are deleted.
    const bool indexed = state.startsFromIndex(firstLine);
    // Where each kept line ends once the moved lines are gone, in bytes.
    std::vector<int64_t> keptEnds;
    keptEnds.reserve(kept.size());
    int64_t keptBytes = 0;
    for (const KeptLine& line : kept) {
        keptBytes += document.positionFromLine(firstLine + line.oldIndex + 1) -
                     document.positionFromLine(firstLine + line.oldIndex);
        keptEnds.push_back(origin + keptBytes);
    }
    // The borrowed line end is deleted last: room for it too, or that one
    // byte would copy the whole text to grow it.
    if (!history->reserveDeletedText(size - keptBytes + borrowed))
        return false;
    struct Piece {
        int64_t firstLine; // of the block
        int64_t count;
        int64_t offset; // in the history's text
        int64_t size;
    };
    std::vector<Piece> pieces;
    // A text that refuses edits refuses the first deletion already, and then
    // nothing changed; every deletion after it is recorded as the first was.
    const auto deleteLines = [&](int64_t from, int64_t to) {
        if (to <= from)
            return true;
        const int64_t start = document.positionFromLine(firstLine + from);
        const int64_t end = document.positionFromLine(firstLine + to);
        if (!document.deleteChars(start, end - start))
            return false;
        pieces.push_back({from, to - from, history->lastDeletedOffset(), end - start});
        return true;
    };
    int64_t nextOld = n;
    bool deleted = true;
    for (auto it = kept.rbegin(); it != kept.rend() && deleted; ++it) {
        deleted = deleteLines(it->oldIndex + 1, nextOld);
        nextOld = it->oldIndex;
    }
    deleted = deleted && deleteLines(0, nextOld);
    if (pieces.empty())
        return false;
    const std::string_view text = history->openDeletedText();
    state.source = text.data();
    state.sourceSize = static_cast<int64_t>(text.size());
    for (const Piece& piece : pieces) {
        if (!deleted || piece.offset < 0)
            throw std::logic_error("The undo history did not keep the lines being moved.");
        if (indexed) {
            int64_t* const starts = state.starts.data() + piece.firstLine;
            const int64_t shift = piece.offset - starts[0];
            for (int64_t k = 0; k <= piece.count; ++k)
                starts[k] += shift;
        } else if (!state.lineStartsOf(piece.offset, piece.size, piece.firstLine, piece.count)) {
            throw std::logic_error("The lines being moved are not where the undo history kept them.");
        }
    }
    // Each run of moved lines goes after the kept line before it, from the
    // end back: counted in bytes, as a line that ends with a lone CR, written
    // before an empty line, joins its line end and leaves a line fewer.
    const auto insertLines = [&](int64_t position, int64_t c, int64_t count) {
        if (count > 0)
            state.insertRun(position, c, count);
    };
    int64_t nextNew = n;
    for (size_t j = kept.size(); j-- > 0;) {
        insertLines(keptEnds[j], kept[j].newIndex + 1, nextNew - kept[j].newIndex - 1);
        nextNew = kept[j].newIndex;
    }
    insertLines(origin, 0, nextNew);
    return true;
}

} // namespace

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
        // Where the last line stays last, a CR LF joins no line end before it
        // nor after it, where a lone LF would join a lone CR before it.
        if (ending.empty())
            ending = "\r\n";
        if (insertString(length(), ending))
            borrowed = static_cast<int64_t>(ending.size());
    }
    ReorderState state(*this, *order);
    state.lineByLine = n - static_cast<int64_t>(kept.size()) <= 4096;
    if (state.lineByLine || !moveThroughUndoText(state, firstLine, kept, borrowed)) {
        state.copyBlock(firstLine);
        if (UndoHistory* history = undoHistory()) {
            // Every moved line is deleted once at its old place, and a borrowed
            // line end at the last: one byte short, and that last deletion
            // copies the whole record into a fresh block.
            int64_t keptBytes = 0;
            for (const KeptLine& line : kept)
                keptBytes += static_cast<int64_t>(state.textOf(line.oldIndex).size());
            history->reserveDeletedText(state.sourceSize - keptBytes + borrowed);
        }
        // Runs of edits between kept lines, from the end of the block back, so
        // that the lines before each run still stand at their old places.
        int64_t nextOld = n;
        int64_t nextNew = n;
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            const int64_t deletions = nextOld - it->oldIndex - 1;
            const int64_t additions = nextNew - it->newIndex - 1;
            if (deletions > 0 || additions > 0)
                state.applyRun(it->oldIndex + 1, deletions, additions, it->newIndex + 1);
            nextOld = it->oldIndex;
            nextNew = it->newIndex;
        }
        if (nextOld > 0 || nextNew > 0)
            state.applyRun(0, nextOld, nextNew, 0);
    }
    // The block ends the text: the borrowed bytes end it still.
    if (borrowed > 0)
        deleteChars(length() - borrowed, borrowed);
    return 0;
}
