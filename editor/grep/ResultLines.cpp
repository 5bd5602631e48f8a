#include "editor/grep/ResultLines.h"

#include "editor/grep/ScanSource.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace {

int clampedContext(int lines)
{
    return lines < 1 ? 0 : std::min(lines, ResultLines::kMaxContext);
}

// One bit per byte of the block that is CR or LF.
uint32_t lineEndBytes(const uint8_t* block)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
    const __m128i lf = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(cr, lf)));
#else
    uint32_t mask = 0;
    for (int t = 0; t < 16; ++t)
        mask |= static_cast<uint32_t>(block[t] == '\r' || block[t] == '\n') << t;
    return mask;
#endif
}

int decimalDigits(int64_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

ResultLines::ResultLines(ScanSource& source, int leading, int trailing)
    : source_(source)
    , leading_(clampedContext(leading))
    , trailing_(clampedContext(trailing))
    , ring_(leading_)
{
}

void ResultLines::resetForFile(const ScanEncoding& encoding)
{
    encoding_ = encoding;
    ring_.clear();
    ring_.push(encoding.textStart);
    nextLineStart_ = encoding.textStart;
    scanDone_ = false;
    printLimit_ = 0;
    nextToPrint_ = 0;
    gap_ = -1;
    pending_.close();
    flushing_ = false;
    firstMatchLine_ = -1;
}

void ResultLines::processMatch(int64_t start, int64_t end, const QByteArray* replacement)
{
    flushing_ = false;
    matchStart_ = start;
    matchEnd_ = end;
    matchLast_ = std::max(start, end - 1);
    replacement_ = replacement;
    firstMatchLine_ = -1;
    // A match that begins on the open line marks it there; the lines it
    // reaches beyond are marked as the scan prints them.
    if (pending_.isOpen() && (scanDone_ || start < nextLineStart_))
        pending_.addMatch(start, end, replacement);
    if (!scanDone_ && matchLast_ >= nextLineStart_)
        scanLineEnds();
}

void ResultLines::flush()
{
    flushing_ = true;
    firstMatchLine_ = -1;
    emitPending();
    if (!scanDone_ && printLimit_ > ring_.last())
        scanLineEnds();
    flushing_ = false;
}

void ResultLines::scanLineEnds()
{
    const int64_t size = source_.size();
    const int unit = encoding_.unitSize;
    int64_t p = nextLineStart_;
    while (p < size) {
        // Far ahead of the match and past the trailing context, a line end
        // only moves the ring on: whole blocks go by without the line-end step.
        if (unit == 1 && !flushing_ && ring_.last() >= printLimit_ && p + 32 <= matchStart_) {
            p = skipLineEnds(p, matchStart_ - 16);
            continue;
        }
        // A copy: printing a line may read elsewhere in the file.
        uint8_t block[16];
        std::memcpy(block, source_.block16At(p), sizeof block);
        uint32_t mask = lineEndBytes(block);
        if (size - p < 16)
            mask &= (1u << (size - p)) - 1;
        int64_t resume = p + 16;
        if (unit == 1) {
            while (mask) {
                const int t = __builtin_ctz(mask);
                mask &= mask - 1;
                int64_t end = p + t;
                if (block[t] == '\r') {
                    if (t < 15 && block[t + 1] == '\n') {
                        end = p + t + 1;
                        mask &= ~(1u << (t + 1));
                    } else if (t == 15 && source_.byteAt(p + 16) == '\n') {
                        end = p + 16;
                        resume = p + 17;
                    }
                }
                if (lineEnded(end + 1))
                    return;
            }
        } else if (mask) {
            const bool big = encoding_.bigEndian;
            for (int i = 0; i < 16 && p + i + unit <= size; i += unit) {
                const int64_t at = p + i;
                const uint32_t u = source_.unitAt(at, unit, big);
                int64_t end = -1;
                if (u == '\n') {
                    end = at;
                } else if (u == '\r') {
                    end = at;
                    if (at + 2 * unit <= size && source_.unitAt(at + unit, unit, big) == '\n') {
                        end = at + unit;
                        if (i + unit < 16)
                            i += unit;
                        else
                            resume = at + 2 * unit;
                    }
                }
                if (end >= 0 && lineEnded(end + unit))
                    return;
            }
        }
        p = resume;
    }
    // The end of the file ends the last line, empty or not.
    scanDone_ = true;
    lineEnded(size);
}

int64_t ResultLines::skipLineEnds(int64_t p, int64_t limit)
{
    while (p + 16 <= limit) {
        int64_t runStart = 0;
        int64_t runEnd = 0;
        const char* run = source_.run(p, &runStart, &runEnd);
        const uint8_t* block;
        uint64_t mask;
        int span;
        if (run && p + 64 <= std::min(limit, runEnd)) {
            // Four blocks at a time where they lie in one piece.
            block = reinterpret_cast<const uint8_t*>(run + (p - runStart));
            mask = lineEndBytes(block) | static_cast<uint64_t>(lineEndBytes(block + 16)) << 16 |
                   static_cast<uint64_t>(lineEndBytes(block + 32)) << 32 |
                   static_cast<uint64_t>(lineEndBytes(block + 48)) << 48;
            span = 64;
        } else {
            block = source_.block16At(p);
            mask = lineEndBytes(block);
            span = 16;
        }
        while (mask) {
            const int t = __builtin_ctzll(mask);
            mask &= mask - 1;
            // The LF of a CR LF pair ends the line, here or in what follows.
            // (The last lane is the last bit, so block is still valid for it.)
            if (block[t] == '\r' && (t < span - 1 ? block[t + 1] == '\n' : source_.byteAt(p + span) == '\n'))
                continue;
            nextLineStart_ = p + t + 1;
            ring_.push(nextLineStart_);
        }
        p += span;
    }
    return p;
}

bool ResultLines::lineEnded(int64_t nextLineStart)
{
    nextLineStart_ = nextLineStart;
    ring_.push(nextLineStart);
    const int64_t count = ring_.last(); // the line just ended is count - 1
    bool placed = false;
    if (flushing_) {
        if (count > printLimit_)
            return true;
    } else {
        // Past the last line end every position lies on the last line.
        const int64_t boundary = scanDone_ ? INT64_MAX : nextLineStart;
        if (matchStart_ < boundary) {
            if (firstMatchLine_ < 0)
                firstMatchLine_ = count - 1;
            const int64_t lead = count - 1 - leading_;
            if (lead > nextToPrint_) {
                if (nextToPrint_ != 0) {
                    // The open line stands before the lines left out.
                    emitPending();
                    gap_ = lead - 1;
                }
                nextToPrint_ = lead;
            }
            printLimit_ = count + trailing_;
        }
        placed = matchLast_ < boundary;
    }
    if (printLimit_ >= count)
        printLines(count);
    return placed;
}

void ResultLines::printLines(int64_t upTo)
{
    for (int64_t j = nextToPrint_; j < upTo; ++j)
        printLine(j);
    nextToPrint_ = std::max(nextToPrint_, upTo);
}

void ResultLines::printLine(int64_t j)
{
    emitPending();
    const int64_t start = ring_.at(j);
    const int64_t end = ring_.at(j + 1);
    const bool cut = end - start > kLineCut;
    const int64_t held = cut ? start + kLineCut : end;
    const QByteArray bytes(source_.rangePointer(start, held), static_cast<int>(held - start));
    if (!flushing_ && firstMatchLine_ >= 0 && j >= firstMatchLine_) {
        pending_.open(j, start, bytes, cut);
        pending_.addMatch(matchStart_, matchEnd_, replacement_);
    } else {
        append(ResultLineBuilder::renderPlain(j, bytes, cut, encoding_, ". "));
    }
}

void ResultLines::emitPending()
{
    if (!pending_.isOpen())
        return;
    append(pending_.render(encoding_, ": "));
    pending_.close();
}

void ResultLines::append(const QByteArray& line)
{
    if (gap_ >= 0) {
        if ((leading_ || trailing_) && gap_ > 0)
            output_ += "  " + QByteArray(decimalDigits(gap_), '.') + '\n';
        gap_ = -1;
    }
    output_ += line;
}
