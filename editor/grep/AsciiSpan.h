#pragma once

#include <cstdint>

// The number of leading bytes below 0x80; the length itself for pure ASCII.
// Tests 16 bytes at a time where the processor has SSE2.
int64_t asciiPrefixLength(const char* bytes, int64_t length);
