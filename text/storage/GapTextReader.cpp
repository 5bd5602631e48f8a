/*
 * Reads a text stored as two runs with a gap between them, by plain text positions. Block and
 * range lookups choose a run by comparing the position with gapPosition(), and hand out pointers
 * into the text itself where they can. No state is kept between calls.
 */
#include "text/storage/GapTextReader.h"

#include <cstring>

namespace GapTextReader {

namespace {
const char kZeroByte = 0;
}

char charAt(const SharedGapText& text, int64_t position)
{
    return text.valueAt(position);
}

int64_t getCharRange(const SharedGapText& text, char* buffer, int64_t position, int64_t count)
{
    if (position < 0)
        return 0;
    const int64_t n = std::min<int64_t>(count, text.length() - position);
    if (n <= 0)
        return 0;
    text.copyRange(buffer, static_cast<int32_t>(position), static_cast<int32_t>(n));
    return n;
}

bool matchesText(const SharedGapText& text, const char* bytes, int64_t start, int64_t end)
{
    // An empty range matches even when it lies outside the text.
    if (end <= start)
        return true;
    if (start < 0 || end > text.length())
        return false;
    const int64_t part1 = text.gapPosition();
    const char* first = text.firstPart();
    // Offset by the gap, so that second + position is the byte at a text position from part1 on.
    const char* second = text.rawBody() + text.gap();
    if (start >= part1)
        return std::memcmp(second + start, bytes, static_cast<size_t>(end - start)) == 0;
    if (end <= part1)
        return std::memcmp(first + start, bytes, static_cast<size_t>(end - start)) == 0;
    // The range crosses the gap: with part1 at 10 and a range from 8 to 13, two bytes are compared
    // before the gap and three after it.
    const int64_t before = part1 - start;
    return std::memcmp(first + start, bytes, static_cast<size_t>(before)) == 0 &&
           std::memcmp(second + part1, bytes + before, static_cast<size_t>(end - part1)) == 0;
}

const char* rangePointer(const SharedGapText& text, int64_t position, int64_t* start, int64_t* end)
{
    const int64_t part1 = text.gapPosition();
    const int64_t length = text.length();
    if (position >= 0 && position < part1) {
        *start = 0;
        *end = part1;
        return text.firstPart();
    }
    if (position >= 0 && position < length) {
        *start = part1;
        *end = length;
        return text.secondPart();
    }
    *start = position;
    *end = position + 1;
    // Outside the text the range is just the position asked for, backed by this one byte.
    return &kZeroByte;
}

const char* block16At(const SharedGapText& text, int64_t position, char* scratch)
{
    const int64_t part1 = text.gapPosition();
    const int64_t length = text.length();
    if (position < 0)
        position = 0;
    if (position >= part1) {
        if (length - position >= 16)
            return text.rawBody() + text.gap() + position;
    } else if (position + 16 <= part1) {
        return text.firstPart() + position;
    }
    // The block crosses the gap or the end, and bytes past the end stay zero. With part1 at 100,
    // position 84 is still read in place, while 85 comes here.
    std::memset(scratch, 0, 16);
    getCharRange(text, scratch, position, 16);
    return scratch;
}

} // namespace GapTextReader
