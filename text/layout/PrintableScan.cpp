#include "text/layout/PrintableScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool stopsByte(uint8_t b)
{
    return b <= 0x20 || b == 0x7F;
}

inline bool stopsUnit(uint16_t u)
{
    return u <= 0x20 || u == 0x7F;
}

#if defined(__SSE2__)
// Built once, on first use; the initialisation of a function-local static is
// thread-safe.
struct ScanConstants {
    __m128i space8 = _mm_set1_epi8(0x20);
    __m128i del8 = _mm_set1_epi8(0x7F);
    __m128i space16 = _mm_set1_epi16(0x20);
    __m128i del16 = _mm_set1_epi16(0x7F);
};

const ScanConstants& constants()
{
    static const ScanConstants c;
    return c;
}
#endif

} // namespace

int64_t scanPrintableBytes(const char* bytes, int64_t count)
{
    int64_t i = 0;
#if defined(__SSE2__)
    const ScanConstants& c = constants();
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // min(b, 0x20) == b exactly when b <= 0x20 (unsigned).
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, c.space8), v);
        const __m128i del = _mm_cmpeq_epi8(v, c.del8);
        const int mask = _mm_movemask_epi8(_mm_or_si128(low, del));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; i < count; ++i) {
        if (stopsByte(static_cast<uint8_t>(bytes[i])))
            return i;
    }
    return count;
}

int64_t scanPrintableAscii(const char* bytes, int64_t count, bool spaceStops)
{
    const int8_t below = spaceStops ? 0x21 : 0x20;
    int64_t i = 0;
#if defined(__SSE2__)
    // Read as signed, every byte of 0x80 or more is negative: one signed
    // comparison finds the controls and the non-ASCII bytes together.
    const __m128i limit = _mm_set1_epi8(below);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i stops = _mm_or_si128(_mm_cmplt_epi8(v, limit), _mm_cmpeq_epi8(v, del));
        const int mask = _mm_movemask_epi8(stops);
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; i < count; ++i) {
        const auto b = static_cast<int8_t>(bytes[i]);
        if (b < below || b == 0x7F)
            return i;
    }
    return count;
}

int64_t scanPrintableUnits(const uint16_t* units, int64_t count)
{
    int64_t i = 0;
#if defined(__SSE2__)
    const ScanConstants& c = constants();
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        // Unsigned 16-bit minimum is SSE4.1; saturating subtraction gives the
        // same test in SSE2: v - 0x20 saturates to 0 exactly when v <= 0x20.
        const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(v, c.space16), _mm_setzero_si128());
        const __m128i del = _mm_cmpeq_epi16(v, c.del16);
        const int mask = _mm_movemask_epi8(_mm_or_si128(low, del));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < count; ++i) {
        if (stopsUnit(units[i]))
            return i;
    }
    return count;
}
