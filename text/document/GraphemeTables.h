#pragma once

#include <cstdint>

// The grapheme classes of every code point as data: kGraphemeBlockIndex[code
// / 128] names the block of kGraphemeBlocks that holds the class of each code
// of those 128. Only GraphemeBreak reads them.
extern const uint8_t kGraphemeBlockIndex[0x110000 / 128];
extern const uint8_t kGraphemeBlocks[][128];
