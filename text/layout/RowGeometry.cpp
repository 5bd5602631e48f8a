/*
 * Converts between text positions and x within a row by the cheapest means at hand: the cached
 * answer, a short walk on from it, a sum of stored chunk widths, and at last measuring text with a
 * LineLayout. Both conversions leave their result in the cache, and chunks they measure on the way
 * go into a run store shared with measureAhead. Every edit has to pass through modified, which
 * shifts that store with the text and clears the widths the edit made stale.
 */
#include "text/layout/RowGeometry.h"

#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LineLayout.h"
#include "text/layout/LineLayoutHost.h"
#include "text/storage/RunStyles.h"

#include <QTextCodec>

#include <algorithm>
#include <cmath>

namespace {

// The step by which a stored width is made to differ from an equal neighbour's, small enough not
// to matter to a sum of widths.
constexpr double Nudge = 1e-6;
constexpr int UtfEightMib = 106;

} // namespace

RowGeometry::RowGeometry(const DisplayLineModel& rows, const LineLayoutHost& host)
    : rows_(rows)
    , host_(host)
{
}

RowGeometry::~RowGeometry() = default;

void RowGeometry::clearXCache()
{
    cachedRow_ = -1;
    cachedX_ = 0.0;
    cachedPosition_ = LayoutPosition();
}

void RowGeometry::rememberX(int64_t row, double x, const LayoutPosition& position)
{
    cachedRow_ = row;
    cachedX_ = x;
    // The wrap flag is worked out anew from the row, so callers can leave it false in what they
    // pass.
    cachedPosition_ = flagged(row, position.position, position.virtualSpace);
}

// With rows 0–80 and 80–130 of one wrapped line, position 80 found in the first row gets
// atWrapEnd; found in the second it does not.
LayoutPosition RowGeometry::flagged(int64_t row, int64_t position, int32_t virtualSpace) const
{
    LayoutPosition answer;
    answer.position = position;
    answer.virtualSpace = virtualSpace;
    // A position at a wrap point belongs to the upper row, so that asking for
    // its row again finds the row it was found in.
    answer.atWrapEnd = rows_.isWrapping() && !host_.allowsVirtualSpace() && !rows_.endsDocumentLine(row)
        && position == rows_.displayLineEnd(row);
    return answer;
}

bool RowGeometry::usesChunks(int64_t rowStart, int64_t rowEnd) const
{
    return !rows_.isWrapping() && rowEnd - rowStart > ChunkBytes;
}

// Cuts ChunkBytes after start, then moves the cut forward until it splits no character, no
// combining sequence and no CR LF pair. Parts measured apart would not add up to the width of the
// whole.
int64_t RowGeometry::chunkEnd(int64_t start, int64_t rowEnd) const
{
    ++chunksRead_;
    int64_t end = start + ChunkBytes;
    if (end >= rowEnd)
        return rowEnd;
    const Document* document = host_.document();
    const CodecAdapter* codec = document->codecAdapter();
    // A head before the cut means the cut is inside a character. A three-byte character at 9999
    // moves a cut at 10000 to 10002.
    const int64_t head = codec->headOfCharacter(end);
    if (head < end)
        end = head + std::max(1, codec->charLength(head));
    while (end < rowEnd) {
        const int combining = codec->combiningLength(end);
        if (combining <= 0)
            break;
        end += combining;
    }
    if (end > 0 && codec->isCrLfAt(end - 1))
        ++end;
    // The steps above may have passed the row's end or the document's.
    return std::min({end, rowEnd, document->length()});
}

void RowGeometry::ensureChunkWidths()
{
    if (rows_.isWrapping())
        return;
    const int64_t length = host_.document()->length();
    // A store of another length has missed an edit, so its runs cannot be matched to the text and
    // all widths are given up.
    if (chunkWidths_ && chunkWidths_->length() == length)
        return;
    chunkWidths_ = std::make_unique<ChunkStore>(length, 0.0);
}

void RowGeometry::dropChunkWidths()
{
    chunkWidths_.reset();
    clearXCache();
}

double RowGeometry::storedChunkWidth(int64_t position) const
{
    if (!chunkWidths_ || position < 0 || position >= chunkWidths_->length())
        return 0.0;
    return std::fabs(chunkWidths_->valueAt(position));
}

