#pragma once

// The back-tracking interpreter of the engine's programs. It reads the
// subject only through the byte reader and the encoding's subject forms, at
// signed 64-bit positions.

#include "text/regex/StarMemo.h"
#include "text/regex/SubjectRun.h"

#include <atomic>
#include <cstdint>
#include <vector>

class StepBudget;
struct ByteReader;
struct MatchRegion;
namespace RegexEngine {
struct re_pattern_buffer;
}

struct BacktrackEntry {
    uint32_t kind;
    int32_t a;   // group, repeat id, check id
    int64_t pc;  // program position (alternatives), body, return position
    int64_t s;   // subject position, iteration count, stack index
    int64_t sprev;
    int64_t keep;
};

// What one anchored match or one search shares across its start positions.
struct MatchArgs {
    unsigned options = 0;     // NotBeginOfLine, NotEndOfLine, FlatRegion
    void* region = nullptr;   // MatchRegion, or int32 pairs under FlatRegion
    int64_t start = 0;
    int64_t gpos = 0;
    int64_t bestLength = -1;  // under FindLongest
    int64_t bestStart = -1;
    // The steps spent so far, by every start of a search, and the most they
    // may reach (UINT64_MAX: no limit); a stop asked for through the flag
    // ends the match as the limit does.
    uint64_t steps = 0;
    uint64_t stepLimit = UINT64_MAX;
    const std::atomic<uint8_t>* stop = nullptr;
    // What runs of one test may still read before their bytes cost steps
    // (StepBudget::freeReads).
    uint64_t freeReads = 0;
    std::vector<BacktrackEntry> stack;
    std::vector<int64_t> slotValues;
    // Reads the subject in place across the start positions of one search.
    SubjectRun run;
    // Where an anchored match notes the ".*" runs that failed, or null; and
    // the loops' part of it for this subject, found at the first loop.
    StarMemo* starMemo = nullptr;
    StarMemo::Loops* loops = nullptr;
};

// Runs the program at start: the match length (from start), -1 for none, or
// a negative error code.
int64_t matchAtProgram(const ByteReader* ctx, const RegexEngine::re_pattern_buffer* reg, int64_t end, int64_t start, int64_t sprev,
                       MatchArgs* args);

// The anchored entry: a match that begins exactly at `at`. Its steps come
// out of the budget when one is given, else it may take the process-wide
// step limit.
int64_t matchRegexAt(const ByteReader* ctx, const RegexEngine::re_pattern_buffer* reg, int64_t end, int64_t gpos, int64_t at,
                     MatchRegion* region, unsigned options, StepBudget* budget = nullptr,
                     StarMemo* starMemo = nullptr);
int64_t matchRegexAt(const ByteReader* ctx, const RegexEngine::re_pattern_buffer* reg, int64_t end, int64_t at, MatchRegion* region,
                     unsigned options);
