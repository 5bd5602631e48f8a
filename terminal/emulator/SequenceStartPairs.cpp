#include "terminal/emulator/SequenceStartPairs.h"

#include "terminal/emulator/InputPattern.h"

// PCRE2's code for a subject that matches nowhere, not even in part.
static constexpr int startPairsNoMatch = -1;

void SequenceStartPairs::bind(const InputPattern* pattern, uint64_t generation)
{
    if (pattern == pattern_ && generation == generation_)
        return;
    pattern_ = pattern;
    generation_ = generation;
    // A pattern that reads before its start would judge the two bytes
    // without what precedes them.
    looksBehind_ = !pattern || pattern->looksBehind();
    learnt_.reset();
}

bool SequenceStartPairs::mayBegin(unsigned char first, unsigned char second, uint32_t options,
    InputPatternContext& context)
{
    if (looksBehind_)
        return true;
    if (!learnt_[first])
        learn(first, options, context);
    return pairs_[first][second];
}

bool SequenceStartPairs::consumedAlone(unsigned char first, uint32_t options, InputPatternContext& context)
{
    if (looksBehind_)
        return false;
    if (!learnt_[first])
        learn(first, options, context);
    return alone_[first];
}

void SequenceStartPairs::learn(unsigned char first, uint32_t options, InputPatternContext& context)
{
    // Two bytes and the end: a sequence that begins with them either ends
    // within them or runs into the end, a partial match. Nothing at all
    // means that no longer text with this beginning matches either. Matches
    // partial at the end, a byte is alone when it alone matches, without
    // groups, whatever follows it and when nothing does: no alternative
    // reads further.
    std::bitset<256>& row = pairs_[first];
    char probe[2] = {char(first), 0};
    bool alone = pattern_->matchAt(probe, 1, 0, options, context) == 1 && context.groupEnd(0) == 1;
    for (int second = 0; second < 256; ++second) {
        probe[1] = char(second);
        const int rc = pattern_->matchAt(probe, 2, 0, options, context);
        row[size_t(second)] = rc != startPairsNoMatch;
        alone = alone && rc == 1 && context.groupEnd(0) == 1;
    }
    alone_[first] = alone;
    learnt_[first] = true;
}
