// Wrapping of the display-line model: settings, invalidation, the bounded
// slices and the breaking of one row.
#include "text/layout/DisplayLineModel.h"

#include "text/document/Document.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/WrapMeasurer.h"
#include "text/storage/LineStateArray.h"
#include "text/storage/SkipPartition.h"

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
    if (hideLayers_ && rowStarts_) {
        for (int64_t row = rowStarts_->partitionCount() - 1; row >= 1; --row) {
            if (!isLastRow(row - 1))
                removeRows(row, 1);
        }
    } else {
        rowStarts_.reset();
    }
    rowFlags_.reset();
    wrappedThrough_ = -1;
    rewraps_.clear();
    return true;
}

void DisplayLineModel::invalidateWrap(int64_t firstRow, int64_t lastRow)
{
    if (wrapMode_ == NoWrap || !document_)
        return;
    if (!rowFlags_) {
        const bool hadRows = rowStarts_ != nullptr;
        ensureRowTable();
        // Rows merged over hidden regions are last rows too: every row ends a line.
        rowFlags_ = std::make_unique<LineStateArray>(rowStarts_->partitionCount() + 1, LastRow);
        (void)hadRows;
        wrappedThrough_ = -1;
        rewraps_.clear();
        return;
    }
    const int64_t count = rowStarts_->partitionCount();
    const int64_t first = firstRow < 0 ? 0 : firstRow;
    const int64_t end = lastRow < 0 ? count : std::min(count, lastRow + 1);
    if (first >= end)
        return;
    rowFlags_->setBits(first, 0, WrappedRow, end - first);
    if (lastRow < 0) {
        wrappedThrough_ = std::min(wrappedThrough_, first - 1);
        if (wrappedThrough_ < 0)
            rewraps_.clear();
    } else if (first <= wrappedThrough_) {
        const int64_t last = std::min(end - 1, wrappedThrough_);
        noteRewrap(first, positionFromDisplayLine(first), positionFromDisplayLine(last));
    }
}

void DisplayLineModel::noteRewrap(int64_t row, int64_t start, int64_t end)
{
    if (rewraps_.size() >= kMaxRewraps) {
        wrappedThrough_ = std::min(wrappedThrough_, row - 1);
        return;
    }
    rewraps_.push_back(Rewrap{start, end});
}

void DisplayLineModel::shiftRewraps(int64_t position, int64_t inserted, int64_t deleted)
{
    const auto shifted = [&](int64_t p) {
        if (p <= position)
            return p;
        return p <= position + deleted ? position : p - deleted + inserted;
    };
    for (Rewrap& rewrap : rewraps_) {
        rewrap.start = shifted(rewrap.start);
        rewrap.end = shifted(rewrap.end);
    }
}

bool DisplayLineModel::rewrapBehindFront(const QDeadlineTimer* deadline, int64_t* ring, int64_t& firstChanged,
                                         int64_t& lastChanged)
{
    int64_t walked = 0;
    while (!rewraps_.empty()) {
        const Rewrap rewrap = rewraps_.back();
        rewraps_.pop_back();
        const int64_t length = documentLength();
        int64_t row = rowStarts_->partitionFromPosition(std::clamp<int64_t>(rewrap.start, 0, length));
        // Wrapping a row may leave a new continuation after it: that is wrapped too.
        while (row <= wrappedThrough_ && row < rowStarts_->partitionCount()
               && (positionFromDisplayLine(row) <= rewrap.end || !isRowWrapped(row))) {
            if (deadline && ++walked % kRowsPerDeadlineCheck == 0 && deadline->hasExpired()) {
                const int64_t start = positionFromDisplayLine(row);
                rewraps_.push_back(Rewrap{start, std::max(start, rewrap.end)});
                return false;
            }
            if (wrapDisplayLine(row, ring)) {
                firstChanged = firstChanged < 0 ? row : std::min(firstChanged, row);
                lastChanged = std::max(lastChanged, row + 1);
            }
            ++row;
        }
    }
    return true;
}

