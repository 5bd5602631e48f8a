#pragma once

// Finds the first match whose start lies between start and range, forward
// (range > start) or backward (range <= start), skipping positions that
// cannot start a match.

#include <cstdint>

struct ByteReader;
struct MatchRegion;
namespace RegexEngine {
struct re_pattern_buffer;
}

// The start of the match, -1 for none, or a negative error code.
int64_t regexSearch(const ByteReader* ctx, RegexEngine::re_pattern_buffer* reg, int64_t end, int64_t gpos, int64_t start,
                    int64_t range, MatchRegion* region);
int64_t regexSearch(const ByteReader* ctx, RegexEngine::re_pattern_buffer* reg, int64_t end, int64_t start, int64_t range,
                    MatchRegion* region);
