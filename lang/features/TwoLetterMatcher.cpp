#include "lang/features/TwoLetterMatcher.h"

#include <QChar>

#include <algorithm>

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
    for (uint32_t i = length; i-- > 0;) {
        const unsigned char c = s[i];
        const unsigned char folded = u.lower[c];
        // Most units are neither letter.
        if (folded != lower_[0] && folded != lower_[1]) {
            secondNext = -1;
            continue;
        }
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
    return best;
}
