#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

class QCollator;

// A collator's order over lines of printable ASCII and tabs, as byte keys that
// compare with memcmp: where the collator follows the root rules, each of
// these characters is one collation element of its own, so a line's key is
// the class of every character (equal without regard to case), then, when
// case counts, the case rank of every character. Such keys cost a table look
// up per byte instead of a decoding and a collation library call per line, and
// they lie side by side in memory. Built and used by the line sort of one run.
class AsciiCollation {
public:
    // Null unless the collator collates these characters as described: its
    // locale is English (whose rules are the root rules), numbers and
    // punctuation count as they stand, and every two-character text orders
    // by the keys as the collator orders it.
    static std::unique_ptr<AsciiCollation> forCollator(const QCollator& collator);

    // The length of the key of a line of length bytes.
    int64_t keyLength(int64_t length) const { return caseCounts_ ? 2 * length + 1 : length; }
    // Writes the key of the line to out (keyLength bytes); false when the line
    // holds a byte that has no place in the table.
    bool writeKey(std::string_view line, char* out) const;
    // The characters the table places, in byte order.
    static std::string_view characters();

private:
    AsciiCollation() = default;

    bool caseCounts_ = true;
    std::array<uint8_t, 128> class_{}; // 0: no place
    std::array<uint8_t, 128> caseRank_{};
};
