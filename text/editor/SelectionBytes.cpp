/*
 * Turns a selection into a packed byte string and parses such bytes back into plain values.
 * write() puts six header numbers first, then seven column lengths, then the columns, one per kind
 * of value, so that equal neighbours can share a run. read() follows the same order: it checks
 * header and lengths, counts the values of the columns, and then decodes them side by side, one
 * range per round. The bytes carry no version number, so a change of layout must be made on both
 * sides. Results reach the caller's Parsed after the last check, so a failed read leaves it
 * untouched.
 */
#include "text/editor/SelectionBytes.h"

#include "text/editor/Selection.h"
#include "text/storage/PackedDeltaWriter.h"
#include "text/storage/PackedInteger.h"

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Column order on both sides: type, group id, anchor position, caret offset from the anchor,
// virtual space, x, wrap-end flag. The last three hold two values per range, the anchor's before
// the caret's.
constexpr int kColumns = 7;

// Column values of x are whole pixels; a cached x that no integer holds is
// stored as "not computed".
int64_t storedX(double x)
{
    // The cut-offs lie inside the int64_t range, which ends near 9.22e18, because casting a larger
    // double is undefined. The cast drops the fraction: 12.7 is stored as 12.
    if (!std::isfinite(x) || x <= -9.0e18 || x >= 9.0e18)
        return -1;
    return static_cast<int64_t>(x);
}

// A reader over bytes from outside: every read stays inside [offset, size).
class BoundedBytes {
public:
    BoundedBytes(const unsigned char* data, int64_t size)
        : data_(data)
        , size_(size)
    {
    }

    int64_t offset() const { return offset_; }
    int64_t left() const { return size_ - offset_; }
    // False at the end of the bytes, so a last run may go without a repeat count. It also guards
    // skip(), which checks no bound itself.
    bool atZeroByte() const { return offset_ < size_ && data_[offset_] == 0; }
    void skip() { ++offset_; }

    bool readPacked(uint64_t& value)
    {
        if (offset_ >= size_)
            return false;
        const unsigned first = data_[offset_];
        // A zero byte has no set bit, and __builtin_ctz(0) is undefined. It marks the long form
        // instead: eight plain bytes follow, lowest first.
        if (first == 0) {
            if (left() < 9)
                return false;
            value = 0;
            for (int i = 0; i < 8; ++i)
                value |= static_cast<uint64_t>(data_[offset_ + 1 + i]) << (8 * i);
            offset_ += 9;
            return true;
        }
        // The number of trailing zero bits is the number of bytes that follow; the final shift
        // removes those zeros and the 1 above them. For bytes B2 04, B2 ends in binary 10, so one
        // byte follows, the word is 0x04B2 = 1202, and 1202 >> 2 gives 300.
        const int follow = __builtin_ctz(first);
        if (left() < follow + 1)
            return false;
        uint64_t word = 0;
        for (int i = 0; i <= follow; ++i)
            word |= static_cast<uint64_t>(data_[offset_ + i]) << (8 * i);
        value = word >> (follow + 1);
        offset_ += follow + 1;
        return true;
    }

private:
    const unsigned char* data_;
    int64_t size_;
    int64_t offset_ = 0;
};

// One column: runs of a value, each optionally followed by a 0 byte and its
// repeat count. Only used on a column whose value count was checked first.
class ColumnReader {
public:
    ColumnReader(const unsigned char* data, int64_t size)
        : bytes_(data, size)
    {
    }

    // False when the bytes end inside a run or a run is empty.
    bool next(uint64_t& value)
    {
        if (left_ == 0) {
            if (!bytes_.readPacked(value_))
                return false;
            left_ = 1;
            // A zero byte right after a value is taken as the repeat mark, not as the long form of
            // another value, so a long value can only open a column or follow an explicit count.
            // Bytes 0B 00 07 give the value 5 three times.
            if (bytes_.atZeroByte()) {
                bytes_.skip();
                // A count of zero must stop here, because the decrement below would wrap left_ to
                // its largest value.
                if (!bytes_.readPacked(left_) || left_ == 0)
                    return false;
            }
        }
        --left_;
        value = value_;
        return true;
    }

