#include "text/regex/RequiredString.h"

#include <cstring>

namespace RequiredString {

int64_t find(const uint8_t* text, int64_t length, const uint8_t* string, int64_t n, bool folded)
{
    if (n <= 0)
        return 0;
    if (!folded) {
        if (length < n)
            return -1;
        const void* hit = memmem(text, static_cast<size_t>(length), string, static_cast<size_t>(n));
        return hit ? static_cast<const uint8_t*>(hit) - text : -1;
    }
    const auto byteAt = [text](int64_t at) { return text[at]; };
    for (int64_t at = 0; at < length; ++at) {
        const uint8_t b = text[at];
        if (b >= 0x80)
            return at;
        const uint8_t c = b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : b;
        if (c == string[0] && at + n <= length && mayBeginAt(byteAt, at, length, string, n, true))
            return at;
    }
    return -1;
}

} // namespace RequiredString
