#include "lang/features/TwoLetterMatcher.h"

#include <QChar>
#include <QtAlgorithms>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// What the general matcher reads of an ASCII unit, from the same QChar
// classes: a position's kind comes from the unit before it and its case.
struct TwoLetterUnits {
    bool space[128];
    bool punct[128];
    bool upper[128];
    unsigned char lower[128];
    TwoLetterUnits()
    {
        for (int c = 0; c < 128; ++c) {
            const QChar ch(static_cast<ushort>(c));
            space[c] = ch.isSpace();
            punct[c] = ch.isPunct();
            upper[c] = ch.category() == QChar::Letter_Uppercase;
            lower[c] = static_cast<unsigned char>(ch.toLower().unicode());
        }
    }
};

const TwoLetterUnits kTwoLetterUnits;

// The weights of the anchored mode: a unit inside a word part 1, one that
// starts a part (after a blank or punctuation, a capital after a small
// letter, the first) 3; the run step 3; a capital typed as it stands 1 more.
constexpr int32_t kInsideWeight = 1;
constexpr int32_t kStartWeight = 3;
constexpr int32_t kRunStep = 3;

} // namespace

TwoLetterMatcher::TwoLetterMatcher(const std::string& pattern)
{
    if (pattern.size() != 2)
        return;
    for (size_t k = 0; k < 2; ++k) {
        const auto c = static_cast<unsigned char>(pattern[k]);
        if (c >= 0x80)
            return;
        typed_[k] = c;
        lower_[k] = kTwoLetterUnits.lower[c];
    }
    usable_ = true;
}

// The bytes of up to 8 units that fold to either typed letter, as the high
// bit of each byte (unit k in byte k). A small letter's capital differs from
// it in bit 5 alone, so a letter is found with bit 5 set in every unit:
// only the letter and its capital become the small letter that way.
uint64_t TwoLetterMatcher::letterBits(const unsigned char* units, uint32_t count) const
{
    constexpr uint64_t Ones = 0x0101010101010101ull;
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t w = 0;
    std::memcpy(&w, units, count);
    w = qFromLittleEndian(w);
    // The high bit of each byte of v that is zero, and of no other.
    const auto zeroBytes = [](uint64_t v) { return ~((((v & Low7) + Low7) | v) | Low7); };
    uint64_t bits = 0;
    for (size_t k = 0; k < 2; ++k) {
        const bool letter = lower_[k] >= 'a' && lower_[k] <= 'z';
        bits |= zeroBytes((letter ? w | (Ones * 0x20) : w) ^ (Ones * lower_[k]));
    }
    return count < 8 ? bits & ((uint64_t{1} << (8 * count)) - 1) : bits;
}

int32_t TwoLetterMatcher::match(const char* text, uint32_t length) const
{
    const TwoLetterUnits& u = kTwoLetterUnits;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // Walking back: the best second letter after the position, of all and
    // of those that start a part; -1 for none.
    int32_t bestAfter = -1;
    int32_t bestStartAfter = -1;
    // The second letter's value at the next position, -1 when it is none.
    int32_t secondNext = -1;
    int32_t best = 0;
    // Most units are neither letter: only the positions of the letters are
    // visited, found 8 units at a time.
    uint32_t visited = length;
    // The last group of 8 first, which may be short or empty.
    uint32_t from = length & ~7u;
    uint32_t count = length - from;
    for (;;) {
        for (uint64_t bits = count ? letterBits(s + from, count) : 0; bits;) {
            const int top = 63 - qCountLeadingZeroBits(bits);
            bits &= ~(uint64_t{1} << top);
            const uint32_t i = from + static_cast<uint32_t>(top) / 8;
            // A unit between this letter and the last one visited.
            if (visited != i + 1)
                secondNext = -1;
            visited = i;
            const unsigned char c = s[i];
            const unsigned char folded = u.lower[c];
            const unsigned char before = i > 0 ? s[i - 1] : 0;
            const bool starts = i == 0 || u.space[before] || u.punct[before] || (u.upper[c] && !u.upper[before]);
            const int32_t weight = starts ? kStartWeight : kInsideWeight;
            int32_t second = -1;
            if (folded == lower_[1])
                second = weight + (u.upper[c] && c == typed_[1] ? 1 : 0);
            // A first letter inside a part counts only with the second right
            // after it, and it must leave room for the second.
            if (folded == lower_[0] && i + 1 < length && (starts || secondNext >= 0)) {
                int32_t rest = bestAfter;
                if (starts && bestStartAfter >= 0)
                    rest = std::max(rest, bestStartAfter + kRunStep);
                if (secondNext >= 0)
                    rest = std::max(rest, secondNext + kRunStep);
                if (rest >= 0)
                    best = std::max(best, weight + (u.upper[c] && c == typed_[0] ? 1 : 0) + rest);
            }
            if (second >= 0) {
                bestAfter = std::max(bestAfter, second);
                if (starts)
                    bestStartAfter = std::max(bestStartAfter, second);
            }
            secondNext = second;
        }
        if (from == 0)
            break;
        from -= 8;
        count = 8;
    }
    return best;
}