double RowGeometry::knownChunk(int64_t start, int64_t rowEnd, int64_t* end) const
{
    if (!chunkWidths_ || start < 0 || start >= chunkWidths_->length())
        return 0.0;
    // A measured run is a chunk as it was stored: the runs move with the text
    // and an edit clears the ones it touches, so one that starts here still
    // holds the width of exactly its bytes, and walking on needs no text.
    const int32_t run = chunkWidths_->runFromPosition(start);
    const double width = std::fabs(chunkWidths_->valueOfRun(run));
    // A run is refused when it is unmeasured, when start lies in its middle, or when it reaches
    // beyond the row.
    if (width == 0.0 || chunkWidths_->runStart(run) != start || chunkWidths_->runEnd(run) > rowEnd)
        return 0.0;
    *end = chunkWidths_->runEnd(run);
    return width;
}

int64_t RowGeometry::freshChunkEnd(int64_t start, int64_t rowEnd) const
{
    if (chunkWidths_ && start < chunkWidths_->length()) {
        // After an edit the chunk it cleared ends where the next measured one
        // begins, so that one and all after it are taken as they are rather
        // than cut anew from a shifted start.
        const int32_t run = chunkWidths_->runFromPosition(start);
        const int64_t next = chunkWidths_->runEnd(run);
        // If the cleared run covers 0–10300 and a measured one begins at 10300, the new chunk is
        // 0–10300. A gap of more than two chunks is cut by chunkEnd instead, which keeps chunks
        // from growing without bound.
        if (chunkWidths_->valueOfRun(run) == 0.0 && next < rowEnd && next - start <= 2 * ChunkBytes
            && chunkWidths_->valueAt(next) != 0.0) {
            // chunkEnd does its own counting, which this shortcut passes by.
            ++chunksRead_;
            return next;
        }
    }
    return chunkEnd(start, rowEnd);
}

void RowGeometry::storeChunkWidth(int64_t start, int64_t end, double width, bool holdsTab)
{
    if (!chunkWidths_ || end <= start || end > chunkWidths_->length())
        return;
    // After an edit the runs no longer line up with the chunks. What a store
    // leaves of a stale run beside it could happen to match a later chunk
    // exactly and hand it a width measured for other text, so it is cleared.
    const int32_t first = chunkWidths_->runFromPosition(start);
    // The stale run's part before start is cleared here, and its part after end below, both before
    // the new value is written.
    if (chunkWidths_->runStart(first) < start)
        chunkWidths_->fillRange(chunkWidths_->runStart(first), 0.0, start - chunkWidths_->runStart(first));
    const int64_t lastEnd = chunkWidths_->endOfRunAt(end - 1);
    if (lastEnd > end)
        chunkWidths_->fillRange(end, 0.0, lastEnd - end);
    // A chunk must stay a run of its own: a width equal to a neighbour's would
    // merge the two, so it is nudged until it differs.
    double value = holdsTab ? -width : width;
    for (;;) {
        chunkWidths_->fillRange(start, value, end - start);
        const int32_t run = chunkWidths_->runFromPosition(start);
        if (chunkWidths_->runStart(run) == start && chunkWidths_->runEnd(run) == end)
            return;
        // The nudge goes away from zero, so the sign that marks a tab survives. Beside a chunk of
        // 80000.0, a second one of that width is stored as 80000.000001.
        value += holdsTab ? -Nudge : Nudge;
    }
}

// Clears whole chunks, from the one holding from to the one holding to, since a width for part of
// a chunk is of no use.
void RowGeometry::invalidateChunkWidths(int64_t from, int64_t to)
{
    if (!chunkWidths_ || chunkWidths_->length() == 0)
        return;
    const int64_t last = chunkWidths_->length() - 1;
    from = std::clamp<int64_t>(from, 0, last);
    to = std::clamp<int64_t>(to, from, last);
    const int32_t firstRun = chunkWidths_->runFromPosition(from);
    int64_t start = chunkWidths_->runStart(firstRun);
    const int64_t end = chunkWidths_->runEnd(chunkWidths_->runFromPosition(to));
    if (from == start && firstRun > 0) {
        // An edit at a chunk's first byte can change how the chunk before it
        // ends (a character or a combining mark completed across the border).
        const int64_t previousStart = chunkWidths_->runStart(firstRun - 1);
        const QTextCodec* codec = host_.document()->codecAdapter()->textCodec();
        const bool utf8 = codec && codec->mibEnum() == UtfEightMib;
        // A chunk shorter than ChunkBytes is cleared too, so that text typed at the end of a long
        // line is measured together with it instead of piling up in tiny chunks.
        if (start - previousStart < ChunkBytes || utf8)
            start = previousStart;
    }
    chunkWidths_->fillRange(start, 0.0, end - start);
}

