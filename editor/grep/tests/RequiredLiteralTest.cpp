#include "editor/grep/RequiredLiteral.h"

#include <gtest/gtest.h>

namespace test_RequiredLiteralTest {

// Runs are listed in the pattern's order, split by "|".
TEST(RequiredLiteral, OnlyWhatEveryMatchHolds)
{
    const struct {
        const char* pattern;
        const char* literals;
    } rows[] = {
        {"[a-z]+\\.[a-z]+@[a-z]+\\.com", ".|@|.com"},
        {"[a-z]+_[a-z]+@[a-z]+", "_|@"},
        {"#define [A-Z_]+ 0x[0-9a-f]+", "#define | 0x"},
        {"needle", "needle"},
        // Optional characters and what a quantifier repeats.
        {"colou?r", "colo|r"},
        {"ab*cd", "a|cd"},
        {"abc{0,2}de", "ab|de"},
        {"abc{2}de", "abc|de"},
        {"x+yz", "x|yz"},
        {"ab+?cdef", "ab|cdef"},
        {"\\.?abc", "abc"},
        // Groups, classes and escapes that are not characters break runs.
        {"(needle)s", "s"},
        {"(ab)?cd", "cd"},
        {"[]x]abc[^]]de", "abc|de"},
        {"[[:alpha:]]xyz", "xyz"},
        {"ab\\dcde", "ab|cde"},
        {"ab\\bcd", "ab|cd"},
        {"a.bc", "a|bc"},
        {"^abc$", "abc"},
        {"\u00e9t\u00e9", "t"},
        // Nothing is known.
        {"a|b", ""},
        {"(?i)abc", ""},
        {"\\Qa*\\E", ""},
        {"abc{", ""},
        {"ab)", ""},
        {"(ab", ""},
        {"[ab", ""},
        {"\\d+", ""},
        // Escapes that read on: what follows them is no text of its own.
        {"ab\\x41cd", ""},
        {"ab\\x{41}cd", ""},
        {"(a)\\1bc", ""},
        {"\\101bc", ""},
        {"\\pLbc", ""},
        {"\\cAbc", ""},
        {"\\C-abc", ""},
        {"\\M-abc", ""},
        {"(a)\\g1bc", ""},
    };
    for (const auto& row : rows) {
        const QString literals = QString::fromUtf8(row.literals);
        const QStringList expected = literals.isEmpty() ? QStringList() : literals.split(QLatin1Char('|'));
        EXPECT_EQ(requiredLiterals(QString::fromUtf8(row.pattern)), expected) << row.pattern;
    }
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

TEST(RequiredLiteral, PatternsThatNameALineEnd)
{
    const struct {
        const char* pattern;
        bool names;
    } rows[] = {
        {"a\\nb", true},     {"a\nb", true},       {"a\\r?$", true},     {"a\\Rb", true},
        {"a\\x0Ab", true},   {"a\\x0db", true},   {"a\\sb", false},     {"a[^x]b", false},
        {"a\\\\nb", false}, {"(?s)a.b", false},  {"\\)\\s*\\{\\s*$", false},
        // A line end written by its code, in a class or not.
        {"a\\x{0a}b", true}, {"a\\x{D}b", true}, {"a\\x{000A}b", true}, {"a\\xa;", true},
        {"a\\x{a}{2}", true}, {"a\\012b", true},  {"a\\015b", true},    {"a\\cJb", true},
        {"a\\cmb", true},    {"a\\C-jb", true},  {"a[\\n]b", true},
        // Codes of other characters, and classes that hold a line end among others.
        {"a\\vb", false},    {"a\\x0bb", false}, {"a\\x{0a0}b", false}, {"a\\01b", false},
        {"a\\cKb", false},   {"a\\x{10}b", false}, {"[\\x00-\\x7f]+", false}, {"a\\p{Cc}b", false},
        {"a[[:space:]]b", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(namesLineEnd(QString::fromUtf8(row.pattern)), row.names) << row.pattern;
}

} // namespace test_RequiredLiteralTest
