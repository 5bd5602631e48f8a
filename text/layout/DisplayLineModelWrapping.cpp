// Wrapping of the display-line model: settings, invalidation, the bounded
// slices and the breaking of one row.
#include "text/layout/DisplayLineModel.h"

#include "text/document/Document.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/WrapMeasurer.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {
constexpr int kWordCharacterClass = 12;
// The character starts of a row kept for stepping back to a word break.
constexpr int64_t kRingSize = 16384;
constexpr int64_t kRingMask = kRingSize - 1;
constexpr int32_t kMaxWrapColumns = 10000;
}

void DisplayLineModel::buildWordBreakTable()
{
    for (int b = 0; b < 256; ++b) {
        // Bytes above 0x7F are parts of multi-byte characters in UTF-8; the
        // break rule for those looks at the character length instead.
        const bool word = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_'
                          || b >= 0x80;
        wordBreak_[static_cast<size_t>(b)] = !word;
    }
}

void DisplayLineModel::setWrapMode(int32_t mode)
{
    if (mode != wrapMode_) {
        wrapMode_ = mode;
        settingsChanged_ = true;
    }
}

void DisplayLineModel::setWrapColumns(int32_t columns)
{
    columns = std::clamp(columns, 0, kMaxWrapColumns);
    if (columns != wrapColumns_) {
        wrapColumns_ = columns;
        settingsChanged_ = true;
    }
}

void DisplayLineModel::setWrapWidth(int32_t pixels)
{
    if (pixels != wrapWidth_) {
        wrapWidth_ = pixels;
        settingsChanged_ = true;
    }
}

bool DisplayLineModel::applyWrapSettings()
{
    if (!settingsChanged_)
        return false;
    settingsChanged_ = false;
    if (geometry_) {
        // Chunk widths serve unwrapped rows only.
        if (wrapMode_ != NoWrap)
            geometry_->dropChunkWidths();
        geometry_->clearXCache();
    }
    if (wrapMode_ != NoWrap) {
        invalidateWrap(-1, -1);
        return true;
    }
    wrapWidth_ = 0;
    wrapActive_ = false;
    breaks_.reset(documentLength());
    unwrapped_.clear();
    rowsChanged();
    return true;
}

void DisplayLineModel::invalidateWrap(int64_t firstRow, int64_t lastRow)
{
    if (wrapMode_ == NoWrap || !document_)
        return;
    if (!wrapActive_) {
        wrapActive_ = true;
        front_ = 0;
        unwrapped_.clear();
        rowsChanged();
        return;
    }
    const int64_t count = rowCount();
    const int64_t first = firstRow < 0 ? 0 : firstRow;
    const int64_t end = lastRow < 0 ? count : std::min(count, lastRow + 1);
    if (first >= end)
        return;
    const int64_t start = rowStart(first);
    if (lastRow < 0) {
        // The front goes back: everything from there on is wrapped again in order.
        front_ = std::min(front_, start);
        unwrapped_.removeFrom(front_);
        return;
    }
    markUnwrapped(start, rowStart(end) - 1);
}

void DisplayLineModel::markUnwrapped(int64_t start, int64_t end)
{
    end = std::min(end + 1, front_);
    if (start >= end)
        return;
    if (unwrapped_.size() >= kMaxRewraps) {
        front_ = std::min(front_, start);
        unwrapped_.removeFrom(front_);
        return;
    }
    unwrapped_.add(start, end);
}

int64_t DisplayLineModel::wrappedThrough() const
{
    if (!wrapActive_)
        return -1;
    return front_ > documentLength() ? rowCount() - 1 : rowOfPosition(front_) - 1;
}

bool DisplayLineModel::isWrapComplete() const
{
    if (wrapMode_ == NoWrap || documentLength() == 0)
        return true;
    return wrapActive_ && front_ > documentLength() && unwrapped_.empty();
}

bool DisplayLineModel::hasSliceWork() const
{
    if (isWrapComplete())
        return false;
    return !wrapActive_ || front_ <= documentLength() || !backlogHeld_;
}

// What one call of wrapLines keeps: its deadline (slices only), the ring of
// character starts for word breaks, and the span of positions where rows changed.
struct DisplayLineModel::WrapWalk {
    const QDeadlineTimer* deadline = nullptr;
    int64_t* ring = nullptr;
    int64_t steps = 0;
    int64_t changedFrom = std::numeric_limits<int64_t>::max();
    int64_t changedTo = -1;

    bool expired()
    {
        if (!deadline || ++steps < kRowsPerDeadlineCheck)
            return false;
        steps = 0;
        return deadline->hasExpired();
    }
    // A scan over lines that fit costs as much as the rows between two
    // looks at the clock: the next step looks.
    void scanned() { steps = kRowsPerDeadlineCheck; }
    void changed(int64_t from, int64_t to)
    {
        changedFrom = std::min(changedFrom, from);
        changedTo = std::max(changedTo, to);
    }
};

bool DisplayLineModel::wrapLines()
{
    int64_t first = -1;
    int64_t count = -1;
    return wrapLines(first, count);
}

