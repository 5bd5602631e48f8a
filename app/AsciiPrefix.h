#pragma once

#include <cstdint>
#include <vector>

// The number of leading units below 0x80 of a buffer: the position of the
// first non-ASCII unit, or the count when there is none (0 for a count of 0
// or less). NUL counts as ASCII. Both read no unit past the count, keep no
// state and may run on any thread. A buffer is pure ASCII exactly when the
// answer is its length. Counts are 64-bit: find in files asks about whole
// files.
int64_t asciiPrefixLength(const char* bytes, int64_t count);
int64_t asciiPrefixLength16(const uint16_t* units, int64_t count);

// The same answers one unit at a time: the reference of the vector forms.
int64_t asciiPrefixLengthScalar(const char* bytes, int64_t count);
int64_t asciiPrefixLength16Scalar(const uint16_t* units, int64_t count);

// Every block form of the 16-bit answer that this processor can run, the one
// asciiPrefixLength16 picks among them, so that each can be held to the
// scalar answer.
using AsciiPrefix16Form = int64_t (*)(const uint16_t* units, int64_t count);
std::vector<AsciiPrefix16Form> asciiPrefixLength16Forms();
