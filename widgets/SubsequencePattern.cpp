/*
 * Tests texts against a stored filter in one forward pass, folding each unit as it is read.
 */
#include "widgets/SubsequencePattern.h"

void SubsequencePattern::setPattern(const QString& text)
{
    text_ = text.toLower();
    length_ = text_.size();
}

bool SubsequencePattern::matchesSubsequence(const QString& text) const
{
    if (length_ == 0)
        return true;
    const int size = text.size();
    if (size < length_)
        return false;
    const QChar* units = text.constData();
    const QChar* wanted = text_.constData();
    int at = 0;
    for (int k = 0; k < length_; ++k) {
        const QChar want = wanted[k];
        for (;;) {
            if (at >= size)
                return false;
            // Taking the earliest match leaves the most text for later characters: "ac" in "Abc"
            // takes units 0 and 2.
            if (folded(units[at++]) == want)
                break;
        }
    }
    return true;
}