bool DisplayLineModel::wrapLines(int64_t& first, int64_t& count)
{
    if (wrapMode_ == NoWrap || !wrapActive_ || documentLength() == 0 || wrapWidth_ <= 0)
        return false;
    const bool toTheEnd = count < 1;
    if (toTheEnd ? !hasSliceWork() : unwrapped_.empty() && front_ > documentLength())
        return false;
    const bool sliced = count == -1;
    QDeadlineTimer deadline(kSliceMilliseconds, Qt::CoarseTimer);
    rowByteBound_ = static_cast<int64_t>(wrapWidth_ / std::max(1.0, measurer_->widestByte()));
    // Plain text (printable ASCII) of a measurer that gives each such byte
    // the same width fits when its bytes times that width stay within the
    // row, with a margin of a byte against rounding.
    const double plainWidth = measurer_->plainByteWidth();
    plainBound_ = plainWidth > 0 ? static_cast<int64_t>(std::ceil(wrapWidth_ / plainWidth)) - 1 : 0;
    if (wrapMode_ == WordWrap && !ring_)
        ring_.reset(new int64_t[static_cast<size_t>(kRingSize)]);
    const WrapMeasurer::Pass pass(*measurer_);
    WrapWalk walk;
    walk.deadline = sliced ? &deadline : nullptr;
    // Left unset: a row reads back only the entries it wrote itself.
    walk.ring = ring_.get();
    if (toTheEnd) {
        if (backlogHeld_ || wrapBacklog(walk))
            wrapFront(walk);
    } else {
        wrapRowsFrom(first, count, walk);
    }
    if (walk.changedTo < 0)
        return false;
    if (geometry_)
        geometry_->clearXCache();
    first = rowOfPosition(std::min(walk.changedFrom, documentLength()));
    count = rowOfPosition(std::min(walk.changedTo, documentLength())) - first + 1;
    return true;
}

DisplayLineModel::RowWrap DisplayLineModel::wrapRow(int64_t start, WrapWalk& walk)
{
    int64_t nextGroup = 0;
    const int64_t end = groupEnd(start, &nextGroup);
    const int64_t b = breakOfRow(start, end, walk.ring);
    RowWrap wrap;
    if (b >= end) {
        // The row takes the rest of its group: wrap points left there go.
        wrap.changed = breaks_.removeRange(start + 1, end) > 0;
        wrap.next = nextGroup;
    } else {
        wrap.changed = breaks_.removeRange(start + 1, b - 1) > 0;
        wrap.newBreak = breaks_.insert(b);
        wrap.changed = wrap.changed || wrap.newBreak;
        wrap.next = b;
    }
    if (wrap.changed) {
        rowsChanged();
        walk.changed(start, wrap.next);
    }
    return wrap;
}

bool DisplayLineModel::wrapBacklog(WrapWalk& walk)
{
    while (!unwrapped_.empty()) {
        const PositionRanges::Range span = unwrapped_.first();
        if (span.start >= front_) {
            unwrapped_.removeFrom(front_);
            break;
        }
        int64_t until = std::min(span.end, front_);
        int64_t at = rowStartOf(span.start);
        // Wrapping a row may move the next one's start: rows are wrapped until
        // one ends on a row start that was there before (or a group's end)
        // past the span.
        while (at < until && at < front_) {
            if (walk.expired()) {
                unwrapped_.remove(span.start, at);
                return false;
            }
            if (!hideLayers_ && !breaks_.contains(at)) {
                const int64_t passed = skipFittingLines(at, until);
                if (passed > at) {
                    at = passed;
                    walk.scanned();
                    continue;
                }
            }
            const RowWrap wrap = wrapRow(at, walk);
            at = wrap.next;
            if (wrap.newBreak && at >= until)
                until = at + 1;
        }
        unwrapped_.remove(span.start, std::max(at, span.end));
    }
    return true;
}

bool DisplayLineModel::wrapFront(WrapWalk& walk)
{
    const int64_t length = documentLength();
    int64_t at = front_ <= length ? rowStartOf(front_) : front_;
    while (at <= length) {
        if (walk.expired()) {
            front_ = at;
            return false;
        }
        if (!hideLayers_ && !breaks_.contains(at)) {
            const int64_t passed = skipFittingLines(at, std::numeric_limits<int64_t>::max());
            if (passed > at) {
                at = passed;
                walk.scanned();
                continue;
            }
        }
        at = wrapRow(at, walk).next;
    }
    front_ = at;
    return true;
}

void DisplayLineModel::wrapRowsFrom(int64_t row, int64_t count, WrapWalk& walk)
{
    const int64_t length = documentLength();
    int64_t at = rowStart(std::max<int64_t>(0, row));
    for (int64_t n = 0; n < count && at <= length; ++n) {
        if (at < front_ && !unwrapped_.contains(at)) {
            // Wrapped already: on to the next row.
            const int64_t next = nextRowStartAfter(at);
            at = next >= 0 ? next : rowStart(rowOfPosition(at) + 1);
            if (at <= 0 || at >= length)
                break;
            continue;
        }
        const RowWrap wrap = wrapRow(at, walk);
        if (at < front_) {
            unwrapped_.remove(at, std::min(wrap.next, front_));
            // A new wrap point behind the front starts a row not wrapped yet.
            if (wrap.newBreak && wrap.next < front_)
                markUnwrapped(wrap.next, wrap.next);
        }
        // The row at the front moves it on.
        if (at <= front_ && front_ < wrap.next)
            front_ = wrap.next;
        at = wrap.next;
    }
}

