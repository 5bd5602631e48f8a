#pragma once

// Finds where a UTF-8 line end may begin: the first byte that is one of LF,
// VT, FF, CR, or the lead byte of NEL (C2 85) and of the line and paragraph
// separators (E2 80 A8, E2 80 A9). A lead byte is only a candidate: the caller
// checks the bytes after it.

#include <cstddef>
#include <cstdint>

// The first candidate byte in p .. p + count, or null.
const uint8_t* findUtf8NewlineLead(const uint8_t* p, size_t count);
