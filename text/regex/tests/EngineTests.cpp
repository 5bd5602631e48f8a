// The engine's constructs, one table per kind: what a pattern finds in a
// subject (first match, forward), or which error it is.

#include "EngineTestSupport.h"

#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/PatternSyntax.h"

#include <gtest/gtest.h>

#include <string>

namespace test_EngineTests {

using namespace EngineTest;

namespace {

// One row of a table. Pattern and subject are C strings, so both end at their first NUL. A row may
// point into a temporary std::string, which lives until the runTable call it is written in has
// finished.
struct Case {
    const char* pattern;
    const char* subject;
    const char* expected; // "start-end", "none" or "error N"
    unsigned options = 0;
};

// A null codec means UTF-8. Offsets in the expected text count bytes, so "é" spans two. A failing
// row is reported with its pattern and subject, and the remaining rows still run.
void runTable(const std::vector<Case>& cases, const CodecDescriptor* codec = nullptr)
{
    for (const Case& c : cases) {
        const Found f = search(c.pattern, c.subject, c.options, codec);
        EXPECT_EQ(describe(f), c.expected) << "/" << c.pattern << "/ on \"" << c.subject << "\"";
    }
}

TEST(EngineSyntax, LiteralsEscapesAndNumbers)
{
    // An escape that means nothing special stands for its letter, as \y and \Q show. \x takes one
    // or two digits without braces, and at the end of the pattern it is the letter x. In braces,
    // nine digits are refused as too long (-212), while the eight of 80000000 give a value that is
    // too big (-401). \101 is octal for 65, "A". In a (?#...) comment an escaped parenthesis does
    // not close it.
    runTable({
        {"abc", "xxabcxx", "2-5"},
        {"\\x41", "zA", "1-2"},
        {"\\x{41}", "zA", "1-2"},
        {"\\x4", "a\x04", "1-2"},
        {"\\xg", std::string("a\0g", 3).c_str(), "none"}, // subject cut at the NUL; see below
        {"a\\x", "ax", "0-2"},
        {"\\x{123456789}", "a", "error -212"},
        {"\\x{80000000}", "a", "error -401"},
        {"\\uABCD", "uABCD", "0-5"},
        {"\\y", "xy", "1-2"},
        {"\\Q", "Q", "0-1"},
        {"\\101", "A", "0-1"},
        {"\\0", std::string(1, '\0').c_str(), "none"},
        {"\\e\\a\\f\\v", "\x1b\x07\x0c\x0b", "0-4"},
        {"\\cA\\c?", "\x01\x7f", "0-2"},
        {"\\C-a", "\x01", "0-1"},
        {"\\M-a", "\xe1", "none"}, // a raw 0xE1 is no UTF-8 character
        {"\\C", "C", "error -109"},
        {"\\c", "c", "error -106"},
        {"\\M", "M", "error -105"},
        {"\\Mx", "M", "error -108"},
        {"a\\", "a", "error -104"},
        {"(?#x\\)y)z", "z", "0-1"},
        {"(?#x", "x", "error -118"},
    });
    // A NUL inside the subject.
    const std::string nul("a\0g", 3);
    // \x followed by a character that is no hex digit is a NUL, so this pattern is a NUL and then
    // "g", found at 1-3.
    EXPECT_EQ(describe(search("\\xg", nul)), "1-3");
    EXPECT_EQ(describe(search("\\0", nul)), "1-2");
    // \M- sets the high bit: "a" is 0x61 and becomes 0xE1, which is a whole character in a
    // single-byte encoding.
    EXPECT_EQ(describe(search("\\M-a", "\xe1", 0, &CodecIso8859_1)), "0-1");
    // Under Extended, white space and comments vanish.
    EXPECT_EQ(describe(search("a b # c\nd", "xabd", Extended)), "1-4");
}

TEST(EngineSyntax, LiteralSyntaxReadsEveryByte)
{
    // All six pattern characters stand for themselves, giving 1-7. In the regular syntax the open
    // parenthesis would be an error.
    EXPECT_EQ(describe(search("a.b\\d(", "xa.b\\d(", 0, nullptr, &literalSyntax)), "1-7");
    EXPECT_EQ(describe(search("a.b", "axb", 0, nullptr, &literalSyntax)), "none");
    // Options still apply to literal patterns.
    EXPECT_EQ(describe(search("ab", "xAB", IgnoreCase, nullptr, &literalSyntax)), "1-3");
}

TEST(EngineSyntax, Repeats)
{
    // A question mark after {3} makes the whole repeat optional, not lazy: "aab" gives 0-0 and
    // "aaab" gives 0-3. After a range such as {2,3} it does mean lazy, so "aaaa" gives 0-2.
    // Likewise a plus after {1,1} repeats again, while a++ and a?+ are possessive and give nothing
    // back, which is why a?+a fails on "a". A brace that begins no valid range is literal text.
    // Stacked counts multiply: b{2}{3} needs six.
    runTable({
        {"a{,3}", "aaaa", "0-3"},
        {"a{3}?", "aab", "0-0"},
        {"a{3}?", "aaab", "0-3"},
        {"a{2,1}", "a", "error -202"},
        {"a{x", "a{x", "0-3"},
        {"a{", "a{", "0-2"},
        {"a{100001}", "a", "error -201"},
        {"*a", "a", "error -113"},
        {"(*a)", "a", "error -113"},
        {"^*", "a", "0-0"},
        {"abc+", "abcc", "0-4"},
        {"(?:abc)+", "abcabc", "0-6"},
        {"a{1}", "aa", "0-1"},
        {"a{1,1}+", "aaa", "0-3"},
        {"a**", "aaa", "0-3"},
        {"ab**", "abab", "0-2"},
        {"ab{2}{3}", "abbbbbb", "0-7"},
        {"ab{2}{3}", "abbabb", "none"},
        {"ab*+", "abbb", "0-4"},
        {"a+?", "aaa", "0-1"},
        {"a*?b", "aab", "0-3"},
        {"a??b", "ab", "0-2"},
        {"a{2,}?", "aaaa", "0-2"},
        {"a{2,3}?", "aaaa", "0-2"},
        {"a?+a", "a", "none"},
        {"a*+a", "aaa", "none"},
        {"a++", "aaa", "0-3"},
        {"(?:ab){2}", "abab", "0-4"},
        {"(?:abcdefghijklmnopqrstuvwxyz){2,5}", std::string(26 * 6, 'x').c_str(), "none"},
        {"(?:a|b){1000}", std::string(1000, 'a').c_str(), "0-1000"},
        {"(?:a*)*", "aaa", "0-3"},
        {"(?:a|)*b", "aab", "0-3"},
        {"(a?)*?b", "ab", "0-2"},
    });
    // Nested repeats as the reduction table says.
    EXPECT_EQ(describe(matchAt("(?:a+)??", "aaa", 0)), "0-0");
    // The lazy outer repeat wins over the greedy inner one, so nothing is taken.
    EXPECT_EQ(describe(matchAt("(?:a*)*?", "aaa", 0)), "0-0");
    EXPECT_EQ(describe(matchAt("(?:a+)?", "aaa", 0)), "0-3");
    EXPECT_EQ(describe(matchAt("(?:a?)*", "aaa", 0)), "0-3");
    // The inner star can take all three letters in one round, and the rounds still required must
    // be allowed to match empty.
    EXPECT_EQ(describe(matchAt("(?:a*){2,5}x", "aaax", 0)), "0-4");
    std::string alphabet;
    for (char c = 'a'; c <= 'z'; ++c)
        alphabet += c;
    // Three copies of 26 letters make 78 bytes, which lies between the two and five rounds
    // allowed.
    EXPECT_EQ(describe(search("(?:abcdefghijklmnopqrstuvwxyz){2,5}", alphabet + alphabet + alphabet)), "0-78");
}

TEST(EngineSyntax, GroupsAndNames)
{
    // A name given to two groups refers back to either, so both "abb" and "aba" match. The
    // condition (?(1)...) is accepted without a group 1 and takes its second branch. An option set
    // in mid-pattern covers the alternatives after it: x(?i)a|b reads as x followed by a or b, so
    // a lone "b" fails. (?m) lets the dot match a newline, and (?s) is an error in this syntax.
    // The atomic group keeps "a" and does not go back for "ab".
    runTable({
        {"(a)(b)?c", "ac", "0-2"},
        {")", "a", "error -116"},
        {"(a", "a", "error -117"},
        {"(?i", "a", "error -118"},
        {"(?s)a", "a", "error -119"},
        {"(?P<x>a)", "a", "error -119"},
        {"(?<n>a)(?<n>b)\\k<n>", "abb", "0-3"},
        {"(?<n>a)(?<n>b)\\k<n>", "aba", "0-3"},
        {"\\k<m>", "a", "error -217"},
        {"(?<>a)", "a", "error -214"},
        {"(?<1a>a)", "a", "error -215"},
        {"(?<a!>a)", "a", "error -216"},
        {"(a)\\1", "aa", "0-2"},
        {"(a)\\2", "aa", "error -208"},
        {"\\8", "8", "error -208"},
        {"(?(1)a|b)", "b", "0-1"},
        {"(?(x)a)", "a", "error -124"},
        {"(?(-1)a)", "a", "error -124"},
        {"(a)?(?(1)b|c)", "c", "0-1"},
        {"(a)?(?(1)b|c)", "ab", "0-2"},
        {"(?(1)a|b|c)", "a", "error -124"},
        {"(?<x>a)(?(<x>)b|c)", "ab", "0-2"},
        {"(?(<y>)b)", "b", "error -217"},
        {"(?i)a(?-i)b", "Ab", "0-2"},
        {"x(?i)a|b", "b", "none"},
        {"x(?i)a|b", "xB", "0-2"},
        {"(?i)a(?-i)b", "AB", "none"},
        {"(?i:a)b", "Ab", "0-2"},
        {"(?m).", "\n", "0-1"},
        {"(?x) a b ", "ab", "0-2"},
        {"(?>a|ab)c", "abc", "none"},
    });
    // With named groups plain groups do not capture, unless forced.
    EXPECT_EQ(search("(a)(?<n>b)", "ab").groups.size(), 1u);
    // Forced capture keeps the plain group beside the named one, hence two groups.
    EXPECT_EQ(search("(a)(?<n>b)", "ab", ForcePlainCapture).groups.size(), 2u);
    // Once names are in use, a reference by number is an error unless plain capture is forced.
    EXPECT_EQ(describe(search("(a)(?<n>b)\\1", "aba")), "error -209");
    EXPECT_EQ(search("(a)(b)", "ab", NoPlainCapture).groups.size(), 0u);
    // The two options contradict each other, so even a trivial pattern is refused.
    EXPECT_EQ(compileCode("a", NoPlainCapture | ForcePlainCapture), -403);
    // "\10" is a back reference only once ten groups exist.
    EXPECT_EQ(describe(search("(a)\\10", "a\x08")), "0-2");
    // The ten groups take "abcdefghij", and the reference matches the second "j" as the eleventh
    // byte.
    EXPECT_EQ(describe(search("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)\\10", "abcdefghijj")), "0-11");
}

TEST(EngineSyntax, Anchors)
{
    // ^ and $ work at inner line ends by default, so ^b is found after the newline. \z accepts
    // just the very end, while \Z also accepts the place before a final newline. \K moves the
    // reported start, which turns 1-3 into 2-3.
    runTable({
        {"^b", "a\nb", "2-3"},
        {"a$", "a\nb", "0-1"},
        {"\\Ab", "ab", "none"},
        {"b\\z", "ab\n", "none"},
        {"b\\Z", "ab\n", "1-2"},
        {"\\bb", "a b", "2-3"},
        {"\\Bb", "ab", "1-2"},
        {"$", "ab", "2-2"},
        {"^", "a\n", "0-0"},
        {"a\\Kb", "xab", "2-3"},
        {"(?=a)", "ba", "1-1"},
    });
    // "^" after a final newline succeeds at the end; a NotBeginOfLine call refuses position 0.
    EXPECT_EQ(describe(matchAt("^", "a\n", 2)), "2-2");
    // The flag belongs to the call, not to the compiled pattern, so it goes in the fifth argument
    // and the compile options stay 0.
    EXPECT_EQ(describe(matchAt("^", "a", 0, 0, NotBeginOfLine)), "none");
    EXPECT_EQ(describe(matchAt("$", "a", 1, 0, NotEndOfLine)), "none");
    // The match length counts from the start position, group 0 from \K.
    const Found keep = matchAt("a\\Kb", "xxxab", 3);
    // Two bytes from position 3 end at 5, the end of group 0, although the group itself starts at
    // 4.
    EXPECT_EQ(keep.length, 2);
    EXPECT_EQ(describe(keep), "4-5");
    // An empty match has length 0, which must stay distinct from the -1 of no match.
    EXPECT_EQ(matchAt("x*", "abc", 0).length, 0);
}

// With AsciiWordBoundary, word boundaries tell ASCII words alone while the
// classes stay Unicode, as grammars read them: "a" before "é" ends a word.
TEST(EngineSyntax, AsciiWordBoundariesBesideUnicodeClasses)
{
    // "é" is two bytes, so the "b" behind it stands at 2. The literal is split before that "b"
    // because C++ would otherwise read it as another digit of the hex escape. With the option,
    // \w\b matches "é" at 0-2: the letter still counts for \w but not for the boundary.
    runTable({
        {"a\\b", "a\xC3\xA9", "none"},
        {"a\\b", "a\xC3\xA9", "0-1", AsciiWordBoundary},
        {"\\B\xC3\xA9", "a\xC3\xA9", "1-3"},
        {"\\B\xC3\xA9", "a\xC3\xA9", "none", AsciiWordBoundary},
        {"\\w+", "a\xC3\xA9" "b", "0-4", AsciiWordBoundary},
        {"\\w\\b", "\xC3\xA9" "b", "2-3"},
        {"\\w\\b", "\xC3\xA9" "b", "0-2", AsciiWordBoundary},
    });
}

TEST(EngineSyntax, CrLfLineEnds)
{
    // With the option, CR LF is one line end: $ matches before the CR but not between the two, and
    // the dot does not take the CR. \Z skips the pair as a whole; without the option it skips the
    // LF alone, and the CR after "a" stands in the way.
    runTable({
        {"a$", "a\r\n", "0-1", CrLfNewline},
        {"\\r$", "\r\n", "none", CrLfNewline},
        {"a.", "a\r\n", "none", CrLfNewline},
        {"^b", "a\r\nb", "3-4", CrLfNewline},
        {"a\\Z", "a\r\n", "0-1", CrLfNewline},
        {"a\\Z", "a\r\n", "none"},
    });
    // Position 1 lies inside the pair, so no line begins there.
    EXPECT_EQ(describe(matchAt("^", "\r\n", 1, CrLfNewline)), "none");
    // A lone CR is an ordinary character in ASCII, a line end of its own in UTF-8.
    EXPECT_EQ(describe(search("a.", "a\rb", CrLfNewline, &CodecUsAscii)), "0-2");
    EXPECT_EQ(describe(search("a.", "a\rb", CrLfNewline)), "none");
}

TEST(EngineSyntax, LookAround)
{
    // Alternatives in a look-behind may differ in length, as a|bc does. In "bcxdx" the first x
    // follows "bc" and is refused, so the negative form finds the one at 4. Unbounded repeats,
    // back references and atomic groups inside a look-behind give -122. A capture is allowed in
    // the positive form and refused in the negative one.
    runTable({
        {"(?<=a|bc)x", "bcx", "2-3"},
        {"(?<=a|bc)x", "ax", "1-2"},
        {"(?<!a|bc)x", "bcxdx", "4-5"},
        {"(?<=a+)x", "ax", "error -122"},
        {"(?<=(a))x", "ax", "1-2"},
        {"(?<!(a))x", "ax", "error -122"},
        {"(?<=\\1)x", "ax", "error -122"},
        {"(?<=a(?>b))x", "abx", "error -122"},
        {"a(?=b)", "acab", "2-3"},
        {"a(?!b)", "abac", "2-3"},
        {"(?=(a))a", "a", "0-1"},
        {"(?<=^|,)x", "a,x", "2-3"},
        {"(?<=\\b)x", " x", "1-2"},
    });
}

TEST(EngineSyntax, Calls)
{
    // A call that can reach itself without consuming anything is refused with -221, even when
    // another alternative would end it. {0} defines a group without matching it in place, so the
    // calls alone match "1-2". A call by a doubled name is an error, unlike a back reference by
    // one. In "x(a(b)(c)d(e" the parenthesis at 1 is not closed, so the first balanced group is at
    // 3-6.
    runTable({
        {"(?<p>a|\\(\\g<p>\\))", "((a))", "0-5"},
        {"(?<a>\\g<a>)", "a", "error -221"},
        {"(?<a>a|\\g<a>)", "a", "error -221"},
        {"(?<a>a\\g<a>?)", "aaa", "0-3"},
        {"\\g<x>", "a", "error -217"},
        {"(a)\\g<1>", "aa", "0-2"},
        {"(a)\\g<2>", "a", "error -218"},
        {"(a)\\g<-1>", "aa", "0-2"},
        {"\\g<0>", "a", "error -221"},
        {"(?<n>a)(?<n>b)\\g<n>", "a", "error -220"},
        {"(?<d>[0-9]){0}\\g<d>-\\g<d>", "x1-2", "1-4"},
        // Back-tracking into returned calls and out of open ones.
        {"(?<a>a\\g<a>?)ab", "aaab", "0-4"},
        {"(?<p>\\((?:[^()]|\\g<p>)*\\))", "x(a(b)(c)d(e", "3-6"},
    });
    // The group keeps the start of its own call once inner calls are undone.
    const Found shorter = search("(?<a>a\\g<a>?)ab", "aaab");
    // ASSERT ends the test here if the size is wrong, so the next line does not index an empty
    // vector.
    ASSERT_EQ(shorter.groups.size(), 1u);
    // The recursion first takes all three letters "a", then gives one back for the "ab" that
    // follows, leaving the group 0-2.
    EXPECT_EQ(shorter.groups[0], std::make_pair(int64_t(0), int64_t(2)));
}

TEST(EngineClasses, Brackets)
{
    // A bracket right after the opening one is literal if another closes the class. A dash is
    // literal at either edge and after a finished range, so [a-c-e] does not contain "d". [!--x]
    // is the range from "!" to "-" plus "x". && intersects: of "aeb" just "b" is a letter and no
    // vowel. [[:a]] is no POSIX bracket but a nested class of ":" and "a". Inside a class \b is
    // the backspace.
    runTable({
        {"[]a]+", "x]a", "1-3"},
        {"[]", "a", "error -102"},
        {"[a", "a", "error -103"},
        {"[a-]+", "x-a", "1-3"},
        {"[-a]+", "x-a", "1-3"},
        {"[a-c-e]+", "xabc-e", "1-6"},
        {"[a-c-e]", "d", "none"},
        {"[\\d-z]", "1", "error -111"},
        {"[\\d-]+", "x1-", "1-3"},
        {"[a-\\d]", "a", "error -110"},
        {"[z-a]", "a", "error -203"},
        {"[[:alpha:]]+", "1ab2", "1-3"},
        {"[[:foo:]]", "a", "error -121"},
        {"[[:a]]+", "x:a", "1-3"},
        {"[a-z&&[^aeiou]]+", "aeb", "2-3"},
        {"[abc[x-z]]+", "-azy", "1-4"},
        {"[!--x]+", "!-x", "0-3"},
        {"[^a]", "a", "none"},
        {"[\\w&&\\d]+", "a12", "1-3"},
        {"[\\x{100}-\\x{1FF}]", "\xc4\x80", "0-2"},
        {"[a\\x{100}]+", "a\xc4\x80", "0-3"},
        {"[é]", "é", "0-2"},
        {"[^é]", "é", "none"},
        {"\\p{Greek", "a", "error -223"},
        {"\\p{Gr(eek}", "a", "error -223"},
        {"[\\p{Greek}]", "\xce\xb1", "0-2"},
        {"[[:^alpha:]]", "a1", "1-2"},
        {"[[:word:]]+", "a_1-", "0-3"},
        {"[\\b]", "\b", "0-1"},
        {"[\\x41-\\x43]+", "ABC", "0-3"},
    });
    // "[é]" becomes the plain string "é".
    EXPECT_EQ(compiled("[é]").program, "Chars2x1 MatchFound");
    // Characters of several bytes alone need a range set; adding the one-byte "a" in the next
    // check turns it into a mixed set.
    EXPECT_EQ(compiled("[\\x{100}-\\x{1FF}]").program, "RangeSet MatchFound");
    EXPECT_EQ(compiled("[a\\x{100}]").program, "MixedSet MatchFound");
}

TEST(EngineClasses, CaseFolding)
{
    // One character may fold to several and back, so lengths differ between pattern and subject:
    // "ß" matches "ss", and its back reference on "ßss" gives 0-4. The bytes E2 84 AA are the
    // Kelvin sign, which folds to "k"; C4 B1 is the dotless i, which does not fold to "i". In the
    // digits row the first line has one digit too many, so the match starts after the newline, at
    // 9.
    runTable({
        {"ß", "ss", "0-2", IgnoreCase},
        {"ß", "SS", "0-2", IgnoreCase},
        {"ß", "\xe1\xba\x9e", "0-3", IgnoreCase},
        {"ss", "ß", "0-2", IgnoreCase},
        {"[ß]", "ss", "0-2", IgnoreCase},
        {"k", "\xe2\x84\xaa", "0-3", IgnoreCase},
        {"K", "\xe2\x84\xaa", "0-3", IgnoreCase},
        {"i", "\xc4\xb1", "none", IgnoreCase},
        {"[^a]", "A", "none", IgnoreCase},
        {"[a-c]+", "xABC", "1-4", IgnoreCase},
        {"σ", "Σς", "0-2", IgnoreCase},
        {"(a)\\1", "aA", "0-2", IgnoreCase},
        {"(?<n>ß)\\k<n>", "ßss", "0-4", IgnoreCase},
        {"straße", "STRASSE", "0-7", IgnoreCase},
        {"\\x{130}", "i\xcc\x87", "0-3", IgnoreCase},
        // Digits and signs have no other case, and a letter that is written
        // as two characters folds only where the whole of them stands.
        {"^9876543$", "99876543\n9876543", "9-16", IgnoreCase},
        {"-12.5", "x-12.5", "1-6", IgnoreCase},
        {"\xca\xbcn", "\xc5\x89", "0-2", IgnoreCase},
        {"\xca\xbc", "\xc5\x89", "none", IgnoreCase},
    });
    // A string with no other case is compared as the bytes it is (and
    // looked for by its skip table); one that has is folded.
    EXPECT_EQ(compiled("9876543", IgnoreCase).program, compiled("9876543").program);
    EXPECT_EQ(compiled("9876543", IgnoreCase).optimizeKind, compiled("9876543").optimizeKind);
    // A single letter with another case makes the whole string folded, digits included.
    EXPECT_EQ(compiled("98a", IgnoreCase).program, "FoldedBytesN 3 MatchFound");
    // Position 0 means that the program starts with a folding opcode.
    EXPECT_EQ(compiled("\xca\xbcn", IgnoreCase).program.find("Folded"), 0u);
    // Case folding of the encodings that fold only some letters.
    EXPECT_EQ(describe(search("\xa3\xc1", "\xa3\xe1", IgnoreCase, &CodecEucJp)), "0-2");
    // The same bytes as in the check before, with the opposite result: EUC-KR does not fold this
    // two-byte letter, though it does fold ASCII, as the next check shows.
    EXPECT_EQ(describe(search("\xa3\xc1", "\xa3\xe1", IgnoreCase, &CodecEucKr)), "none");
    EXPECT_EQ(describe(search("a", "A", IgnoreCase, &CodecEucKr)), "0-1");
}

TEST(EngineClasses, Properties)
{
    // Property names are compared without regard to case, spaces, underscores and hyphens. "Grek"
    // is the short name of the same script. The letter found is two bytes long, hence 1-3.
    for (const char* name : {"Greek", "greek", "GREEK", "Gre ek", "gr_e-ek", "Grek"}) {
        const std::string pattern = std::string("\\p{") + name + "}";
        EXPECT_EQ(describe(search(pattern, "a\xce\xb1")), "1-3") << pattern;
    }
    // An age the tables do not list is an unknown name and thus an error, not a property without
    // members. \P{L} and \p{^L} are two spellings of one negation.
    runTable({
        {"\\p{Age=6.1}", "a", "0-1"},
        {"\\p{Age=6.2}", "a", "error -223"},
        {"\\p{\xc3\x84}", "a", "error -223"},
        {"\\P{L}", "a1", "1-2"},
        {"\\p{^L}", "a1", "1-2"},
        {"\\p{InBasicLatin}+", "ab\xc3\xa9", "0-2"},
        {"\\p{Han}", "a\xe4\xb8\xad", "1-4"},
    });
    EXPECT_EQ(describe(search("\\p{Alpha}+", "1ab", 0, &CodecUsAscii)), "1-3");
    // ASCII has no such property, so the pattern fails to compile instead of finding nothing.
    EXPECT_EQ(describe(search("\\p{Greek}", "a", 0, &CodecUsAscii)), "error -223");
    // Shift_JIS and CP932 know their own properties.
    EXPECT_EQ(describe(search("\\x{82A0}", "a\x82\xa0", 0, &CodecShiftJis)), "1-3");
    // The two bytes 82 A0 form one character, the same one that the check above writes as a single
    // number.
    EXPECT_EQ(describe(search("\\p{Hiragana}", "a\x82\xa0", 0, &CodecShiftJis)), "1-3");
    EXPECT_EQ(describe(search("\\p{Han}", "a\xed\x40", 0, &CodecCp932)), "1-3");
    // The same two bytes count as Han in CP932 but not in Shift_JIS, which shows that the two
    // codecs do not share this answer.
    EXPECT_EQ(describe(search("\\p{Han}", "a\xed\x40", 0, &CodecShiftJis)), "none");
}

TEST(EngineClasses, WordTypesAndAsciiOnly)
{
    // In the first subject "é" takes bytes 1 and 2, so limiting \w to ASCII moves the start from 1
    // to 3. The option can be set in the pattern with (?a) and undone with (?u), but (?-a) is an
    // error. \h is a hex digit. The bytes D9 A3 are an Arabic digit, and the literal is split so
    // that the "1" does not join the escape.
    runTable({
        {"\\w+", "-é1_-", "1-5"},
        {"\\w+", "-é1_-", "3-5", AsciiOnly},
        {"\\d+", "\xd9\xa3" "1", "0-3"},
        {"\\d", "\xd9\xa3", "none", AsciiOnly},
        {"\\bé", " é", "1-3"},
        {"\\h+", "xAf9g", "1-4"},
        {"\\s+", "a \t\n", "1-4"},
        {"(?a)\\w+", "é_a", "2-4"},
        {"(?u)\\w+", "é_a", "0-4", AsciiOnly},
        {"(?-a)\\w", "a", "error -119"},
    });
}

TEST(EngineOptions, WholeWordAndSearchOptions)
{
    // WholeWord goes by segments, so "ab" directly after a Chinese character is still a whole
    // word. FindLongest prefers "ab" although "a" is listed first. FindNotEmpty refuses the empty
    // match at 0 and searches on, finding "a" at 1-2. SingleLine stops ^ from matching after an
    // inner newline, while $ still matches before a final one.
    runTable({
        {"ab", "x ab y", "2-4", WholeWord},
        {"ab", "xaby", "none", WholeWord},
        {"ab", "\xe4\xb8\xad" "ab", "3-5", WholeWord},
        {"a|ab", "ab", "0-2", FindLongest},
        {"x*", "ab", "none", FindNotEmpty},
        {"a|", "ba", "1-2", FindNotEmpty},
        {"a.b", "a\nb", "0-3", DotMatchesNewline},
        {"^b", "a\nb", "none", SingleLine},
        {"a$", "a\n", "0-1", SingleLine},
    });
    // The option leaves the string itself alone and wraps it in two segment checks.
    EXPECT_EQ(compiled("ab", WholeWord).program, "SegmentBegin Bytes2 SegmentEnd MatchFound");
}

TEST(EngineCompile, ProgramShapes)
{
    struct Shape {
        const char* pattern;
        unsigned options;
        const char* program;
    };
    // Jump distances count bytes from the end of the jump instruction. For a{2,4}, the first
    // PushAlt skips Bytes1 (2), PushAlt (5) and Bytes1 (2), which makes 9. For (?:ab)*1, the loop
    // body is Bytes2 (3), PopAlt (1) and Jump (5), again 9, and the way back adds the 5 of PushAlt
    // itself, hence -14. PopAlt and CharRun appear where what follows cannot begin another round,
    // so nothing needs to be given back.
    const Shape shapes[] = {
        {"", 0, "MatchFound"},
        {"a{3}", 0, "Bytes3 MatchFound"},
        {"a{2,4}", 0, "Bytes2 PushAlt 9 Bytes1 PushAlt 2 Bytes1 MatchFound"},
        {"a.*b", 0, "Bytes1 AnyCharStarPeek Bytes1 MatchFound"},
        {"a.*b", DotMatchesNewline, "Bytes1 AnyCharOrNewlineStarPeek Bytes1 MatchFound"},
        {".*x", 0, "LineBeginOrSearchStart AnyCharStarPeek Bytes1 MatchFound"},
        {"(.*)x", 0, "GroupStart 1 AnyCharStarPeek GroupEnd 1 Bytes1 MatchFound"},
        {".*x", DotMatchesNewline, "AnyCharOrNewlineStarPeek Bytes1 MatchFound"},
        {"[a-z]*1", 0, "CharRun Bytes1 MatchFound"},
        {"\\w+@", 0, "WordChar CharRun Bytes1 MatchFound"},
        {"(?:ab)*1", 0, "PushAlt 9 Bytes2 PopAlt Jump -14 Bytes1 MatchFound"},
        {"abc", IgnoreCase, "FoldedBytesN 3 MatchFound"},
        {"a{2,}", 0, "Bytes2 PushAlt 7 Bytes1 Jump -12 MatchFound"},
    };
    for (const Shape& s : shapes)
        EXPECT_EQ(compiled(s.pattern, s.options).program, s.program) << s.pattern;
    // "[a-z]*b" keeps its back-tracking loop: b is in the class.
    EXPECT_EQ(compiled("[a-z]*b").program.find("PopAlt"), std::string::npos);
    // A run that gives nothing back would swallow the final "b" and miss the match.
    EXPECT_EQ(compiled("[a-z]*b").program.find("CharRun"), std::string::npos);
    // Long bodies become counted repeats, each with its own id.
    const Compiled counted = compiled("(?:abcdefghijklmnopqrstuvwxyz){2,5}x(?:abcdefghijklmnopqrstuvwxyz){2,5}");
    // The number printed is the 16-bit id after the opcode; ids count up from 0 in pattern order.
    EXPECT_NE(counted.program.find("RepeatStart 0"), std::string::npos);
    EXPECT_NE(counted.program.find("RepeatStart 1"), std::string::npos);
    // A 60-byte string repeated at least twice: one copy unrolled, the rest a loop.
    const std::string s60(60, 'q');
    // Jump 5 steps over the five bytes of PushAlt, so the second copy is matched at least once.
    // PushAlt 70 skips BytesN (65) and Jump (5), and Jump -75 returns to PushAlt.
    EXPECT_EQ(compiled("(?:" + s60 + "){2,}").program, "BytesN 60 Jump 5 PushAlt 70 BytesN 60 Jump -75 MatchFound");
}

TEST(EngineCompile, OptimisationInformation)
{
    // The whole pattern is one fixed string at the match start, so both distances are 0 and the
    // shortest match is 3 bytes.
    Compiled c = compiled("abc");
    EXPECT_EQ(c.optimizeKind, 2);
    EXPECT_EQ(c.dmin, 0u);
    EXPECT_EQ(c.dmax, 0u);
    EXPECT_EQ(c.threshold, 3);
    EXPECT_EQ(compiled("ab").optimizeKind, 2);
    EXPECT_EQ(compiled("x|y").optimizeKind, 5);
    // mapCount is filled in for a map search alone, so this also confirms the kind: two byte
    // values, "x" and "y", can start a match.
    EXPECT_EQ(compiled("x|y").mapCount, 2);
    EXPECT_EQ(compiled("(?i)abc").optimizeKind, 6);
    EXPECT_EQ(compiled("(?i)abc", 0, &CodecUsAscii).optimizeKind, 6);
    // Two candidates fold to the string, at 2 and at 5, and the first must win.
    EXPECT_EQ(describe(search("(?i)abc", "xxaBcABC", 0, &CodecUsAscii)), "2-5");
    EXPECT_EQ(describe(search("(?i)xyz", "abcdefghXYZ", 0, &CodecUsAscii)), "8-11");
    // Latin-1 folds the sharp s to two letters: no skip table where that
    // meets the string.
    EXPECT_EQ(compiled("(?i)abc", 0, &CodecIso8859_1).optimizeKind, 6);
    // Unlike "abc", this string contains an "s", so a sharp s in the subject could match part of
    // it.
    EXPECT_EQ(compiled("(?i)abs", 0, &CodecIso8859_1).optimizeKind, 4);
    // The mask picks out one bit, so other anchor bits may change without failing the check. Which
    // bit is set for a leading .* depends on whether the dot matches a newline.
    EXPECT_EQ(compiled(".*foo").anchor & 0x4000, 0x4000);
    EXPECT_EQ(compiled(".*foo", DotMatchesNewline).anchor & 0x8000, 0x8000);
    EXPECT_EQ(compiled("\\Aab").anchor & 1, 1);
    c = compiled("\\d\\dfoo");
    EXPECT_EQ(c.exact, "foo");
    // The two digits before "foo" take at least one byte each, so the string is no nearer than 2
    // to the match start.
    EXPECT_EQ(c.dmin, 2u);
    // How far a match may read past its start (UTF-8 anchors peek two characters).
    EXPECT_EQ(compiled("error|warning", 0, &CodecUsAscii).maxReach, 9);
    // The figures for ASCII are the longest text read plus two: 4 + 2 here, with the look-ahead
    // counted, then 1 + 2 for a\b and 6 + 2 for three rounds of "ab".
    EXPECT_EQ(compiled("a(?=bcd)", 0, &CodecUsAscii).maxReach, 6);
    EXPECT_EQ(compiled("a\\b", 0, &CodecUsAscii).maxReach, 3);
    // An unbounded repeat has no furthest byte, which is reported as -1.
    EXPECT_EQ(compiled("a.*b").maxReach, -1);
    EXPECT_EQ(compiled("(?:ab){2,3}", 0, &CodecUsAscii).maxReach, 8);
    // Strings are cut at 24 bytes on a character boundary.
    c = compiled(std::string(23, 'a') + "éé");
    // The first "é" would fill bytes 24 and 25, so it is dropped whole and 23 remain.
    EXPECT_EQ(c.exact.size(), 23u);
    // A look-ahead's string is a key once something follows it, cut to what
    // that can cover.
    c = compiled("(?=needle)\\w+");
    EXPECT_EQ(c.exact, "needle");
    EXPECT_EQ(c.optimizeKind, 2);
    // The part after the look-ahead covers three characters, so three of the six letters are kept.
    EXPECT_EQ(compiled("(?=abcdef)[a-z]{3}", 0, &CodecUsAscii).exact, "abc");
    EXPECT_EQ(compiled("\\w+(?=needle)").exact, "");
}

TEST(EngineErrors, EveryCodeHasAMessage)
{
    struct Err {
        const char* pattern;
        int code;
        const char* message;
    };
    // Several messages quote the offending piece of the pattern, so these rows check the text
    // filled in as well as the code.
    const Err errors[] = {
        {"a{2,1}", -202, "upper is smaller than lower in repeat range"},
        {"(?<a!>x)", -216, "invalid char in group name <a!>"},
        {"\\k<nope>", -217, "undefined name <nope> reference"},
        {"\\p{Nope}", -223, "invalid character property name {Nope}"},
        {"[[:foo:]]", -121, "invalid POSIX bracket type"},
        {"a{100001}", -201, "too big number for repeat range"},
    };
    for (const Err& e : errors) {
        std::string message;
        EXPECT_EQ(compileCode(e.pattern, 0, nullptr, nullptr, &message), e.code) << e.pattern;
        EXPECT_EQ(message, e.message) << e.pattern;
    }
    // A code added without its text would reach the user as "undefined error code".
    const RegexError codes[] = {
        ErrorMismatch, ErrorNoSupportInConfig, ErrorMemory, ErrorTypeBug, ErrorParserBug, ErrorStackBug,
        ErrorUndefinedBytecode, ErrorUnexpectedBytecode, ErrorMatchStackLimitOver, ErrorNestingTooDeep,
        ErrorMatchStepLimitOver, ErrorDefaultEncodingIsNotSet, ErrorSpecifiedEncodingCantConvertToWideChar,
        ErrorInvalidArgument, ErrorEndPatternAtLeftBrace, ErrorEndPatternAtLeftBracket, ErrorEmptyCharClass,
        ErrorPrematureEndOfCharClass, ErrorEndPatternAtEscape, ErrorEndPatternAtMeta, ErrorEndPatternAtControl,
        ErrorMetaCodeSyntax, ErrorControlCodeSyntax, ErrorCharClassValueAtEndOfRange,
        ErrorCharClassValueAtStartOfRange, ErrorUnmatchedRangeSpecifierInCharClass,
        ErrorTargetOfRepeatOperatorNotSpecified, ErrorTargetOfRepeatOperatorInvalid, ErrorNestedRepeatOperator,
        ErrorUnmatchedCloseParenthesis, ErrorEndPatternWithUnmatchedParenthesis, ErrorEndPatternInGroup,
        ErrorUndefinedGroupOption, ErrorInvalidPosixBracketType, ErrorInvalidLookBehindPattern,
        ErrorInvalidRepeatRangePattern, ErrorInvalidConditionPattern, ErrorTooBigNumber,
        ErrorTooBigNumberForRepeatRange, ErrorUpperSmallerThanLowerInRepeatRange, ErrorEmptyRangeInCharClass,
        ErrorMismatchCodeLengthInClassRange, ErrorTooManyMultiByteRanges, ErrorTooShortMultiByteString,
        ErrorTooBigBackrefNumber, ErrorInvalidBackref, ErrorNumberedBackrefOrCallNotAllowed,
        ErrorTooShortDigits, ErrorTooLongWideCharValue, ErrorEmptyGroupName, ErrorInvalidGroupName,
        ErrorInvalidCharInGroupName, ErrorUndefinedNameReference, ErrorUndefinedGroupReference,
        ErrorMultiplexDefinedName, ErrorMultiplexDefinitionNameCall, ErrorNeverEndingRecursion,
        ErrorGroupNumberOverForCaptureHistory, ErrorInvalidCharPropertyName, ErrorTooManyCaptureGroups,
        ErrorTooManyRepeats, ErrorInvalidCodePointValue, ErrorTooBigWideCharValue,
        ErrorNotSupportedEncodingCombination, ErrorInvalidCombinationOfOptions, ErrorOverThreadPassLimitCount
    };
    // The list above is kept by hand: a new code is checked here once it has been added there.
    for (const RegexError code : codes)
        EXPECT_STRNE(errorMessageFormat(code), "undefined error code") << code;
}

TEST(EngineSearch, ForwardBackwardAndAnchors)
{
    EXPECT_EQ(describe(search("$", "ab")), "2-2");
    // \A means the start of the subject, not the position where the search begins.
    EXPECT_EQ(describe(search("\\Aa", "aa", 0, nullptr, nullptr, 1)), "none");
    EXPECT_EQ(describe(search(".*y", "ab\ncy")), "3-5");
    EXPECT_EQ(describe(search("a", "")), "none");
    // A character cut off by the end is no character.
    EXPECT_EQ(describe(search("a\\w", "a\xc3")), "none");
    // The lone lead byte is not a non-word character either, so the negated class must fail as
    // well.
    EXPECT_EQ(describe(search("a\\W", "a\xc3")), "none");
    EXPECT_EQ(describe(search("a\xc3\xa9", "A\xc3", IgnoreCase)), "none");
    // Malformed UTF-8 before a folded candidate must not stall the scan.
    EXPECT_EQ(describe(search("x?bcd", "\xc3\x80\x80\x80\x80zBCD", IgnoreCase)), "6-9");
    // Here no candidate follows the malformed bytes, and the scan has to reach the end and stop.
    EXPECT_EQ(describe(search("x?bcd", "\xe0\x80\x80\x80zz", IgnoreCase)), "none");
    EXPECT_EQ(describe(search("", "")), "0-0");
    // The start position itself is tried first: from 1 that is "b", so the match is at 0, while
    // from 2 in the next check it is found at once.
    EXPECT_EQ(describe(searchBackward("a", "aba", 0, nullptr, 1)), "0-1");
    EXPECT_EQ(describe(searchBackward("a", "aba", 0, nullptr, 2)), "2-3");
    EXPECT_EQ(describe(searchBackward("b", "aba", 0, nullptr, 0)), "none");
    // Every forward match, found again backwards, in reverse order.
    const std::string subject = "one two  three\nfour five";
    for (const char* pattern : {"\\w+", "o", "e\\b", "^\\w", "\\s+", "[a-z]{3}", "(?i)F\\w+", ""}) {
        // Forward matches do not overlap, so for \w+ the word "one" counts once, at 0; backwards
        // it is found at 2, 1 and 0.
        const auto forward = searchAll(pattern, subject);
        std::vector<int64_t> starts;
        // The loop has to end when from drops to -1 after a match at 0, because searchBackward
        // takes a negative from as the subject's end and would begin again.
        for (int64_t from = static_cast<int64_t>(subject.size()); from >= 0;) {
            const Found f = searchBackward(pattern, subject, 0, nullptr, from);
            if (f.start < 0)
                break;
            starts.push_back(f.start);
            // Stepping one below the found start makes from fall in every round, even after an
            // empty match.
            from = f.start - 1;
        }
        std::vector<int64_t> expected;
        for (auto it = forward.rbegin(); it != forward.rend(); ++it)
            expected.push_back(it->start);
        // A backward search finds every start; the forward ones are a subset
        // where matches would overlap.
        for (int64_t s : expected)
            EXPECT_NE(std::find(starts.begin(), starts.end(), s), starts.end()) << pattern << " start " << s;
    }
}

} // namespace

} // namespace test_EngineTests
