#pragma once

// Finds the first match whose start lies between start and range, forward
// (range > start) or backward (range <= start), skipping positions that
// cannot start a match.

#include <cstdint>

class StepBudget;
struct ByteReader;
struct MatchRegion;
namespace RegexEngine {
struct re_pattern_buffer;
}

// The start of the match, -1 for none, or a negative error code. Every
// start it tries spends from one budget: the given one, else the allowance
// of a search over its positions (StepBudget::forPositions), so that the
// whole search, not each start, is bounded.
int64_t regexSearch(const ByteReader* ctx, RegexEngine::re_pattern_buffer* reg, int64_t end, int64_t gpos, int64_t start,
                    int64_t range, MatchRegion* region, StepBudget* budget = nullptr);
int64_t regexSearch(const ByteReader* ctx, RegexEngine::re_pattern_buffer* reg, int64_t end, int64_t start, int64_t range,
                    MatchRegion* region);
