#pragma once

#include <cstdint>

// Vector scans for the next byte or UTF-16 unit that measuring must treat on
// its own: anything at most 0x20 (controls, space) or 0x7F. Both answer the
// index of the first such element, count when there is none. Any thread.
int64_t scanPrintableBytes(const char* bytes, int64_t count);
int64_t scanPrintableUnits(const uint16_t* units, int64_t count);
// The same over bytes that also stops at every byte of 0x80 or more, and at a
// space only when spaceStops: the length of the printable ASCII before them.
int64_t scanPrintableAscii(const char* bytes, int64_t count, bool spaceStops);