bool DisplayLineModel::isWrapComplete() const
{
    if (wrapMode_ == NoWrap || documentLength() == 0)
        return true;
    if (wrappedThrough_ < 0 || !rowStarts_ || !rewraps_.empty())
        return false;
    const int64_t last = rowStarts_->partitionCount() - 1;
    return wrappedThrough_ >= last && isRowWrapped(last);
}

bool DisplayLineModel::wrapLines()
{
    int64_t first = -1;
    int64_t count = -1;
    return wrapLines(first, count);
}

bool DisplayLineModel::wrapLines(int64_t& first, int64_t& count)
{
    if (wrapMode_ == NoWrap || !rowFlags_ || documentLength() == 0 || wrapWidth_ <= 0)
        return false;
    const int64_t lastRow = rowStarts_->partitionCount() - 1;
    const bool toTheEnd = count < 1;
    const int64_t from = first < 0 ? wrappedThrough_ + 1 : first;
    const int64_t end = toTheEnd ? std::numeric_limits<int64_t>::max() : from + count;
    // Behind the front only the noted rows can be unwrapped.
    if (rewraps_.empty() && (wrappedThrough_ >= lastRow || end <= wrappedThrough_ + 1))
        return false;
    const bool sliced = count == -1;
    QDeadlineTimer deadline(kSliceMilliseconds, Qt::CoarseTimer);
    rowByteBound_ = static_cast<int64_t>(wrapWidth_ / std::max(1.0, measurer_->widestByte()));
    const WrapMeasurer::Pass pass(*measurer_);
    // Left unset: a row reads back only the entries it wrote itself.
    const std::unique_ptr<int64_t[]> ring(new int64_t[static_cast<size_t>(kRingSize)]);
    int64_t firstChanged = -1;
    int64_t lastChanged = -1;
    // Rows named by the caller are wrapped on their own; a walk to the end
    // takes the rows that edits left behind the front first.
    const bool inTime = !toTheEnd || rewrapBehindFront(sliced ? &deadline : nullptr, ring.get(), firstChanged,
                                                        lastChanged);
    int64_t walked = 0;
    for (int64_t row = from; inTime && row < end; ++row) {
        if (rowStarts_->partitionCount() <= row)
            break;
        if (wrapDisplayLine(row, ring.get())) {
            firstChanged = firstChanged < 0 ? row : std::min(firstChanged, row);
            lastChanged = std::max(lastChanged, row + 1);
        }
        if (row == wrappedThrough_ + 1)
            wrappedThrough_ = row;
        if (sliced && walked++ % kRowsPerDeadlineCheck == 0 && deadline.hasExpired())
            break;
    }
    if (firstChanged < 0)
        return false;
    if (geometry_)
        geometry_->clearXCache();
    first = firstChanged;
    count = lastChanged - firstChanged;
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

bool DisplayLineModel::wrapDisplayLine(int64_t row, int64_t* ring)
{
    if (!rowFlags_ || isRowWrapped(row))
        return false;
    const int64_t start = positionFromDisplayLine(row);
    int64_t end = displayLineEnd(row);
    if (end - start <= rowByteBound_ && !hideLayers_ && isLastRow(row)) {
        setRowWrapped(row, true);
        return false;
    }
    int64_t ringIndex = -1;
    bool changed = false;
    double x = 0;
    int64_t p = start;
    while (true) {
        if (p >= end) {
            if (isLastRow(row) || row + 1 >= rowStarts_->partitionCount()) {
                setRowWrapped(row, true);
                return changed;
            }
            // A continuation row that has room again takes the next row's text.
            end = displayLineEnd(row + 1);
            setLastRow(row, isLastRow(row + 1));
            removeRows(row + 1, 1);
            changed = true;
            continue;
        }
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
        if (b < end) {
            insertRow(row + 1, b, isLastRow(row));
            setLastRow(row, false);
            changed = true;
        }
        setRowWrapped(row, true);
        return changed;
    }
}
