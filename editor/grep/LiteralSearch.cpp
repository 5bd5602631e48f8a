/*
 * Finds a byte pattern by testing 16 neighbouring starts at once. literalSearch and
 * literalSearchPortable pick the lane compares, searchWith picks how case is handled and searchAs
 * whether to skip ahead, so searchBlocks is built per combination and decides none of this per
 * block. It answers with one block and a mask of the starts that hold the whole pattern.
 * LiteralMatches turns such masks into single matches: next uses up the kept mask before it
 * searches on.
 */
#include "editor/grep/LiteralSearch.h"

#include "editor/grep/AsisPattern.h"
#include "editor/grep/ScanSource.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

namespace {

// The mask must not be zero: its bits 48-63 are what tells a find from kNoLiteralMatch. Block 32
// with mask 5 means matches at 32 and 34.
uint64_t foundAt(int64_t blockStart, uint32_t mask)
{
    return (static_cast<uint64_t>(blockStart) & kNoLiteralMatch) | (static_cast<uint64_t>(mask) << 48);
}

// Lane compares, one bit per lane: lane t set where block[t] equals the lane
// byte (or one of the two).
struct PortableLanes {
    static uint32_t equal(const uint8_t* block, const AsisPattern::Lanes& v)
    {
        uint32_t mask = 0;
        for (int t = 0; t < 16; ++t)
            mask |= static_cast<uint32_t>(block[t] == v.bytes[t]) << t;
        return mask;
    }
    static uint32_t either(const uint8_t* block, const AsisPattern::Lanes& a, const AsisPattern::Lanes& b)
    {
        uint32_t mask = 0;
        for (int t = 0; t < 16; ++t)
            mask |= static_cast<uint32_t>(block[t] == a.bytes[t] || block[t] == b.bytes[t]) << t;
        return mask;
    }
    // The bit is forced on in the block byte only, so v must already contain it: with bit 0x20 and
    // v 0x61, the bytes 0x41 and 0x61 both match. A zero bit makes the lane an exact compare.
    static uint32_t withBit(const uint8_t* block, const AsisPattern::Lanes& bit, const AsisPattern::Lanes& v)
    {
        uint32_t mask = 0;
        for (int t = 0; t < 16; ++t)
            mask |= static_cast<uint32_t>((block[t] | bit.bytes[t]) == v.bytes[t]) << t;
        return mask;
    }
};

#if defined(__SSE2__)
struct Sse2Lanes {
    static uint32_t equal(const uint8_t* block, const AsisPattern::Lanes& v)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        // The aligned load needs Lanes::bytes on a 16-byte boundary; the block may start anywhere.
        const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(v.bytes));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lanes)));
    }
    static uint32_t either(const uint8_t* block, const AsisPattern::Lanes& a, const AsisPattern::Lanes& b)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i la = _mm_load_si128(reinterpret_cast<const __m128i*>(a.bytes));
        const __m128i lb = _mm_load_si128(reinterpret_cast<const __m128i*>(b.bytes));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, la), _mm_cmpeq_epi8(bytes, lb))));
    }
    static uint32_t withBit(const uint8_t* block, const AsisPattern::Lanes& bit, const AsisPattern::Lanes& v)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(bit.bytes));
        const __m128i lv = _mm_load_si128(reinterpret_cast<const __m128i*>(v.bytes));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, b), lv)));
    }
};
#endif

// How a block is compared with a pattern byte.
enum class Compare { Exact, CaseBit, EitherForm };

// k is a place in the pattern, not a rank in testOrder, and the block must already be moved on by
// k, so that lane t always stands for start b + t.
template <class Lanes, Compare How>
inline uint32_t compareByte(const uint8_t* block, const AsisPattern& pattern, int k)
{
    const auto j = static_cast<size_t>(k);
    if (How == Compare::Exact)
        return Lanes::equal(block, pattern.exact[j]);
    if (How == Compare::CaseBit)
        return Lanes::withBit(block, pattern.caseBit[j], pattern.withCaseBit[j]);
    return Lanes::either(block, pattern.lower[j], pattern.upper[j]);
}

