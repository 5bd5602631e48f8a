/*
 * Turns a collator's order into a small table of byte ranks, so that lines can be compared by
 * their bytes. forCollator sorts the characters with the collator itself, numbers them, and then
 * proves the numbers against the collator on two-character texts before it hands the table out.
 * After that writeKey only reads the table and asks the collator nothing. A null table or a false
 * from writeKey means that the keys can't represent that collator or that line.
 */
#include "text/editor/AsciiCollation.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string& asciiCollationCharacters()
{
    // Built on first use and kept for the whole run, so the view that characters() returns stays
    // valid.
    static const std::string characters = [] {
        std::string text = "\t";
        // The last step takes c from 126 to 127, which still fits a signed char, so the loop ends.
        for (char c = ' '; c <= '~'; ++c)
            text += c;
        return text;
    }();
    return characters;
}

int signOf(int value)
{
    // Comparisons promise only a sign, so 7 and 1 must both become 1 before two results are
    // matched.
    return (value > 0) - (value < 0);
}

} // namespace

std::string_view AsciiCollation::characters()
{
    return asciiCollationCharacters();
}

std::unique_ptr<AsciiCollation> AsciiCollation::forCollator(const QCollator& collator)
{
    // Numeric mode weighs runs of digits as numbers, 2 before 10, which ranks given character by
    // character can't express.
    if (collator.locale().language() != QLocale::English || collator.numericMode() || collator.ignorePunctuation())
        return nullptr;
    std::unique_ptr<AsciiCollation> table(new AsciiCollation);
    table->caseCounts_ = collator.caseSensitivity() == Qt::CaseSensitive;
    // Blind to case, this copy tells whether two characters differ by more than case; the caller's
    // collator keeps its setting.
    QCollator classes(collator);
    classes.setCaseSensitivity(Qt::CaseInsensitive);

    const std::string& all = asciiCollationCharacters();
    std::vector<char> order;
    // Characters left out here keep class 0, and writeKey then refuses a line that holds one.
    for (const char c : all) {
        // A character the collator ignores has no element of its own.
        if (collator.compare(QString(QLatin1Char(c)), QString()) != 0)
            order.push_back(c);
    }
    const auto text = [](char c) { return QString(QLatin1Char(c)); };
    std::stable_sort(order.begin(), order.end(),
                     [&](char a, char b) { return collator.compare(text(a), text(b)) < 0; });
    // Raised before its first use, so 0 stays free to mean no place; at most 96 characters keep it
    // within a byte.
    uint8_t classRank = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const auto c = static_cast<unsigned char>(order[k]);
        // In sorted order a look at the neighbour is enough. If the collator gives a, A, b, then a
        // gets class n rank 1, A class n rank 2, and b class n+1 rank 1.
        if (k == 0 || classes.compare(text(order[k - 1]), text(order[k])) != 0) {
            ++classRank;
            table->caseRank_[c] = 1;
        } else {
            const auto before = static_cast<unsigned char>(order[k - 1]);
            table->caseRank_[c] = static_cast<uint8_t>(
                table->caseRank_[before] + (collator.compare(text(order[k - 1]), text(order[k])) != 0 ? 1 : 0));
        }
        table->class_[c] = classRank;
    }

    // The table holds only if the collator agrees with it on every text of
    // two characters: a pair that the collator treats as one element, or
    // characters of a class told apart above the case level, show there.
    std::vector<std::string> pairs;
    for (const char a : order) {
        for (const char b : order)
            pairs.push_back(std::string{a, b});
    }
    std::vector<std::string> keys(pairs.size());
    for (size_t k = 0; k < pairs.size(); ++k) {
        // Five bytes when case counts, else two. The result of writeKey needs no test, since every
        // character in order has a class by now.
        keys[k].resize(static_cast<size_t>(table->keyLength(2)));
        table->writeKey(pairs[k], keys[k].data());
    }
    std::vector<size_t> byKey(pairs.size());
    for (size_t k = 0; k < byKey.size(); ++k)
        byKey[k] = k;
    // Sorted by key, only neighbours need the collator: about 9,200 comparisons at most instead of
    // one for every two pairs.
    std::stable_sort(byKey.begin(), byKey.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    for (size_t k = 0; k + 1 < byKey.size(); ++k) {
        const size_t a = byKey[k];
        const size_t b = byKey[k + 1];
        // Equality must agree too: pairs with the same key have to be equal to the collator.
        const int expected = signOf(keys[a].compare(keys[b]));
        const int actual = signOf(collator.compare(QString::fromLatin1(pairs[a].data(), 2),
                                                   QString::fromLatin1(pairs[b].data(), 2)));
        if (expected != actual)
            return nullptr;
    }
    return table;
}

// With case counting, "aB" becomes class of a, class of B, 0, rank of a, rank of B. The caller
// provides keyLength bytes; after a false return they may be partly written.
bool AsciiCollation::writeKey(std::string_view line, char* out) const
{
    const size_t n = line.size();
    char* caseRanks = out + n + 1;
    for (size_t k = 0; k < n; ++k) {
        const auto c = static_cast<unsigned char>(line[k]);
        // The range test comes first because the table has only 128 entries.
        if (c >= 128 || class_[c] == 0)
            return false;
        out[k] = static_cast<char>(class_[c]);
        if (caseCounts_)
            caseRanks[k] = static_cast<char>(caseRank_[c]);
    }
    // Zero is below every class, so a line sorts before any longer line it begins, before case
    // ranks are looked at.
    if (caseCounts_)
        out[n] = 0;
    return true;
}
