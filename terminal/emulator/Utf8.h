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
int sequenceLength(const unsigned char* p, int64_t available);

// The code point of a well-formed sequence of the given length; U+FFFD for a
// lone byte of 0x80 or above.
uint32_t decode(const unsigned char* p, int length);

void appendCodePoint(QByteArray& bytes, uint32_t codePoint);

// Columns [start, end) of the line as UTF-8: empty cells as spaces, the left
// half of a wide character left out, combining marks after their base.
void appendCells(const TermLine& line, int start, int end, QByteArray& bytes);

} // namespace Utf8
