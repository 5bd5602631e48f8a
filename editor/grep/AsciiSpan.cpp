/*
 * Finds the first byte whose top bit is set, by blocks of 16 with SSE2, then byte by byte for the
 * rest.
 */
#include "editor/grep/AsciiSpan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int64_t asciiPrefixLength(const char* bytes, int64_t length)
{
    int64_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= length; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // Bit k is the top bit of byte k, so the lowest set bit is the earliest: mask 8 at i = 16
        // gives 19.
        const int high = _mm_movemask_epi8(block);
        if (high)
            return i + __builtin_ctz(static_cast<unsigned>(high));
    }
#endif
    for (; i < length; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return i;
    }
    return length;
}