    // Counts the values up to `limit`; -1 when the column is damaged or holds more.
    int64_t countValues(uint64_t limit)
    {
        uint64_t total = 0;
        while (bytes_.left() > 0) {
            uint64_t value = 0;
            if (!next(value))
                return -1;
            // The run's other values come at once, without walking them one by one.
            if (left_ > limit - total - 1)
                return -1;
            // next() has already taken one value of the run, so a run of 5 leaves left_ at 4 and
            // adds 5.
            total += left_ + 1;
            left_ = 0;
        }
        return static_cast<int64_t>(total);
    }

private:
    BoundedBytes bytes_;
    uint64_t value_ = 0;
    // Values of the current run still to be handed out; at 0, next() reads a new run.
    uint64_t left_ = 0;
};

QString damaged(const char* what)
{
    // The inner phrase is looked up at run time in the same context, and stays in English when no
    // translation is loaded for it.
    return QCoreApplication::translate("SelectionBytes", "The stored selection is damaged: %1.")
        .arg(QCoreApplication::translate("SelectionBytes", what));
}

bool fail(QString* error, const char* what)
{
    if (error)
        *error = damaged(what);
    return false;
}

// The stored marks of order, kept only where the ranges bear them out: the
// deferred shift and the halving searches rely on them.
uint8_t orderMarks(uint8_t state, const std::deque<SelectionRange>& ranges)
{
    // Ranges may touch but not overlap: 3..5 then 5..8 is ordered, 3..5 then 4..8 is not. A single
    // range counts as ordered.
    bool ordered = true;
    for (size_t i = 1; i < ranges.size() && ordered; ++i)
        ordered = !(ranges[i].start() < ranges[i - 1].end());
    if (!ordered)
        state &= static_cast<uint8_t>(~Selection::Normalised);
    // With OrderKnown set, the answer just computed replaces the stored Ordered bit either way.
    // State 7 with overlapping ranges loses Normalised and Ordered and becomes 4.
    if (state & Selection::OrderKnown)
        state = static_cast<uint8_t>((state & ~Selection::Ordered) | (ordered ? Selection::Ordered : 0));
    return state;
}

} // namespace

void SelectionBytes::write(const Selection& selection, QByteArray& out)
{
    // The loop below reads ranges_ directly, without the accessors that apply the pending shift;
    // unflushed, the ranges behind an edit would be stored at outdated positions.
    selection.flushPendingShift();
    appendPackedInteger(selection.state(), out);
    appendPackedInteger(static_cast<uint64_t>(selection.nextGroupId()), out);
    appendPackedInteger(static_cast<uint64_t>(static_cast<int64_t>(selection.mainIndex_)), out);
    appendPackedInteger(selection.isFixedWidth() ? 1 : 0, out);
    // Widening to int64_t first keeps the sign, so that read() can cast a negative mode back to
    // the same number.
    appendPackedInteger(static_cast<uint64_t>(static_cast<int64_t>(selection.wrapMode())), out);
    appendPackedInteger(static_cast<uint64_t>(selection.ranges_.size()), out);

    std::array<PackedDeltaWriter, kColumns> columns = { PackedDeltaWriter(true), PackedDeltaWriter(false),
                                                        PackedDeltaWriter(false), PackedDeltaWriter(false),
                                                        PackedDeltaWriter(true), PackedDeltaWriter(false),
                                                        PackedDeltaWriter(false) };
    for (const SelectionRange& range : selection.ranges_) {
        const SelectionPosition& anchor = range.anchor();
        const SelectionPosition& caret = range.caret();
        columns[0].appendDifference(range.type());
        columns[1].append(range.groupId());
        columns[2].append(anchor.position());
        columns[3].appendDifference(caret.position() - anchor.position());
        columns[4].appendDifference(anchor.virtualSpace());
        columns[4].appendDifference(caret.virtualSpace());
        columns[5].appendDifference(storedX(anchor.x()));
        columns[5].appendDifference(storedX(caret.x()));
        columns[6].appendDifference(anchor.atWrapEnd() ? 1 : 0);
        columns[6].appendDifference(caret.atWrapEnd() ? 1 : 0);
    }
    // All lengths go out before the first column, since read() needs them to find where the
    // columns start.
    for (PackedDeltaWriter& column : columns) {
        column.flush();
        appendPackedInteger(static_cast<uint64_t>(column.size()), out);
    }
    for (const PackedDeltaWriter& column : columns)
        out.append(column.data(), static_cast<int>(column.size()));
}

