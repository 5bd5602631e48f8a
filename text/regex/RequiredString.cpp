#include "text/regex/RequiredString.h"

#include "text/regex/UnicodeData.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace {

// The string's first and last bytes compared at sixteen places at once,
// the rest only where both agree. Text where the string's bytes are the
// common ones (digits of counted lines, hex dumps) stops every few bytes
// for a search led by one byte, and the library's memmem went through it at
// a fraction of the speed a line search over the same bytes reaches.
const uint8_t* findExact(const uint8_t* text, int64_t length, const uint8_t* string, int64_t n)
{
    if (n == 1)
        return static_cast<const uint8_t*>(std::memchr(text, string[0], static_cast<size_t>(length)));
    const __m128i first = _mm_set1_epi8(static_cast<char>(string[0]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(string[n - 1]));
    const int64_t starts = length - n + 1; // places the string may begin
    int64_t at = 0;
    for (; at + 16 <= starts; at += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + n - 1));
        auto mask = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
        for (; mask; mask &= mask - 1) {
            const uint8_t* candidate = text + at + __builtin_ctz(mask);
            if (std::memcmp(candidate + 1, string + 1, static_cast<size_t>(n - 2)) == 0)
                return candidate;
        }
    }
    for (; at < starts; ++at) {
        if (text[at] == string[0] && std::memcmp(text + at + 1, string + 1, static_cast<size_t>(n - 1)) == 0)
            return text + at;
    }
    return nullptr;
}

} // namespace

namespace RequiredString {

bool utf8MayFoldInto(const uint8_t* bytes, int count, const uint8_t* string, int64_t n)
{
    const uint8_t lead = bytes[0];
    // A continuation byte (read on from the character that it ends).
    if (lead < 0xC0)
        return false;
    // Malformed text (forms beyond four bytes, a character cut short by the
    // next, an overlong ASCII character) says nothing that can be relied on.
    if (lead >= 0xF8)
        return true;
    const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = lead & (0x7F >> length);
    if (count < length)
        return true;
    for (int i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return true;
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    if (code < 0x80)
        return true;
    const UnicodeData::CaseFold* fold = UnicodeData::findCaseFold(code);
    if (!fold)
        return false;
    for (int i = 0; i < fold->count; ++i) {
        if (fold->to[i] < 0x80 && std::memchr(string, static_cast<int>(fold->to[i]), static_cast<size_t>(n)))
            return true;
    }
    return false;
}

int64_t find(const uint8_t* text, int64_t length, const uint8_t* string, int64_t n, Fold fold)
{
    if (n <= 0)
        return 0;
    if (fold == Exact) {
        if (length < n)
            return -1;
        const uint8_t* hit = findExact(text, length, string, n);
        return hit ? hit - text : -1;
    }
    const auto byteAt = [text](int64_t at) { return text[at]; };
    for (int64_t at = 0; at < length; ++at) {
        const uint8_t b = text[at];
        if (b >= 0x80) {
            if (fold == FoldedBytes
                || utf8MayFoldInto(text + at, static_cast<int>(std::min<int64_t>(4, length - at)), string, n))
                return at;
            continue;
        }
        const uint8_t c = b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : b;
        if (c == string[0] && at + n <= length && mayBeginAt(byteAt, at, length, string, n, fold))
            return at;
    }
    return -1;
}

} // namespace RequiredString