void RowGeometry::modified(int64_t position, int64_t inserted, int64_t removed)
{
    clearXCache();
    if (!chunkWidths_)
        return;
    // Removal comes first, then insertion, as in a replacement: 3 bytes replaced by 5 at 100 take
    // out 100–103 and open 100–105. From here on positions are those after the edit.
    if (removed > 0)
        chunkWidths_->deleteRange(position, std::min(removed, chunkWidths_->length() - position));
    if (inserted > 0)
        chunkWidths_->insertSpace(position, inserted, 1);
    const int64_t end = position + std::max<int64_t>(inserted, 0);
    // end is the first byte behind the inserted text, so the chunk that follows the edit is
    // cleared as well.
    invalidateChunkWidths(position, end);
    // The edit moves the x of the text after it, up to the first tab after it
    // (which ends on the same stop or a whole stop further): the chunks between
    // keep their widths, the one with that tab is measured again.
    if (end < chunkWidths_->length())
        clearNextTabChunk(chunkWidths_->runFromPosition(end) + 1);
}

void RowGeometry::clearNextTabChunk(int32_t run)
{
    // The search does not stop at the line's end. A chunk cleared in a later line merely gets
    // measured again.
    for (; run < chunkWidths_->runCount(); ++run) {
        if (chunkWidths_->valueOfRun(run) < 0.0) {
            const int64_t start = chunkWidths_->runStart(run);
            chunkWidths_->fillRange(start, 0.0, chunkWidths_->runEnd(run) - start);
            return;
        }
    }
}

double RowGeometry::measureChunk(LineLayout& layout, int64_t* position, int64_t rowEnd, double x)
{
    const int64_t end = freshChunkEnd(*position, rowEnd);
    const double after = measureChunkTo(layout, *position, end, x);
    *position = end;
    return after;
}

double RowGeometry::measureChunkTo(LineLayout& layout, int64_t start, int64_t end, double x)
{
    // The layout's running count of tabs, compared before and after, tells whether this range held
    // one.
    const int64_t tabs = layout.tabsMeasured();
    const double after = layout.measureRange(start, end, x);
    const double width = after - x;
    // A width of zero is not stored, as 0.0 stands for a chunk not measured.
    if (width > 0.0)
        storeChunkWidth(start, end, width, layout.tabsMeasured() > tabs);
    return after;
}

int64_t RowGeometry::knownChunkEnd(int64_t row)
{
    const int64_t rowStart = rows_.positionFromDisplayLine(row);
    const int64_t rowEnd = rows_.displayLineEnd(row);
    if (rows_.isWrapping())
        return rowEnd;
    if (!chunkWidths_)
        return rowStart;
    int64_t position = rowStart;
    while (position < rowEnd && storedChunkWidth(position) > 0.0)
        position = chunkWidths_->endOfRunAt(position);
    // A rest of at most ChunkBytes counts as known. In a row of 25000 bytes, 10000 measured bytes
    // give 10000, but 20000 give 25000.
    return rowEnd - position > ChunkBytes ? position : rowEnd;
}

bool RowGeometry::measureAhead(int64_t row, int64_t chunks)
{
    const int64_t rowStart = rows_.positionFromDisplayLine(row);
    const int64_t rowEnd = rows_.displayLineEnd(row);
    if (!usesChunks(rowStart, rowEnd))
        return true;
    ensureChunkWidths();
    LineLayout layout(host_, false);
    int64_t start = rowStart;
    double x = 0.0;
    while (start < rowEnd) {
        int64_t end = 0;
        const double width = knownChunk(start, rowEnd, &end);
        if (width > 0.0) {
            x += width;
            start = end;
        } else {
            // Only unmeasured chunks use up the allowance. For a row of 35000 single-byte
            // characters and chunks of 2, the first call stops at 20000 and answers false; the
            // second sums those two, measures the other two and answers true.
            if (chunks-- <= 0)
                return false;
            x = measureChunk(layout, &start, rowEnd, x);
        }
    }
    return true;
}

int64_t RowGeometry::rowOf(const LayoutPosition& position) const
{
    return rows_.displayLineFromPosition(position);
}

