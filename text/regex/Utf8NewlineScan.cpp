/*
 * Scans sixteen bytes at a time where SSE2 is available, then tests the tail, or without SSE2 the
 * whole input, byte by byte for the same candidates.
 */
#include "text/regex/Utf8NewlineScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes below 0x0A wrap to large unsigned values, so one comparison covers 0A to 0D.
inline bool isCandidate(uint8_t b) { return static_cast<uint8_t>(b - 0x0A) <= 3 || b == 0xC2 || b == 0xE2; }

} // namespace

const uint8_t* findUtf8NewlineLead(const uint8_t* p, size_t count)
{
    const uint8_t* end = p + count;
#if defined(__SSE2__)
    const __m128i base = _mm_set1_epi8(0x0A);
    const __m128i three = _mm_set1_epi8(3);
    const __m128i nel = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i separators = _mm_set1_epi8(static_cast<char>(0xE2));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // LF .. CR: v - 0x0A is at most 3 as an unsigned byte.
        const __m128i shifted = _mm_sub_epi8(v, base);
        // SSE2 has no unsigned byte comparison, so the minimum stands in: 0D becomes 3 and stays
        // 3, while 09 becomes FF and is cut to 3, hence unequal.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(shifted, three), shifted);
        const __m128i leads = _mm_or_si128(_mm_cmpeq_epi8(v, nel), _mm_cmpeq_epi8(v, separators));
        // Bit k stands for byte k, so the lowest set bit is the earliest candidate.
        const int mask = _mm_movemask_epi8(_mm_or_si128(control, leads));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (isCandidate(*p))
            return p;
    }
    return nullptr;
}