bool SelectionBytes::read(const QByteArray& bytes, bool fixedWidth, int32_t wrapMode, int64_t textLength, Parsed& out,
                          QString* error)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    BoundedBytes header(data, bytes.size());
    uint64_t state = 0;
    uint64_t nextGroupId = 0;
    uint64_t mainIndex = 0;
    uint64_t storedFixedWidth = 0;
    uint64_t storedWrapMode = 0;
    uint64_t count = 0;
    if (!header.readPacked(state) || !header.readPacked(nextGroupId) || !header.readPacked(mainIndex)
        || !header.readPacked(storedFixedWidth) || !header.readPacked(storedWrapMode) || !header.readPacked(count))
        return fail(error, "it ends inside its header");
    // These limits make the later narrowing casts of state, group id and main index lossless.
    if (state > 0xFF || nextGroupId > static_cast<uint64_t>(SelectionRange::kMaxGroupId)
        || mainIndex > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) || storedFixedWidth > 1)
        return fail(error, "a header value is out of range");
    const int64_t wrapWide = static_cast<int64_t>(storedWrapMode);
    if (wrapWide < std::numeric_limits<int32_t>::min() || wrapWide > std::numeric_limits<int32_t>::max())
        return fail(error, "the wrap mode is out of range");
    if (count == 0)
        return fail(error, "it holds no range");
    if (count > static_cast<uint64_t>(kMaxRanges))
        return fail(error, "it holds too many ranges");

    std::array<uint64_t, kColumns> lengths {};
    for (uint64_t& length : lengths) {
        if (!header.readPacked(length))
            return fail(error, "it ends inside its column lengths");
        if (length > static_cast<uint64_t>(header.left()))
            return fail(error, "a column is longer than the bytes left");
    }
    uint64_t total = 0;
    for (uint64_t length : lengths)
        total += length;
    // Equality also refuses stray bytes after the last column, which the check of single lengths
    // above would let pass.
    if (total != static_cast<uint64_t>(header.left()))
        return fail(error, "its columns do not fill the bytes");

    // Each column must carry exactly the values its ranges take, so the range
    // count is backed by runs that are really there.
    std::array<const unsigned char*, kColumns> starts {};
    const unsigned char* cursor = data + header.offset();
    for (int c = 0; c < kColumns; ++c) {
        starts[c] = cursor;
        cursor += lengths[c];
        const uint64_t needed = c < 4 ? count : 2 * count;
        ColumnReader counter(starts[c], static_cast<int64_t>(lengths[c]));
        if (counter.countValues(needed) != static_cast<int64_t>(needed))
            return fail(error, "a column does not match the range count");
    }

    std::array<ColumnReader, kColumns> columns = {
        ColumnReader(starts[0], static_cast<int64_t>(lengths[0])),
        ColumnReader(starts[1], static_cast<int64_t>(lengths[1])),
        ColumnReader(starts[2], static_cast<int64_t>(lengths[2])),
        ColumnReader(starts[3], static_cast<int64_t>(lengths[3])),
        ColumnReader(starts[4], static_cast<int64_t>(lengths[4])),
        ColumnReader(starts[5], static_cast<int64_t>(lengths[5])),
        ColumnReader(starts[6], static_cast<int64_t>(lengths[6])),
    };
    // A cached x belongs to the line layout it was measured in, so under another wrap mode column
    // 5 is left unread. The columns have separate readers, so the others stay in step.
    const bool wrapMatches = wrapWide == static_cast<int64_t>(wrapMode);
    const bool fixedWidthDiffers = (storedFixedWidth == 1) != fixedWidth;

    std::deque<SelectionRange> ranges;
    std::array<uint64_t, 4> previousEnds {};
    int64_t anchorPosition = 0;
    int64_t groupId = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // Slots 0 to 3 take columns 0 to 3; then come pairs of anchor and caret values: virtual
        // space in 4 and 5, wrap-end flags in 6 and 7, x in 8 and 9.
        uint64_t v[12] = {};
        for (int c = 0; c < 4; ++c) {
            if (!columns[c].next(v[c]))
                return fail(error, "a column ends early");
        }
        if (!columns[4].next(v[4]) || !columns[4].next(v[5]) || !columns[6].next(v[6]) || !columns[6].next(v[7]))
            return fail(error, "a column ends early");
        if (wrapMatches && (!columns[5].next(v[8]) || !columns[5].next(v[9])))
            return fail(error, "a column ends early");

        int64_t caretPosition = 0;
        // Anchors are stored as steps from the previous anchor: steps 10, 4, 6 give 10, 14, 20.
        // The caret is an offset from its own anchor. The checked additions matter because signed
        // overflow is undefined.
        if (__builtin_add_overflow(anchorPosition, unfoldSigned(v[2]), &anchorPosition)
            || __builtin_add_overflow(anchorPosition, unfoldSigned(v[3]), &caretPosition))
            return fail(error, "a position is out of range");
        if (anchorPosition < 0 || caretPosition < 0)
            return fail(error, "a position is negative");
        // A negative textLength turns this check off.
        if (textLength >= 0 && (anchorPosition > textLength || caretPosition > textLength))
            return fail(error, "a position lies beyond the text");
        if (v[0] > SelectionRange::ColumnSelection)
            return fail(error, "a range has an unknown type");
        if (__builtin_add_overflow(groupId, unfoldSigned(v[1]), &groupId) || groupId < 0
            || groupId > SelectionRange::kMaxGroupId)
            return fail(error, "a group id is out of range");

        const auto clampSpace = [](uint64_t space) {
            // The minimum is taken while the value is unsigned, so a huge one becomes the maximum
            // instead of turning negative in the cast.
            return static_cast<int64_t>(std::min<uint64_t>(space, SelectionPosition::kMaxVirtualSpace));
        };
        SelectionPosition anchor(anchorPosition, clampSpace(v[4]), v[6] != 0);
        SelectionPosition caret(caretPosition, clampSpace(v[5]), v[7] != 0);
        if (wrapMatches) {
            anchor.setX(static_cast<double>(unfoldSigned(v[8])));
            caret.setX(static_cast<double>(unfoldSigned(v[9])));
        }
        if (fixedWidthDiffers) {
            anchor.setVirtualSpace(0, false);
            caret.setVirtualSpace(0, false);
        }
        SelectionRange range(anchor, caret, static_cast<int>(v[0]));
        range.setGroupId(groupId);
        // One run in every column repeats a range as often as its count says.
        // A range must differ from the one before it (as stored, before the
        // modes drop anything), so that a few bytes cannot stand for more
        // ranges than the text has places for.
        const std::array<uint64_t, 4> ends = { static_cast<uint64_t>(anchorPosition),
                                               static_cast<uint64_t>(caretPosition), v[4], v[5] };
        // Type and group id do not count as a difference. Two carets at 7 with virtual spaces 0
        // and 2 pass; with equal spaces they fail.
        if (i > 0 && ends == previousEnds)
            return fail(error, "a range repeats the one before it");
        previousEnds = ends;
        ranges.push_back(range);
    }

    out.state = orderMarks(static_cast<uint8_t>(state), ranges);
    out.nextGroupId = static_cast<int64_t>(nextGroupId);
    out.mainIndex = static_cast<int32_t>(mainIndex);
    out.ranges.swap(ranges);
    return true;
}