// Blocks whose bytes all lie in one run of the source are compared in
// place; a block at a run's edge goes through block16At.
template <class Lanes, Compare How, bool Skip>
uint64_t searchBlocks(ScanSource& source, const AsisPattern& pattern, int64_t b, int64_t limit)
{
    const int n = pattern.length;
    const int32_t* order = pattern.testOrder.data();
    // A pattern of one byte tests that byte twice, which leaves the mask unchanged.
    const int second = n > 1 ? order[1] : order[0];
    // A block reads up to b + n + 14, the skip byte lies at b + n + 15.
    const int64_t reach = 16 + n;
    while (b < limit) {
        int64_t runStart = 0;
        int64_t runEnd = 0;
        const char* run = source.run(b, &runStart, &runEnd);
        // With n = 5 the last byte touched is b + 20, so the run must reach at least b + 21.
        if (run && b + reach <= runEnd) {
            // Shifted so that base can be indexed with offsets in the source instead of offsets in
            // the run.
            const auto* base = reinterpret_cast<const uint8_t*>(run) - runStart;
            // One past the last block start whose reads, skip byte included, stay in the run.
            const int64_t fastLimit = std::min(limit, runEnd - reach + 1);
            while (b < fastLimit) {
                // Four blocks a round while none holds the two rarest bytes
                // at their places: one branch per 64 bytes that hold no match.
                while (b + 64 < fastLimit) {
                    const uint8_t* p = base + b + order[0];
                    const uint8_t* q = base + b + second;
                    const uint32_t any =
                        (compareByte<Lanes, How>(p, pattern, order[0]) & compareByte<Lanes, How>(q, pattern, second))
                        | (compareByte<Lanes, How>(p + 16, pattern, order[0])
                           & compareByte<Lanes, How>(q + 16, pattern, second))
                        | (compareByte<Lanes, How>(p + 32, pattern, order[0])
                           & compareByte<Lanes, How>(q + 32, pattern, second))
                        | (compareByte<Lanes, How>(p + 48, pattern, order[0])
                           & compareByte<Lanes, How>(q + 48, pattern, second));
                    // This doesn't tell which of the four blocks has the candidate, so b stays put
                    // and the single-block steps below find it.
                    if (any)
                        break;
                    b += 64;
                }
                uint32_t mask = compareByte<Lanes, How>(base + b + order[0], pattern, order[0]);
                // The mask only loses bits, so the remaining pattern bytes are left out once it is
                // zero.
                for (int k = 1; mask && k < n; ++k)
                    mask &= compareByte<Lanes, How>(base + b + order[k], pattern, order[k]);
                if (mask)
                    return foundAt(b, mask);
                // The byte at b + 15 + n is the first one behind a match at the block's last
                // start, b + 15. With b = 0 and n = 12 that is byte 27; a shift of 13 goes on at
                // 28, just past it, while a shift of 1 equals the plain step of 16.
                b = Skip ? b + 15 + pattern.shift[base[b + 15 + n]] : b + 16;
            }
            // b may have left the run, so the run is looked up again.
            continue;
        }
        uint32_t mask = compareByte<Lanes, How>(source.block16At(b + order[0]), pattern, order[0]);
        for (int k = 1; mask && k < n; ++k)
            mask &= compareByte<Lanes, How>(source.block16At(b + order[k]), pattern, order[k]);
        if (mask)
            return foundAt(b, mask);
        b = Skip ? b + 15 + pattern.shift[source.byteAt(b + 15 + n)] : b + 16;
    }
    return kNoLiteralMatch;
}

template <class Lanes, Compare How>
uint64_t searchAs(ScanSource& source, const AsisPattern& pattern, int64_t start, int64_t limit)
{
    return pattern.length > 11 ? searchBlocks<Lanes, How, true>(source, pattern, start, limit)
                               : searchBlocks<Lanes, How, false>(source, pattern, start, limit);
}

template <class Lanes>
uint64_t searchWith(ScanSource& source, const AsisPattern& pattern, int64_t start, int64_t limit)
{
    // Below here the pattern has at least one byte, which reading order[0] relies on.
    if (pattern.length <= 0 || !pattern.usable || start >= limit)
        return kNoLiteralMatch;
    if (pattern.caseSensitive)
        return searchAs<Lanes, Compare::Exact>(source, pattern, start, limit);
    // One OR and one compare per pattern byte do here; the other form needs two compares.
    if (pattern.caseBits)
        return searchAs<Lanes, Compare::CaseBit>(source, pattern, start, limit);
    return searchAs<Lanes, Compare::EitherForm>(source, pattern, start, limit);
}

} // namespace

uint64_t literalSearch(ScanSource& source, const AsisPattern& pattern, int64_t start, int64_t limit)
{
#if defined(__SSE2__)
    return searchWith<Sse2Lanes>(source, pattern, start, limit);
#else
    return searchWith<PortableLanes>(source, pattern, start, limit);
#endif
}

uint64_t literalSearchPortable(ScanSource& source, const AsisPattern& pattern, int64_t start, int64_t limit)
{
    return searchWith<PortableLanes>(source, pattern, start, limit);
}

// limit_ is one past the last start whose match still fits: an end of 100 and a length of 5 give
// 96. A text shorter than the pattern gives a limit of zero or less, so next fails at once. Source
// and pattern are held by reference and must outlive this object.
LiteralMatches::LiteralMatches(ScanSource& source, const AsisPattern& pattern, int64_t start, int64_t end,
                               bool portable)
    : source_(source)
    , pattern_(pattern)
    , portable_(portable)
    , from_(start)
    , limit_((end < 0 ? source.size() : std::min(end, source.size())) - pattern.length + 1)
{
}

bool LiteralMatches::next(int64_t* matchStart)
{
    const int n = pattern_.length;
    for (;;) {
        if (!mask_) {
            if (from_ >= limit_)
                return false;
            const uint64_t found = portable_ ? literalSearchPortable(source_, pattern_, from_, limit_)
                                             : literalSearch(source_, pattern_, from_, limit_);
            if (found == kNoLiteralMatch)
                return false;
            blockStart_ = literalBlockStart(found);
            mask_ = literalMask(found);
            // The starts of this block now live in mask_, so the next search begins behind it.
            from_ = std::max(from_, blockStart_ + 16);
        }
        // mask_ is not zero here, as __builtin_ctz requires; the lowest bit is the earliest start.
        const int t = __builtin_ctz(mask_);
        mask_ &= mask_ - 1;
        const int64_t candidate = blockStart_ + t;
        // A dropped candidate doesn't clear the starts it overlaps: with an alignMask of 1, start
        // 7 is passed over and a match at 8 is still found.
        if ((candidate & pattern_.alignMask) || candidate >= limit_)
            continue;
        // No overlap: the starts inside this match are gone.
        const int cleared = t + n;
        // A match at t = 3 of length 4 clears bits 0 to 6. From 16 on the whole mask goes, which
        // also keeps the shift below the width of the integer.
        mask_ = cleared >= 16 ? 0 : mask_ & ~((1u << cleared) - 1);
        // A match may reach beyond its block: in block 0, t = 10 and a length of 20 move the next
        // search to 30 rather than 16.
        from_ = std::max(from_, candidate + n);
        *matchStart = candidate;
        return true;
    }
}
