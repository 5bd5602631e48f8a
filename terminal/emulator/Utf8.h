#pragma once

#include <QByteArray>

#include <cstdint>

class TermLine;

// The UTF-8 work of the byte path, done without a codec object.
namespace Utf8 {

// The length of the character that starts at p, judged strictly: 1 for a byte
// that cannot start a well-formed character or whose continuation bytes are
// wrong (it then stands alone as U+FFFD). A well-formed beginning cut off by
// available gives its full length, which exceeds available.
// Inline: the byte path asks it twice for every character of non-ASCII text.
inline int sequenceLength(const unsigned char* p, int64_t available)
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 1;
    }
    for (int i = 1; i < length; ++i) {
        if (i >= available)
            return length;
        const unsigned char c = p[i];
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
            return 1;
    }
    return length;
}

// The code point of a well-formed sequence of the given length; U+FFFD for a
// lone byte of 0x80 or above.
uint32_t decode(const unsigned char* p, int length);

void appendCodePoint(QByteArray& bytes, uint32_t codePoint);

// Columns [start, end) of the line as UTF-8: empty cells as spaces, the left
// half of a wide character left out, combining marks after their base.
void appendCells(const TermLine& line, int start, int end, QByteArray& bytes);

} // namespace Utf8
