#pragma once

// Looking for the string that every match of a regex needs (the record's
// required string), in the bytes of the text as they stand. A folded string
// (ASCII, stored in lower case) is compared without regard to the case of
// ASCII letters, and a character beyond ASCII that may fold into part of it
// counts as a place where it may begin: the sharp s folds into "ss", the
// Kelvin sign into "k". In UTF-8 those are the characters whose folding holds
// an ASCII character of the string; in other encodings, whose characters
// are not read here, every byte beyond ASCII. Both err only towards "it may
// be here".

#include <cstdint>

namespace RequiredString {

// How the string is compared.
enum Fold : uint8_t {
    Exact = 0,
    // Folded; every byte beyond ASCII may begin it.
    FoldedBytes = 1,
    // Folded, in UTF-8: only the characters whose folding holds one of its
    // characters may.
    FoldedUtf8 = 2,
};

// Whether the UTF-8 character whose first bytes are given (count of them,
// fewer than its length near the end of the text) folds into text that
// holds one of the string's characters; true where too few bytes are there
// to tell.
bool utf8MayFoldInto(const uint8_t* bytes, int count, const uint8_t* string, int64_t n);

// The first offset in the bytes where the string lies whole, or (folded)
// a character that may fold into it begins; -1 for none.
int64_t find(const uint8_t* text, int64_t length, const uint8_t* string, int64_t n, Fold fold);

// Whether the string may begin at the position, its bytes read one by one.
template <class ByteAt>
bool mayBeginAt(ByteAt byteAt, int64_t position, int64_t end, const uint8_t* string, int64_t n, Fold fold)
{
    for (int64_t k = 0; k < n; ++k) {
        if (position + k >= end)
            return false;
        const auto b = static_cast<uint8_t>(byteAt(position + k));
        if (fold != Exact && b >= 0x80) {
            if (fold == FoldedBytes)
                return true;
            uint8_t bytes[4] = {b, 0, 0, 0};
            int count = 1;
            for (; count < 4 && position + k + count < end; ++count)
                bytes[count] = static_cast<uint8_t>(byteAt(position + k + count));
            return utf8MayFoldInto(bytes, count, string, n);
        }
        const uint8_t c = fold != Exact && b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : b;
        if (c != string[k])
            return false;
    }
    return true;
}

} // namespace RequiredString
