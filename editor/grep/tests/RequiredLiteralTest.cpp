#include "editor/grep/RequiredLiteral.h"

#include <gtest/gtest.h>

namespace test_RequiredLiteralTest {

TEST(RequiredLiteral, OnlyWhatEveryMatchHolds)
{
    const struct {
        const char* pattern;
        const char* literal;
    } rows[] = {
        {"[a-z]+\\.[a-z]+@[a-z]+\\.com", ".com"},
        {"#define [A-Z_]+ 0x[0-9a-f]+", "#define "},
        {"needle", "needle"},
        // Optional characters and what a quantifier repeats.
        {"colou?r", "colo"},
        {"ab*cd", "cd"},
        {"abc{0,2}de", "ab"},
        {"abc{2}de", "abc"},
        {"x+yz", "yz"},
        {"ab+?cdef", "cdef"},
        {"\\.?abc", "abc"},
        // Groups, classes and escapes that are not characters break runs.
        {"(needle)s", "s"},
        {"(ab)?cd", "cd"},
        {"[]x]abc[^]]de", "abc"},
        {"[[:alpha:]]xyz", "xyz"},
        {"ab\\dcde", "cde"},
        {"ab\\bcd", "ab"},
        {"a.bc", "bc"},
        {"^abc$", "abc"},
        // Nothing is known.
        {"a|b", ""},
        {"(?i)abc", ""},
        {"\\Qa*\\E", ""},
        {"abc{", ""},
        {"ab)", ""},
        {"(ab", ""},
        {"[ab", ""},
        {"\\d+", ""},
        {"\u00e9t\u00e9", "t"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(requiredLiteral(QString::fromUtf8(row.pattern)), QString::fromUtf8(row.literal)) << row.pattern;
}

TEST(RequiredLiteral, MatchesThatStayOnOneLine)
{
    const struct {
        const char* pattern;
        bool oneLine;
    } rows[] = {
        {"[a-z]+\\.[a-z]+@[a-z]+\\.com", true},
        {"#define [A-Z_]+ 0x[0-9a-f]+", true},
        {"\\bword\\d+\\w*$", true},
        {"a.b", false},
        {"a\\sb", false},
        {"a[^x]b", false},
        {"a[[:space:]]b", false},
        {"a\\nb", false},
        {"a\\x0ab", false},
        {"a\\Wb", false},
        {"(?s)ab", false},
        {"a\nb", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(matchesStayOnOneLine(QString::fromUtf8(row.pattern)), row.oneLine) << row.pattern;
}

} // namespace test_RequiredLiteralTest
