#include "text/regex/RequiredString.h"

#include "text/regex/UnicodeData.h"

#include <algorithm>
#include <cstring>

namespace {

// How often a byte stands in text, roughly: 0 for the most frequent (blank,
// the commonest letters), 3 for the rarest. The exact search looks for the
// string's rarest byte first, so that it stops at few places.
int byteRank(uint8_t b)
{
    if (b >= 0x80 || b < 0x20)
        return b == '\n' || b == '\t' ? 1 : 3;
    if (std::strchr(" etaoinsrhldcum", b))
        return 0;
    if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || std::strchr("_,.()=;-\"*/#", b))
        return 1;
    return 2;
}

// memmem for short strings: memchr for the rarest byte, then a compare.
// The library's memmem sets up tables at each call, which costs more than
// the search where the string stands every few lines.
const uint8_t* findShort(const uint8_t* text, int64_t length, const uint8_t* string, int64_t n)
{
    int64_t pick = n - 1;
    for (int64_t k = n - 1; k >= 0; --k) {
        if (byteRank(string[k]) > byteRank(string[pick]))
            pick = k;
    }
    const uint8_t* last = text + length - n; // the last place the string may begin
    for (const uint8_t* p = text; p <= last;) {
        const auto* hit = static_cast<const uint8_t*>(std::memchr(p + pick, string[pick], static_cast<size_t>(last - p + 1)));
        if (!hit)
            return nullptr;
        const uint8_t* candidate = hit - pick;
        if (std::memcmp(candidate, string, static_cast<size_t>(n)) == 0)
            return candidate;
        p = candidate + 1;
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
        const void* hit = n <= 16 ? findShort(text, length, string, n)
                                  : memmem(text, static_cast<size_t>(length), string, static_cast<size_t>(n));
        return hit ? static_cast<const uint8_t*>(hit) - text : -1;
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
