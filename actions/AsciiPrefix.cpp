#include "actions/AsciiPrefix.h"

#if defined(__x86_64__) || defined(__i386__)
#define ARDVANE_ASCII_SSE 1
#include <emmintrin.h>
#include <smmintrin.h>
#endif

namespace {

int32_t bytesFrom(const char* bytes, int32_t i, int32_t count)
{
    while (i < count && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

int32_t unitsFrom(const uint16_t* units, int32_t i, int32_t count)
{
    while (i < count && units[i] < 0x80)
        ++i;
    return i;
}

#if ARDVANE_ASCII_SSE
// The unsigned 16-bit maximum needs SSE4.1; SSE2 alone tests the units with
// the high bits instead: a unit is 0x80 or more exactly when a bit above the
// low seven is set, which a signed compare of (unit AND 0xFF80) with zero
// tells. Both give the same mask.
__attribute__((target("sse4.1"))) int32_t units16Sse41(const uint16_t* units, int32_t count)
{
    const __m128i floor = _mm_set1_epi16(0x80);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_max_epu16(block, floor), block));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
    return unitsFrom(units, i, count);
}

int32_t units16Sse2(const uint16_t* units, int32_t count)
{
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(block, high), zero);
        const int mask = ~_mm_movemask_epi8(ascii) & 0xFFFF;
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
    return unitsFrom(units, i, count);
}

using Units16 = int32_t (*)(const uint16_t*, int32_t);

Units16 chosenUnits16()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") ? units16Sse41 : units16Sse2;
}
#endif

} // namespace

int32_t asciiPrefixLengthScalar(const char* bytes, int32_t count)
{
    return count <= 0 ? 0 : bytesFrom(bytes, 0, count);
}

int32_t asciiPrefixLength16Scalar(const uint16_t* units, int32_t count)
{
    return count <= 0 ? 0 : unitsFrom(units, 0, count);
}

int32_t asciiPrefixLength(const char* bytes, int32_t count)
{
    if (count <= 0)
        return 0;
    int32_t i = 0;
#if ARDVANE_ASCII_SSE
    const __m128i floor = _mm_set1_epi8(static_cast<char>(0x80));
    for (; i + 16 <= count; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // max(b, 0x80) == b exactly for the bytes of 0x80 and above.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(block, floor), block));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    return bytesFrom(bytes, i, count);
}

int32_t asciiPrefixLength16(const uint16_t* units, int32_t count)
{
    if (count <= 0)
        return 0;
#if ARDVANE_ASCII_SSE
    static const Units16 chosen = chosenUnits16();
    return chosen(units, count);
#else
    return unitsFrom(units, 0, count);
#endif
}