int64_t DisplayLineModel::skipFittingLines(int64_t start, int64_t limit) const
{
    const int64_t length = documentLength();
    const int64_t bound = std::max(rowByteBound_, plainBound_);
    if (bound <= 0)
        return start;
    // A line with a wrap point in it is wrapped a row at a time.
    const int64_t wrapPoint = breaks_.firstFrom(start);
    const int64_t stop = wrapPoint >= 0 ? wrapPoint : length + 1;
    const auto fits = [this](int64_t bytes, bool plain) {
        return bytes <= rowByteBound_ || (plain && bytes <= plainBound_);
    };
    int64_t lineStart = start;
    bool plain = true;
    const char* piece = nullptr;
    int64_t pieceStart = 0;
    int64_t pieceEnd = 0;
    for (int64_t p = start; lineStart < limit;) {
        if (p >= length)
            return stop > length && fits(length - lineStart, plain) ? length + 1 : lineStart;
        if (!piece || p >= pieceEnd) {
            piece = document_->rangePointer(p, length, &pieceStart, &pieceEnd);
            if (!piece || pieceEnd <= p)
                return lineStart;
        }
        const auto c = static_cast<unsigned char>(piece[p - pieceStart]);
        if (c != '\n' && c != '\r') {
            plain = plain && c >= 0x20 && c < 0x7F;
            if (p - lineStart >= bound)
                return lineStart;
            ++p;
            continue;
        }
        if (!fits(p - lineStart, plain))
            return lineStart;
        int64_t next = p + 1;
        if (c == '\r' && next < length && document_->charAt(next) == '\n')
            ++next;
        if (stop < next)
            return lineStart;
        lineStart = next;
        p = next;
        plain = true;
        // A flood of short lines is passed in pieces, so that a slice keeps its deadline.
        if (lineStart - start >= kFittingScanBytes)
            return lineStart;
    }
    return lineStart;
}

bool DisplayLineModel::isPlainText(int64_t start, int64_t end) const
{
    while (start < end) {
        int64_t pieceStart = 0;
        int64_t pieceEnd = 0;
        const char* piece = document_->rangePointer(start, end, &pieceStart, &pieceEnd);
        if (!piece || pieceEnd <= start)
            return false;
        const int64_t stop = std::min(end, pieceEnd);
        for (const char* p = piece + (start - pieceStart); start < stop; ++p, ++start) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c >= 0x7F)
                return false;
        }
    }
    return true;
}

int64_t DisplayLineModel::wordBreakBefore(int64_t rowStart, int64_t candidate, const int64_t* ring,
                                          int64_t ringIndex) const
{
    int64_t b = candidate;
    int64_t index = ringIndex;
    while (b > rowStart) {
        int64_t s = -1;
        // The ring holds the start of the character at index; the one before b is found by stepping back.
        while (index >= 0 && index > ringIndex - kRingSize) {
            const int64_t entry = ring[index & kRingMask];
            --index;
            if (entry >= 0 && entry < b) {
                s = entry;
                break;
            }
        }
        if (s < 0)
            s = document_->movePositionOutsideChar(b - 1, -1, true);
        if (b - s > 1 || wordBreak_[static_cast<unsigned char>(document_->charAt(s))])
            return b;
        if (hideLayers_) {
            uint32_t kind = 0;
            int64_t edge = s;
            nearestRegionEdge(&kind, &edge, false, true);
            if (kind & kFoldTextKinds)
                return b;
            s = edge;
        }
        b = s;
    }
    return -1;
}

int64_t DisplayLineModel::breakOfRow(int64_t start, int64_t end, int64_t* ring) const
{
    if (!hideLayers_ && (end - start <= rowByteBound_ || (end - start <= plainBound_ && isPlainText(start, end))))
        return end;
    int64_t ringIndex = -1;
    double x = 0;
    int64_t p = start;
    while (p < end) {
        if (wrapMode_ == WordWrap)
            ring[++ringIndex & kRingMask] = p;
        if (hideLayers_) {
            // Hidden text takes no room and is never split.
            const HiddenAt hidden = hiddenRegionAt(p);
            if (hidden.kind != 0) {
                p = std::max(p + 1, std::min(hidden.end, end));
                continue;
            }
        }
        int64_t next = p + 1;
        const double nx = measurer_->advance(*document_, p, end, x, &next);
        if (nx < wrapWidth_) {
            x = nx;
            p = next;
            continue;
        }
        int64_t b = p;
        if (nx == wrapWidth_ || p == start)
            b = next;
        if (wrapMode_ == WordWrap && b > start && b < end && document_->characterClassAt(b) == kWordCharacterClass) {
            const int64_t word = wordBreakBefore(start, b, ring, ringIndex);
            if (word > start)
                b = word;
        }
        return b;
    }
    return end;
}
