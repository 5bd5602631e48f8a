#pragma once

// Looking for the string that every match of a regex needs (the record's
// required string), in the bytes of the text as they stand. A folded string
// (ASCII, stored in lower case) is compared without regard to the case of
// ASCII letters, and a byte beyond ASCII counts as a place where it may
// begin: some characters beyond ASCII fold into ASCII letters (the sharp s
// into "ss", the Kelvin sign into "k"), so only where the text is ASCII can
// the string be said to be absent. Both err only towards "it may be here".

#include <cstdint>

namespace RequiredString {

// The first offset in the bytes where the string lies whole, or (folded) a
// byte beyond ASCII stands; -1 for none.
int64_t find(const uint8_t* text, int64_t length, const uint8_t* string, int64_t n, bool folded);

// Whether the string may begin at the position, its bytes read one by one.
template <class ByteAt>
bool mayBeginAt(ByteAt byteAt, int64_t position, int64_t end, const uint8_t* string, int64_t n, bool folded)
{
    for (int64_t k = 0; k < n; ++k) {
        if (position + k >= end)
            return false;
        const auto b = static_cast<uint8_t>(byteAt(position + k));
        if (folded && b >= 0x80)
            return true;
        const uint8_t c = folded && b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : b;
        if (c != string[k])
            return false;
    }
    return true;
}

} // namespace RequiredString
