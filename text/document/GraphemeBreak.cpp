/*
 * Settles each boundary in two stages: pair() decides from the two neighbouring property bytes
 * where it can, and otherwise returns an Asks verdict that joins() answers from its run counters.
 * take() then updates the counters with the new code point, whether or not it joined. A caller
 * constructs the object with a cluster's first code point and passes the following ones to joins()
 * in text order.
 */
#include "text/document/GraphemeBreak.h"

#include "text/document/GraphemeTables.h"

#include <algorithm>

uint8_t GraphemeBreak::propertyOf(uint32_t code)
{
    if (code < 0x80) {
        if (code >= 0x20 && code != 0x7F)
            return Other;
        return code == '\r' ? CR : code == '\n' ? LF : Control;
    }
    if (code > 0x10FFFF)
        return Other;
    // The upper bits pick the block and the low seven the entry: U+0301 reads entry 1 of the block
    // named at index 6.
    return kGraphemeBlocks[kGraphemeBlockIndex[code >> 7]][code & 0x7F];
}

GraphemeBreak::Verdict GraphemeBreak::pair(uint8_t before, uint8_t after)
{
    const Class b = classOf(before);
    const Class a = classOf(after);
    // Comes before the mark and Prepend rules, so that a mark after a control, or a control after
    // a Prepend, still breaks.
    if (b == CR || b == LF || b == Control || a == CR || a == LF || a == Control)
        return Breaks;
    switch (b) {
    case L:
        if (a == L || a == V || a == LV || a == LVT)
            return Joins;
        break;
    case LV:
    case V:
        if (a == V || a == T)
            return Joins;
        break;
    case LVT:
    case T:
        if (a == T)
            return Joins;
        break;
    default:
        break;
    }
    if (a == Extend || a == ZWJ || a == SpacingMark || b == Prepend)
        return Joins;
    if (conjunctOf(after) == Consonant && (conjunctOf(before) == Linker || conjunctOf(before) == ConjunctExtend))
        return AsksConjunct;
    if (b == ZWJ && a == Pictographic)
        return AsksPictographic;
    if (b == Regional && a == Regional)
        return AsksRegional;
    return Breaks;
}

GraphemeBreak::GraphemeBreak(uint8_t first, int regionalBefore)
{
    // Leaves out the first code point, which take() adds: with one indicator before it the run
    // becomes 2, and a third indicator breaks.
    regionalRun_ = classOf(first) == Regional ? std::min(regionalBefore, kLookBack) : 0;
    take(first);
}

bool GraphemeBreak::joins(uint8_t next)
{
    bool joined = false;
    switch (pair(previous_, next)) {
    case Joins:
        joined = true;
        break;
    case AsksPictographic:
        joined = pictographicJoiner_;
        break;
    case AsksRegional:
        // An odd run means the previous indicator still lacks its partner; a run at the cap
        // breaks.
        joined = regionalRun_ < kLookBack && regionalRun_ % 2 == 1;
        break;
    case AsksConjunct:
        joined = conjunctRun_ >= 0 && conjunctLinked_ && conjunctRun_ + 1 <= kLookBack;
        break;
    case Breaks:
        break;
    }
    // A break leaves the runs as they are, as the walks back count them:
    // only a control, which ends every run, breaks before a mark or joiner.
    take(next);
    return joined;
}

void GraphemeBreak::take(uint8_t property)
{
    const Class c = classOf(property);
    // Worked out before the run is updated, because the joiner itself resets pictographicRun_ to
    // -1 below.
    pictographicJoiner_ = c == ZWJ && pictographicRun_ >= 0 && pictographicRun_ + 1 <= kLookBack;
    if (c == Pictographic)
        pictographicRun_ = 0;
    else if (c == Extend && pictographicRun_ >= 0)
        pictographicRun_ = std::min(pictographicRun_ + 1, kLookBack);
    else
        pictographicRun_ = -1;

    const Conjunct role = conjunctOf(property);
    if (role == Consonant) {
        conjunctRun_ = 0;
        // A linker counts only after the latest consonant, so each consonant starts without one.
        conjunctLinked_ = false;
    } else if ((role == Linker || role == ConjunctExtend) && conjunctRun_ >= 0) {
        conjunctRun_ = std::min(conjunctRun_ + 1, kLookBack);
        conjunctLinked_ = conjunctLinked_ || role == Linker;
    } else {
        conjunctRun_ = -1;
    }

    regionalRun_ = c == Regional ? std::min(regionalRun_ + 1, kLookBack) : 0;
    previous_ = property;
}
