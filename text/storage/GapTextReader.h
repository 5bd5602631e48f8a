#pragma once

#include "text/storage/SharedGapText.h"

#include <cstdint>

// Byte reads of a gap-buffer text shared by the 32-bit storage and its
// snapshots, so that both answer exactly alike.
namespace GapTextReader {

char charAt(const SharedGapText& text, int64_t position);
int64_t getCharRange(const SharedGapText& text, char* buffer, int64_t position, int64_t count);
bool matchesText(const SharedGapText& text, const char* bytes, int64_t start, int64_t end);
const char* rangePointer(const SharedGapText& text, int64_t position, int64_t* start, int64_t* end);
// scratch: 16 bytes that are used when the block crosses the gap or the end.
const char* block16At(const SharedGapText& text, int64_t position, char* scratch);

} // namespace GapTextReader
