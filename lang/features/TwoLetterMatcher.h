#pragma once

#include <cstdint>
#include <string>

// The anchored fuzzy match value (FuzzyMatcher, mode FuzzyAnchored) of a
// two-letter ASCII pattern in an ASCII text, worked out in one pass from the
// text's end: the value of the best pair of positions is the best first
// letter plus the best second letter after it, with the run step where the
// two are side by side or both start word parts. Two typed letters give the
// longest completion lists, where the general matcher's walk (a cell list per
// pattern letter, a step budget, the positions kept for highlighting) cost
// most of the list. Only the value is given: the positions are not needed to
// choose what a list offers.
class TwoLetterMatcher {
public:
    // Longer texts may reach the general matcher's step budget, which this
    // one has not: they go to the general matcher.
    static constexpr uint32_t LongestText = 128;

    // Holds when the pattern is two ASCII bytes.
    explicit TwoLetterMatcher(const std::string& pattern);
    bool usable() const { return usable_; }
    // Whether the value of this text is the one match gives: an ASCII text of
    // 3 to LongestText bytes (texts of the pattern's length match whole,
    // which the general matcher scores otherwise).
    static bool takes(uint32_t length, bool ascii) { return ascii && length > 2 && length <= LongestText; }
    // 0 when the text does not match.
    int32_t match(const char* text, uint32_t length) const;

private:
    uint64_t letterBits(const unsigned char* units, uint32_t count) const;

    bool usable_ = false;
    unsigned char typed_[2] = {0, 0};
    unsigned char lower_[2] = {0, 0};
};
