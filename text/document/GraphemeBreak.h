#pragma once

#include <cstdint>

// Where one character that a person sees ends: Unicode's extended grapheme
// clusters (its text segmentation rules), such as a letter with its marks, a
// Hangul syllable spelt in jamo, a flag, an emoji sequence or a conjunct.
// Fed the grapheme classes of a cluster's code points from its first one on,
// it tells whether each next one continues the cluster. A CR LF pair breaks
// here: callers join it only when they ask.
//
// Three rules look back over runs that text can make as long as it likes (the
// marks between an emoji and its joiner, the marks and viramas of a conjunct,
// a run of regional indicators paired from its start). Each looks at most
// kLookBack code points back, and CodecAdapter's walks backward stop at the
// same count, so that stepping costs no more than that and both directions
// find the same boundaries. A plain value, used by any thread.
class GraphemeBreak {
public:
    enum Class : uint8_t {
        Other,
        CR,
        LF,
        Control,
        Extend,
        ZWJ,
        Regional,
        Prepend,
        SpacingMark,
        L,
        V,
        T,
        LV,
        LVT,
        Pictographic,
    };
    // The conjunct role, in the bits above the class.
    enum Conjunct : uint8_t { NoConjunct = 0x00, Linker = 0x10, Consonant = 0x20, ConjunctExtend = 0x30 };
    // What two neighbours alone say: a break, a join, or a rule that asks
    // about the code points before them.
    enum Verdict : uint8_t { Breaks, Joins, AsksPictographic, AsksRegional, AsksConjunct };
    static constexpr int kLookBack = 256;

    // Class and conjunct role of a code point, in one byte.
    static uint8_t propertyOf(uint32_t code);
    static Class classOf(uint8_t property) { return static_cast<Class>(property & 0x0F); }
    static Conjunct conjunctOf(uint8_t property) { return static_cast<Conjunct>(property & 0x30); }
    static Verdict pair(uint8_t before, uint8_t after);

    // regionalBefore: how many regional indicators stand right before the
    // first code point (up to kLookBack), which matters when it is one too.
    GraphemeBreak(uint8_t first, int regionalBefore);
    // Whether a code point of this property continues the cluster; it is
    // taken either way, as the first of a new cluster when it does not.
    bool joins(uint8_t next);

private:
    void take(uint8_t property);

    uint8_t previous_ = Other;
    // Extend code points since the last pictographic one, -1 when something
    // else came between; whether the joiner just taken followed such a run.
    int pictographicRun_ = -1;
    bool pictographicJoiner_ = false;
    // Conjunct extenders and linkers since the last consonant, -1 when
    // something else came between; whether a linker was among them.
    int conjunctRun_ = -1;
    bool conjunctLinked_ = false;
    // Regional indicators in a row up to the previous code point.
    int regionalRun_ = 0;
};
