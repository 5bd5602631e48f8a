/*
 * Counts the leading units below 0x80 of byte and 16-bit buffers, in blocks of 16 bytes or 8 units
 * where the SSE build applies and one at a time elsewhere. A block loop returns at the first block
 * that holds a higher unit; otherwise it stops when less than a full block is left and passes its
 * index to the scalar loop, which finishes the count. The 16-bit block form is chosen once per
 * process by what the processor can run.
 */
#include "app/AsciiPrefix.h"

#if defined(__x86_64__) || defined(__i386__)
#define ARDVANE_ASCII_SSE 1
#include <emmintrin.h>
#include <smmintrin.h>
#endif

namespace {

int64_t asciiBytesFrom(const char* bytes, int64_t i, int64_t count)
{
    // Without the cast a signed char of 0x80 or more would be negative and pass as ASCII.
    while (i < count && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

int64_t asciiUnitsFrom(const uint16_t* units, int64_t i, int64_t count)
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
__attribute__((target("sse4.1"))) int64_t asciiUnits16Sse41(const uint16_t* units, int64_t count)
{
    const __m128i floor = _mm_set1_epi16(0x80);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        // The byte mask has two bits per unit, hence the halving below: a first hit in unit 3 sets
        // bits 6 and 7, the lowest set bit is 6, and 6 / 2 gives 3.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_max_epu16(block, floor), block));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
    return asciiUnitsFrom(units, i, count);
}

int64_t asciiUnits16Sse2(const uint16_t* units, int64_t count)
{
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(block, high), zero);
        // The compare marks the ASCII units, so the mask is inverted; the AND drops the upper 16
        // bits that the inversion sets, which would otherwise report a hit in a pure ASCII block.
        const int mask = ~_mm_movemask_epi8(ascii) & 0xFFFF;
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
    return asciiUnitsFrom(units, i, count);
}

bool asciiHasSse41()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1");
}
#endif

} // namespace

int64_t asciiPrefixLengthScalar(const char* bytes, int64_t count)
{
    return count <= 0 ? 0 : asciiBytesFrom(bytes, 0, count);
}

int64_t asciiPrefixLength16Scalar(const uint16_t* units, int64_t count)
{
    return count <= 0 ? 0 : asciiUnitsFrom(units, 0, count);
}

int64_t asciiPrefixLength(const char* bytes, int64_t count)
{
    if (count <= 0)
        return 0;
    int64_t i = 0;
#if ARDVANE_ASCII_SSE
    const __m128i floor = _mm_set1_epi8(static_cast<char>(0x80));
    // A count of 20 runs one block for bytes 0 to 15 and leaves 16 to 19 to the scalar loop, so no
    // load reaches past the count.
    for (; i + 16 <= count; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // max(b, 0x80) == b exactly for the bytes of 0x80 and above.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(block, floor), block));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    return asciiBytesFrom(bytes, i, count);
}

int64_t asciiPrefixLength16(const uint16_t* units, int64_t count)
{
    if (count <= 0)
        return 0;
#if ARDVANE_ASCII_SSE
    // Initialised on the first call, which the language makes thread-safe.
    static const AsciiPrefix16Form chosen = asciiHasSse41() ? asciiUnits16Sse41 : asciiUnits16Sse2;
    return chosen(units, count);
#else
    return asciiUnitsFrom(units, 0, count);
#endif
}

std::vector<AsciiPrefix16Form> asciiPrefixLength16Forms()
{
#if ARDVANE_ASCII_SSE
    std::vector<AsciiPrefix16Form> forms{asciiUnits16Sse2};
    // Listed only after the check, since running it on a processor without SSE4.1 would be an
    // illegal instruction.
    if (asciiHasSse41())
        forms.push_back(asciiUnits16Sse41);
    return forms;
#else
    return {asciiPrefixLength16};
#endif
}
