#include "editor/grep/ResultLines.h"

#include "editor/grep/ScanSource.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cassert>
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

// One bit per byte of the 64 bytes that equals c.
uint64_t byteMask64(const uint8_t* bytes, char c)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted))))
                << (16 * i);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int t = 0; t < 64; ++t)
        mask |= static_cast<uint64_t>(bytes[t] == static_cast<uint8_t>(c)) << t;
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
        const int64_t fastEnd = run ? std::min(limit, runEnd) : 0;
        // Four blocks at a time where they lie in one piece.
        for (; p + 64 <= fastEnd; p += 64) {
            p = countLineFeeds(run, runStart, p, fastEnd);
            if (p + 64 > fastEnd)
                break;
            const auto* block = reinterpret_cast<const uint8_t*>(run + (p - runStart));
            const uint64_t lf = byteMask64(block, '\n');
            uint64_t ends = lf;
            if (const uint64_t cr = byteMask64(block, '\r')) {
                // A CR ends a line unless an LF follows it; the byte after the
                // chunk may come from the next piece, whose reading keeps this one.
                uint64_t lfAfter = lf >> 1;
                if ((cr >> 63) && source_.byteAt(p + 64) == '\n')
                    lfAfter |= uint64_t(1) << 63;
                ends |= cr & ~lfAfter;
            }
            while (ends) {
                nextLineStart_ = p + __builtin_ctzll(ends) + 1;
                ends &= ends - 1;
                ring_.push(nextLineStart_);
            }
        }
        if (p + 16 > limit)
            break;
        const uint8_t* block = source_.block16At(p);
        uint32_t mask = lineEndBytes(block);
        while (mask) {
            const int t = __builtin_ctz(mask);
            mask &= mask - 1;
            // The last lane comes last, so block is still valid up to the byteAt.
            if (block[t] == '\r' && (t < 15 ? block[t + 1] == '\n' : source_.byteAt(p + 16) == '\n'))
                continue;
            nextLineStart_ = p + t + 1;
            ring_.push(nextLineStart_);
        }
        p += 16;
    }
    return p;
}

int64_t ResultLines::countLineFeeds(const char* run, int64_t runStart, int64_t p, int64_t end)
{
#if defined(__SSE2__)
    const int64_t from = p;
    int64_t count = 0;
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    bool stopped = false;
    while (!stopped && p + 64 <= end) {
        // Each byte of the sum counts the line feeds of its lane in four
        // blocks a round: 63 rounds stay below 256.
        __m128i sum = _mm_setzero_si128();
        for (int round = 0; round < 63 && p + 64 <= end; ++round, p += 64) {
            const auto* at = reinterpret_cast<const __m128i*>(run + (p - runStart));
            const __m128i a = _mm_loadu_si128(at);
            const __m128i b = _mm_loadu_si128(at + 1);
            const __m128i c = _mm_loadu_si128(at + 2);
            const __m128i d = _mm_loadu_si128(at + 3);
            const __m128i anyCr = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, cr)),
                                               _mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(d, cr)));
            if (_mm_movemask_epi8(anyCr)) {
                stopped = true;
                break;
            }
            // A match compares as -1: subtracting counts it.
            sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(a, lf));
            sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(b, lf));
            sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(c, lf));
            sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(d, lf));
        }
        const __m128i halves = _mm_sad_epu8(sum, _mm_setzero_si128());
        count += _mm_cvtsi128_si64(halves) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves));
    }
    if (count == 0)
        return p;
    // Only the last lines' starts can be asked for: they are found going back.
    const int64_t kept = std::min(count, ring_.capacity());
    // The ring holds at most 128 starts (for 99 lines of leading context).
    int64_t starts[128];
    assert(kept <= 128);
    const char* scan = run + (p - runStart);
    for (int64_t i = kept; i > 0; --i) {
        scan = static_cast<const char*>(::memrchr(run + (from - runStart), '\n', static_cast<size_t>(scan - (run + (from - runStart)))));
        starts[i - 1] = runStart + (scan - run) + 1;
    }
    ring_.skip(count - kept);
    for (int64_t i = 0; i < kept; ++i)
        ring_.push(starts[i]);
    nextLineStart_ = starts[kept - 1];
    return p;
#else
    (void)run;
    (void)runStart;
    (void)end;
    return p;
#endif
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
