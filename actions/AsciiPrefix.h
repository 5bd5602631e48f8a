#pragma once

#include <cstdint>

// The number of leading units below 0x80 of a buffer: the position of the
// first non-ASCII unit, or the count when there is none (0 for a count of 0
// or less). NUL counts as ASCII. Both read no unit past the count, keep no
// state and may run on any thread. A buffer is pure ASCII exactly when the
// answer is its length.
int32_t asciiPrefixLength(const char* bytes, int32_t count);
int32_t asciiPrefixLength16(const uint16_t* units, int32_t count);

// The same answers one unit at a time: the reference of the vector forms.
int32_t asciiPrefixLengthScalar(const char* bytes, int32_t count);
int32_t asciiPrefixLength16Scalar(const uint16_t* units, int32_t count);
