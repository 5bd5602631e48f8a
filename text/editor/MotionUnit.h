#pragma once

#include <cstdint>

class QByteArray;

// The units in which carets move, by number, and the lookup of their names for
// the scripts ("char" to "documentend"). The sentence unit has a number but no
// name, so only the vi-style motion texts reach it. Plain constants; the name
// table is built once and only read afterwards, so any thread may look up.
class MotionUnit {
public:
    enum Unit : int32_t {
        None = 0,
        Char = 1,
        WordStart = 2,
        WordEnd = 3,
        WordPart = 4,
        SegmentEnd = 5,
        SegmentStart = 6,
        Line = 7,
        LineHome = 8,
        LineStart = 9,
        LineEnd = 10,
        Page = 11,
        Sentence = 12,
        StutteredPage = 13,
        Paragraph = 14,
        ParagraphColumn = 15,
        Fold = 16,
        Indentation = 17,
        Pair = 18,
        PairStart = 19,
        PairEnd = 20,
        Scope = 21,
        DocumentStart = 22,
        DocumentEnd = 23,
    };
    static constexpr int32_t kLast = DocumentEnd;

    // The unit of a name; capital ASCII letters count as small ones. 0 for a
    // name that is not in the table.
    static int32_t fromName(const QByteArray& name);
    static bool isValid(int32_t unit) { return unit > None && unit <= kLast; }
};