double RowGeometry::xFromPosition(const LayoutPosition& position)
{
    if (position.position < 0)
        return 0.0;
    const double space = host_.spaceWidth();
    const int64_t row = rowOf(position);
    // The row is compared too, because a wrap point has one position but a different x in each of
    // its two rows.
    if (row == cachedRow_ && position.position == cachedPosition_.position)
        return cachedX_ + (position.virtualSpace - cachedPosition_.virtualSpace) * space;

    const int64_t rowStart = rows_.positionFromDisplayLine(row);
    const int64_t rowEnd = rows_.displayLineEnd(row);
    const int64_t target = std::clamp(position.position, rowStart, rowEnd);
    LineLayout layout(host_, false);
    int64_t start = rowStart;
    double x = 0.0;
    // Resuming needs a cached position without virtual space, as cachedX_ would otherwise include
    // columns that no text fills.
    if (row == cachedRow_ && target > cachedPosition_.position && target - cachedPosition_.position < ChunkBytes
        && cachedPosition_.virtualSpace == 0) {
        start = cachedPosition_.position;
        x = cachedX_;
    } else if (usesChunks(rowStart, rowEnd)) {
        ensureChunkWidths();
        while (start < rowEnd) {
            int64_t end = 0;
            const double width = knownChunk(start, rowEnd, &end);
            if (width <= 0.0)
                end = freshChunkEnd(start, rowEnd);
            // The chunk around the target is left unmeasured as a whole. For a target at 25000,
            // two chunks of 10000 are summed and just the last 5000 bytes are measured below.
            if (target < end)
                break;
            x = width > 0.0 ? x + width : measureChunkTo(layout, start, end, x);
            start = end;
            if (target == start)
                break;
        }
    }
    x = layout.measureRange(start, target, x);
    // Virtual space exists only behind the row's last character; elsewhere it is ignored and is
    // cached as 0.
    if (target == rowEnd)
        x += position.virtualSpace * space;
    rememberX(row, x, LayoutPosition{target, target == rowEnd ? position.virtualSpace : 0, false});
    return cachedX_;
}

LayoutPosition RowGeometry::positionFromX(int64_t row, double* x, int32_t mode)
{
    const double target = *x;
    // Here *x and the cache stay as they were.
    if (row >= rows_.displayLineCount())
        return LayoutPosition{host_.document()->length(), 0, false};
    if (row == cachedRow_ && target == cachedX_)
        return cachedPosition_;

    const int64_t rowStart = rows_.positionFromDisplayLine(row);
    const int64_t rowEnd = rows_.displayLineEnd(row);
    LineLayout layout(host_, false);
    int64_t start = rowStart;
    double before = 0.0;
    if (row == cachedRow_ && target > cachedX_ && target < cachedX_ + ResumeSpan && cachedPosition_.virtualSpace == 0
        && cachedPosition_.position >= rowStart && cachedPosition_.position <= rowEnd) {
        start = cachedPosition_.position;
        before = cachedX_;
    } else if (usesChunks(rowStart, rowEnd)) {
        ensureChunkWidths();
        while (start < rowEnd) {
            int64_t end = 0;
            const double width = knownChunk(start, rowEnd, &end);
            double after = 0.0;
            if (width > 0.0) {
                after = before + width;
            } else {
                end = freshChunkEnd(start, rowEnd);
                // Unlike in xFromPosition, the chunk has to be measured whole, since only its
                // width tells whether the target lies inside it. start and before then still mark
                // its beginning.
                after = measureChunkTo(layout, start, end, before);
            }
            if (after > target)
                break;
            if (after == target) {
                *x = after;
                rememberX(row, after, LayoutPosition{end, 0, false});
                return cachedPosition_;
            }
            before = after;
            start = end;
        }
    }

    int64_t position = start;
    while (position < rowEnd) {
        const double after = layout.advance(position, rowEnd, before);
        const int64_t next = std::min(layout.next(), rowEnd);
        if (after >= target) {
            bool takeStart = false;
            // mode matters only when the target falls short of the character's right edge. For a
            // character from 10 to 18, a target of 13 gives 10 for CharStart and Nearest and 18
            // for CharEnd; at the midpoint, 14, Nearest gives 18.
            if (after > target) {
                if (mode == CharStart)
                    takeStart = true;
                else if (mode == Nearest)
                    takeStart = (before + after) / 2.0 > target;
            }
            *x = takeStart ? before : after;
            rememberX(row, *x, LayoutPosition{takeStart ? position : next, 0, false});
            return cachedPosition_;
        }
        position = next;
        before = after;
    }

    const double space = host_.spaceWidth();
    int32_t virtualSpace = 0;
    // Adding half a column rounds to the nearest one: 30 beyond the text with spaces 8 wide gives
    // 34 / 8, so 4 columns and an x of before + 32. The test for a positive space avoids a
    // division by zero.
    if (space > 0.0 && target > before)
        virtualSpace = static_cast<int32_t>((target - before + space / 2.0) / space);
    *x = before + virtualSpace * space;
    rememberX(row, *x, LayoutPosition{rowEnd, virtualSpace, false});
    return cachedPosition_;
}
