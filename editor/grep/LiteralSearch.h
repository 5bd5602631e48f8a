#pragma once

#include <cstdint>

class ScanSource;
struct AsisPattern;

// The byte-wise search of a find text (AsisPattern) in a scanned file, 16
// candidate starts at a time: the 16 bytes at a block start are compared
// with 16 copies of one pattern byte (both case forms when case is ignored),
// the next 16 with the next pattern byte, and so on while any start
// survives. Patterns longer than 11 bytes skip ahead by the quick-search
// shift after a block without candidates. On amd64 the compares are SSE2
// instructions; elsewhere a portable path gives the same answers.
//
// The answer packs a block start (bits 0-47) and the mask of its starts at
// which the whole pattern occurs (bits 48-63); kNoLiteralMatch when no
// block from start on, before limit, holds one. Lanes of the last block may
// lie at or past the limit: the caller drops them.
constexpr uint64_t kNoLiteralMatch = 0x0000FFFFFFFFFFFFull;

inline int64_t literalBlockStart(uint64_t found)
{
    return static_cast<int64_t>(found & kNoLiteralMatch);
}

inline uint32_t literalMask(uint64_t found)
{
    return static_cast<uint32_t>(found >> 48);
}

uint64_t literalSearch(ScanSource& source, const AsisPattern& pattern, int64_t start, int64_t limit);
// The portable path, on every processor (the SSE2 one is checked against it).
uint64_t literalSearchPortable(ScanSource& source, const AsisPattern& pattern, int64_t start, int64_t limit);

// The matches of a pattern one after the other, without overlap, from a
// start to an end (-1: the end of the text) that each lies within:
// candidates off the code-unit grid of the pattern's encoding are dropped.
class LiteralMatches {
public:
    LiteralMatches(ScanSource& source, const AsisPattern& pattern, int64_t start, int64_t end = -1,
                   bool portable = false);

    // False when no further match exists.
    bool next(int64_t* matchStart);

private:
    ScanSource& source_;
    const AsisPattern& pattern_;
    const bool portable_;
    int64_t from_;
    int64_t limit_;
    int64_t blockStart_ = 0;
    uint32_t mask_ = 0;
};
