// The search skips start positions with what the optimiser learned (exact
// strings with skip tables, byte maps, anchors, distances) and reads the
// subject in place where the reader lends its runs. None of that may change
// a result: every search here is compared with trying the matcher at each
// character head in turn through a reader that lends nothing.

#include "text/regex/ByteReader.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexMatcher.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/RegexSearch.h"
#include "text/regex/RequiredString.h"
#include "text/regex/StepBudget.h"
#include "text/regex/SubjectSource.h"

#include "RunSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_SearchOptimisationTests {

namespace {

// Reads a plain buffer through the callback alone, so that nothing is read in place.
char opaqueByte(uint32_t low, uint32_t high, void* data)
{
    return memoryByteReader(low, high, data);
}

struct Subject {
    MemorySubject memory;
    ByteReader opaque;
};

std::vector<int64_t> heads(const std::string& text, const CodecDescriptor* codec)
{
    std::vector<int64_t> out;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    for (int64_t x = 0; x < static_cast<int64_t>(text.size());) {
        out.push_back(x);
        const int n = codec->charLength(p + x);
        x += n > 0 ? n : 1;
    }
    out.push_back(static_cast<int64_t>(text.size()));
    return out;
}

// The first start from `from` towards `to` (inclusive) where the matcher
// matches, trying every head: what the search must find without skipping.
int64_t slowSearch(const ByteReader* reader, RegexEngine::re_pattern_buffer* reg, int64_t end, const std::vector<int64_t>& starts,
                   int64_t from, int64_t to)
{
    MatchRegion* region = MatchRegion::create();
    int64_t found = -1;
    if (to >= from) {
        for (int64_t s : starts) {
            if (s >= from && s <= to && matchRegexAt(reader, reg, end, from, s, region, 0) >= 0) {
                found = s;
                break;
            }
        }
    } else {
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
            if (*it <= from && *it >= to && matchRegexAt(reader, reg, end, from, *it, region, 0) >= 0) {
                found = *it;
                break;
            }
        }
    }
    MatchRegion::free(region);
    return found;
}

struct Case {
    const char* pattern;
    const char* text;
};

// Patterns that pick each search kind, with texts that put matches at the
// text's start and end, across run edges, in overlapping candidates, and
// behind folds that change length.
const Case cases[] = {
    {"abc", "xxabxabcabc"},
    {"abc", "ababababc"},
    {"aab", "aaaaab aab"},
    {"ab", "ba ab xxab"},
    {"b", "aaaaaaaaab"},
    {"needle", "haystack needle haystackneedle"},
    {"abcab", "abcabcabcab"},
    {"(?i)abc", "xxAbCxaBcABC"},
    {"(?i)needle", "NEEDLE neeDle neEdLe"},
    {"(?i)ab", "xAbxaBab"},
    {"[xyz]1", "a1 x2 y1 z1"},
    {"x|y", "aaaxaaay"},
    {"[^a-z ]+", "abc DEF ghi 123 jkl?"},
    {"[(){};=]+", "f(x) { return y; } z = 1;"},
    {"[[:punct:]]+", "a, b; c... d!"},
    {"[A-Z][a-z]+", "the Quick brown Fox"},
    {"\"[^\"]*\"", "say \"hi\" and \"bye\" and \"open"},
    {"(?i)sherlock|moriarty", "Mr. SHERLOCK met MoRiArTy"},
    {"(?i)holmes|watson", "dr watson and HOLMES"},
    {"\\bthe\\b", "the other then the"},
    {"\\b\\w+ing\\b", "king singing ring-thing"},
    {"(\\w)\\1", "abbcdd"},
    {"\\b(\\w+) \\1\\b", "the the cat cat dog"},
    {"(?<=@)\\w+", "mail a@b and c@dd"},
    {"\\w+(?=@)", "mail a@b and cc@dd"},
    // Strings and maps that a look-ahead requires.
    {"(?=abc)\\w+", "ab abc xabcd abc"},
    {"(?=abcdef)[a-z]{2}", "abcde abcdef xabcdefabcdef"},
    {"(?=ab|ac)a", "ad ab aac"},
    {"(?=a+b)a", "aaab ac ab"},
    {"(?i)(?=needle)\\w{3}", "NeEdLe needl nEEDLE"},
    {"(?=\u00e9t\u00e9)\\w+", "et\u00e9 \u00e9t\u00e9s \u00c9t\u00e9"},
    {"(?=[xy])\\w|z", "ax zy bz"},
    {"a(?=bc)|b(?=cd)", "abd bcd abc"},
    {"(?=(\\w)\\1)\\w+", "ab aab abba"},
    {"^ab", "ab\nab\ncab"},
    {"^\\w+$", "ab cd\nef\n gh\nij"},
    {"^[A-Z]", "aB\nCd\r\nEf"},
    // Every line end UTF-8 knows, far enough apart to be scanned in blocks,
    // and lead bytes that begin none.
    {"^ab", "xab xab xab xab xab\u2028ab\u0085ab\rab\vab\fab\u2029cab\xe2\x80ab\xc2ab"},
    {"^\\w+", "x\xe2\x80ab\xc2\nab \xe2\x80\xa8xy \xe2\x80\xa8\u00e9\u0085\u0085z  \r\n\r\nw"},
    {"^[a-z]+:", "   key: v\u2028name: w\r\nx: \u00e9: \n\u0085y: \u00e2\u0080\u00a8q:"},
    {"ab$", "ab\nxab\nabc"},
    // Strings that a line end must follow, at fixed and varying distances,
    // with line ends of every kind and strings that run on past "$".
    {"abc$", "abcd abc\nxabc\r\nabcabc"},
    {"(?m)abc$", "abc\nabcx"},
    {"\\w\\wab$", "xxab xxabx\nyyab"},
    {"x+abc$", "xabc xxabcx xxabc"},
    {"(abc)$\\n?", "abcabc\nabc"},
    {"abc$|abd", "abcx abd abc"},
    {"abc$|abc\\b", "abc abcd abc"},
    {"(?:abc$){1,2}", "abc abc\nabc"},
    {"abc$\\s*def", "abc def abc\ndef"},
    {"\u00e9t\u00e9$", "\u00e9t\u00e9 \u00e9t\u00e9\u2028\u00e9t\u00e9\u0085x\u00e9t\u00e9"},
    {"(?=abc$)\\w+", "abcd abc\nabc"},
    // Sets of bytes a character further on must lead with, at fixed and
    // varying distances, across multi-byte characters and folds.
    {"\\w\\w[#@]", "a# ab@ \u00e9\u00e8# abc#@ x@"},
    {"..[#@]", "#@# \u00e9\u65e5@ a\nb# \xff\xfe@"},
    {"a.{1,3}[xyz]", "ax abx a\u00e9\u00e9z abbbby aaaay"},
    {"[0-9]{2}[-/][0-9]", "1-2 12-3 123/45 \u00e912/3"},
    {"\\d\\d(?i)ss", "12SS 3\u00df 45\u00df 67sS 8\u1e9e"},
    {"\\w(?=[%&])", "a% & b& %c"},
    {"(?:ab|cd)[!?]", "ab! cd? ab cd ad!"},
    {"\\s\\w\\w;", "x ab; cd; \u00e9f; g"},
    {"\\Aab", "abab"},
    {"ab\\z", "ababab"},
    {"ab\\Z", "abab\n"},
    {".*y", "ab\ncy"},
    {"a.c", "abc a\nc axc"},
    {"x{2,3}y", "xy xxy xxxxy"},
    {"a[bc]{1,4}d", "abd acccd abbbbbd"},
    {"(?i)stra\u00dfe", "STRASSE Strasse stra\u00dfe STRA\u1e9eE"},
    {"(?i)ss", "\u00df \u1e9e ss SS"},
    {"(?i)\u00df", "ss \u00df SS \u1e9e"},
    {"(?i)i\u0307", "\u0130 i\u0307 I\u0307"},
    {"(?i)\u03c3\u03bf\u03c6\u03bf\u03c2", "\u03a3\u039f\u03a6\u039f\u03a3 \u03c3\u03bf\u03c6\u03bf\u03c3"},
    {"(?i)\u03c2", "\u03a3 \u03c3 \u03c2"},
    {"(?i)\u00e9t\u00e9|ete", "\u00c9T\u00c9 ETE"},
    {"\u00e9t\u00e9", "\u00e9t \u00e9t\u00e9"},
    {"[\u00e0-\u00ff]+", "abc \u00e9\u00e8 xyz \u00ff"},
    {"[^\\x00-\\x7f]+", "abc \u00e9\u00e8 xyz \u65e5\u672c"},
    {"[^\\x00-\\x7f]+", "\x80 ab \xff"},
    {"[^a-z]+", "ab\xffz\xfe"},
    {"\\w+@\\w+\\.com", "a@b.com x@y.org \u00e9@\u00e8.com"},
    {"\\W+", "ab, \u00e9 cd\u00a0 !"},
    {"\\b\\w+", "\x80x \xff ab \u00e9t\u00e9"},
    {"\\b\\w+ing\\b", "\u00e9ing going\u00e9 ing"},
    {"[a-z]*1", "ab1 1 xy2 \u00e91"},
    {"\\W+x", "a, x\u00e9 .\u00a0x"},
    {"(?a)\\w+\\.", "ab. \u00e9\u00e8. c\u00e9."},
    {"[^ ]+ ", "ab cd\u00e9 \xff "},
    // A character the end cuts short: the end is still a start.
    {"$", "ab\xf1"},
    {"\z", "a\xe2\x82"},
    // Folded strings scanned with skips over every way of writing them, and
    // the strings whose folds change length, scanned character by character.
    {"(?i)error", "ERROR eRRoR err\u00e9rror errors"},
    {"(?i)the", "THE tHe t\u0125e th\u1e96"},
    {"(?i)xh\u0331y", "x\u1e96y XH\u0331Y xh\u0331y xH\u0331"},
    {"(?i)xh\u0331y", "abcdx\u1e96y"},
    {"(?i)abss", "xxab\xdf"},
    {"(?i)kelvin", "\u212aELVIN kelvin K\u212a"},
    {"(?i)off", "o\ufb00 OFF o\ufb00ice oF"},
    {"(?i)wiki", "WIK\u0130 wiki wik"},
    {"(?i)eeeeeeeeeeeeeeeeeeeeeeeffx", "eeeeeeeeeeeeeeeeeeeeeee\ufb00x EEEEEEEEEEEEEEEEEEEEEEEFFX"},
    // A string every match needs further on than the one the search scans
    // for: the search ends where it occurs no more.
    {"(?:a+)+b", "aab ab aaa aab aa"},
    {"[a-z]+x!", "ax! bx! x!aa aaax!a aaa"},
    {"[a-z]+@[0-9]", "a@1 b@x aa@9 aaa@"},
    {"(?:foo|bar)baz", "foobaz barbaz fooba baz"},
    {"(?:x|y)z\\d", "xz1 yz2 zz3 xz"},
    {"a(?:bc)?d", "ad abcd abd ad"},
    {"(a)\\1b", "aab aa aab a"},
    {"a(?=\\w*q)\\w", "abq aq ab a"},
    {"(?:ab){2,}c", "ababc abc ababab"},
    {"\\d+(?i:kg)m", "12kgm 3KGm 4kg"},
    // Folded, the string may also stand where a character beyond ASCII
    // folds into it.
    {"(?i)(?:a+)+b", "aaB ab aaa AAb aa"},
    {"(?i)\\w+ss", "a\u00df xss ASS b\u1e9e cs"},
    {"(?i)[a-z]+k!", "ak! b\u212a! c bK!"},
    {"[a-z]+(?i:st)", "a\ufb06 bst cST d\ufb05"},
    // In UTF-8, only the characters that fold into ASCII may hold it; the
    // others are passed over, also where a run ends inside them.
    {"(?i)(?:a+)+k", "aa \u00e9 a\u212a \u00e9\u00e9 aaK \u4e2d"},
    {"(?i)x+ss!", "xx\u1e9e! x\u00e9 xss! x\u00df!"},
    {"(?i)[a-z]+\u00e9?i", "a\u0130 b\u00e9I c\u00e9"},
};

const CodecDescriptor* const codecs[] = {&CodecUtf8, &CodecIso8859_1};

// The scan that tells whether PCRE2 may read a window takes its bytes in
// rounds while they are ASCII, then goes on byte by byte: what it finds must
// not depend on where a CR or a byte beyond ASCII stands against the rounds.
TEST(SearchOptimisation, TheWindowScanFindsCrAndBytesBeyondAsciiWhereverTheyStand)
{
    const struct {
        int at;           // where the bytes go into 200 ASCII letters
        const char* bytes;
        bool cr;
        bool validUtf8;
        bool ascii;
    } rows[] = {
        {-1, "", false, true, true},
        {0, "\r", true, true, true},
        {63, "\r", true, true, true},
        {64, "\r", true, true, true},
        {199, "\r", true, true, true},
        {5, "\xC3\xA9", false, true, false},
        {64, "\xC3\xA9", false, true, false},
        {130, "\xC3\xA9\r", true, true, false},
        {100, "\xE2\x82\xAC", false, true, false},
        // A continuation byte where a character should begin, after ASCII or at
        // the start (a character the window cut); a surrogate; a cut character.
        {64, "\x80", false, false, false},
        {70, "\x80", false, false, false},
        {0, "\x80\x80", false, true, false},
        {128, "\xED\xA0\x80", false, false, false},
        {190, "\xF0\x9F\x98", false, false, false},
    };
    for (const auto& row : rows) {
        std::string text(200, 'x');
        if (row.at >= 0)
            text.replace(static_cast<size_t>(row.at), std::strlen(row.bytes), row.bytes);
        for (const bool crBefore : {false, true}) {
            std::string subject = text;
            if (crBefore)
                subject[1] = '\r';
            MatchWindow w;
            w.buffer = subject.data();
            w.length = static_cast<int64_t>(subject.size());
            scanWindow(w, w.length);
            SCOPED_TRACE(std::to_string(row.at) + (crBefore ? " with a CR at 1" : ""));
            EXPECT_EQ(w.scanFoundCr, row.cr || crBefore);
            EXPECT_EQ(w.scanValidUtf8, row.validUtf8);
            EXPECT_EQ(w.scanAscii, row.ascii);
        }
    }
}

// The lexer asks of one window line after line, each subject from its line's
// start to its end: a CR or a byte beyond ASCII counts for the lines that
// hold it, not for every line of the window before it.
TEST(SearchOptimisation, TheWindowScanTellsOfEachSubjectByItsOwnBytes)
{
    const struct {
        const char* bytes; // put at 150 of 300 ASCII letters
        bool cr;
        bool validUtf8;
        bool ascii;
    } rows[] = {
        {"\r", true, true, true},
        {"\xC3\xA9", false, true, false},
        {"\xED\xA0\x80", false, false, false},
    };
    for (const auto& row : rows) {
        std::string text(300, 'x');
        text.replace(150, std::strlen(row.bytes), row.bytes);
        MatchWindow w;
        w.buffer = text.data();
        w.length = static_cast<int64_t>(text.size());
        SCOPED_TRACE(row.bytes);
        // Lines [0, 100), [100, 200), [200, 300), each cut at its start as setReadStart cuts it.
        for (int line = 0; line < 3; ++line) {
            w.buffer = text.data() + line * 100;
            w.start = line * 100;
            w.length = static_cast<int64_t>(text.size()) - line * 100;
            scanWindow(w, 100);
            const bool holds = line == 1;
            EXPECT_EQ(w.scanFoundCr, holds && row.cr) << line;
            EXPECT_EQ(w.scanValidUtf8, !holds || row.validUtf8) << line;
            EXPECT_EQ(w.scanAscii, !holds || row.ascii) << line;
        }
        // A subject of the whole window holds it too.
        w.buffer = text.data();
        w.start = 0;
        w.length = static_cast<int64_t>(text.size());
        scanWindow(w, w.length);
        EXPECT_EQ(w.scanFoundCr, row.cr);
        EXPECT_EQ(w.scanValidUtf8, row.validUtf8);
        EXPECT_EQ(w.scanAscii, row.ascii);
    }
}

TEST(SearchOptimisation, ForwardAndBackwardSearchesFindWhatTryingEveryStartFinds)
{
    int64_t found = 0; // guards the table against patterns that never match
    for (const CodecDescriptor* codec : codecs) {
        for (const Case& c : cases) {
            std::string error;
            auto regex = compileRegex(std::string(c.pattern), 0, codec, &regexSyntax, &error);
            // The single-byte code page reads the UTF-8 patterns as bytes; only
            // UTF-8 must compile them all.
            if (!regex) {
                EXPECT_NE(codec, &CodecUtf8) << c.pattern << ": " << error;
                continue;
            }
            const std::string text = c.text;
            const int64_t end = static_cast<int64_t>(text.size());
            const std::vector<int64_t> starts = heads(text, codec);

            MemorySubject memory{text.data(), end};
            const ByteReader opaque{opaqueByte, &memory};
            MatchContext inMemory;
            installMemorySubject(inMemory, &memory);
            RunSource chopped(text, 3);
            MatchContext inRuns;
            installSubjectSource(inRuns, &chopped);
            const ByteReader* readers[] = {&inMemory, &inRuns, &opaque};

            MatchRegion* region = MatchRegion::create();
            for (int64_t from : starts) {
                SCOPED_TRACE(std::string(codec->name) + " /" + c.pattern + "/ on \"" + text + "\" from "
                             + std::to_string(from));
                const int64_t forward = slowSearch(&opaque, regex.get(), end, starts, from, end);
                const int64_t backward = slowSearch(&opaque, regex.get(), end, starts, from, 0);
                found += forward >= 0 ? 1 : 0;
                for (const ByteReader* reader : readers) {
                    EXPECT_EQ(regexSearch(reader, regex.get(), end, from, end, region), forward);
                    EXPECT_EQ(regexSearch(reader, regex.get(), end, from, 0, region), backward);
                }
                // Ranges that end inside the text: the search may pass over
                // positions, never past the range's last start.
                for (int64_t to : starts) {
                    if (to == from || to == end || to == 0)
                        continue;
                    const int64_t within = slowSearch(&opaque, regex.get(), end, starts, from, to);
                    EXPECT_EQ(regexSearch(&inRuns, regex.get(), end, from, to, region), within) << "to " << to;
                }
            }
            MatchRegion::free(region);
        }
    }
    EXPECT_GT(found, 500);
}

// A forward search whose texts lack, past a point, a string that every
// match holds ends there: the starts after it are not tried, each of which
// would read on to the end of the text (the square of the text in all).
TEST(SearchOptimisation, AForwardSearchEndsWhereAStringItsMatchesNeedOccursNoMore)
{
    struct Case {
        const char* pattern;
        const char* head; // before a long run of "a"
        const char* tail = ""; // after it
    } cases[] = {{"(?:a+)+b", ""},
                 {"[a-z]+x!", "x!"},
                 {"[a-z]+@[0-9]", "a@"},
                 {"(?i)(?:a+)+b", ""},
                 {"(?i)[a-z]+X!", "x!"},
                 // Text beyond ASCII that folds into no ASCII letter.
                 {"(?i)(?:a+)+b", "", "\nStra\u00dfe \u00e9t\u00e9 \u4e2d\u6587"}};
    for (const Case& c : cases) {
        std::string error;
        auto regex = compileRegex(std::string(c.pattern), 0, &CodecUtf8, &regexSyntax, &error);
        ASSERT_TRUE(regex) << error;
        const std::string text = c.head + std::string(20000, 'a') + c.tail;
        const int64_t end = static_cast<int64_t>(text.size());
        MemorySubject memory{text.data(), end};
        MatchContext context;
        installMemorySubject(context, &memory);
        StepBudget budget = StepBudget::forPositions(end + 1);
        context.budget = &budget;
        EXPECT_EQ(searchRegex(context, regex, end, 0, end, nullptr), -1) << c.pattern;
        EXPECT_LT(budget.spent, 1000u) << c.pattern;
    }
}

// Where a folded required string may lie in UTF-8: at ASCII that folds into
// it, or at a character whose folding holds one of its characters; other
// text is passed over, and so is a byte that begins no character. A character
// cut short by the end of the bytes may still be one.
TEST(SearchOptimisation, AFoldedRequiredStringMayLieOnlyWhereCharactersFoldIntoAscii)
{
    struct Case {
        const char* text;
        const char* string; // folded
        int64_t utf8;       // FoldedUtf8
        int64_t bytes;      // FoldedBytes
    } cases[] = {
        {"xxABx", "ab", 2, 2},
        {"\u00e9\u4e2d ab", "ab", 6, 0},
        {"\u00e9\u00e9 \u212a", "k", 5, 0},     // Kelvin sign
        {"\u00e9 \u017f", "s", 3, 0},             // long s
        {"\u00e9 stra\u00dfe", "strasse", 3, 0},  // sharp s, inside the string
        {"\u00e9 \u1e9e", "ss", 3, 0},            // capital sharp s
        {"\u00e9 \ufb01", "fi", 3, 0},            // ligature
        {"\u00e9 \u0130", "i", 3, 0},             // dotted capital I
        {"\u00e9\u00ff\u4e2d\u0416", "a", -1, 0},
        {"\u00e9 \u00df\u212a", "b", -1, 0},         // folding into ASCII, none of the string's
        {"\x80\xbf a", "a", 3, 0},                // bytes that begin no character
        {"\xc3 a", "a", 0, 0},                     // malformed: may be anything
        {"ab \xe2\x84", "k", 3, 3},               // cut short
        {"aBc", "abd", -1, -1},
    };
    for (const Case& c : cases) {
        const auto* text = reinterpret_cast<const uint8_t*>(c.text);
        const auto length = static_cast<int64_t>(std::strlen(c.text));
        const auto* string = reinterpret_cast<const uint8_t*>(c.string);
        const auto n = static_cast<int64_t>(std::strlen(c.string));
        EXPECT_EQ(RequiredString::find(text, length, string, n, RequiredString::FoldedUtf8), c.utf8) << c.text;
        EXPECT_EQ(RequiredString::find(text, length, string, n, RequiredString::FoldedBytes), c.bytes) << c.text;
    }
}

// The exact search looks for the string's rarest byte first: wherever that
// byte stands, before the string could begin there or past where it could
// end, the answer is the first offset a naive search gives.
TEST(SearchOptimisation, AnExactRequiredStringLiesWhereANaiveSearchFindsIt)
{
    // Counted lines: every byte a digit, the string's first and last bytes
    // at every offset of a sixteen-byte block, and at the text's very end.
    std::string counted;
    for (int n = 9876500; n <= 9876543; ++n)
        counted += std::to_string(n) + '\n';
    const std::string texts[] = {"", "x", " 0x", "x 0x", "a 0x1 0x2", "#define A 0x1", "xx 0", "  0  0x", "0x 0x",
                                 std::string(40, ' ') + " 0x" + std::string(40, 'x'), "aaab", "aab aaab",
                                 "#define #defin #define X", "x1x0x", std::string(100, 'q') + "quiet quietly quietly!",
                                 counted, counted.substr(0, counted.size() - 1), counted.substr(3)};
    const std::string strings[] = {" 0x", "x", "0x", "x0x", "#define ", "aab", "quietly!", "q", std::string(17, 'q') + "uiet",
                                   "9876543", "9876543\n", "3\n9876504", "987652", "\n", "98765439", "0\n9876531\n987653"};
    for (const std::string& text : texts) {
        for (const std::string& string : strings) {
            const size_t naive = text.find(string);
            const int64_t expected = naive == std::string::npos ? -1 : static_cast<int64_t>(naive);
            EXPECT_EQ(RequiredString::find(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int64_t>(text.size()),
                                           reinterpret_cast<const uint8_t*>(string.data()),
                                           static_cast<int64_t>(string.size()), RequiredString::Exact),
                      expected)
                << "'" << string << "' in '" << text << "'";
        }
    }
}

// A folded string gets the skip scan wherever every way of writing text
// that folds into it takes as many bytes as the folded text, character by
// character where a window may not start at any byte; elsewhere the plain
// folded scan stays. Each kind must find what trying every start finds, in
// encodings other than UTF-8 too.
TEST(SearchOptimisation, FoldedStringsSkipOnlyWhereEveryWayOfWritingThemKeepsItsLength)
{
    const struct {
        const CodecDescriptor* codec;
        const char* pattern;
        int kind;
    } kinds[] = {
        {&CodecUtf8, "(?i)error", OptimizeFoldedSunday},
        {&CodecUtf8, "(?i)\u03c3\u03bf\u03c6\u03bf\u03c2", OptimizeFoldedSunday},
        {&CodecUtf8, "(?i)xh\u0331y", OptimizeFoldedSunday},
        {&CodecUtf8, "(?i)ab", OptimizeFoldedSunday},
        {&CodecUtf8, "(?i)kelvin", OptimizeExactFolded},
        {&CodecUtf8, "(?i)glass", OptimizeExactFolded},
        {&CodecUtf8, "(?i)off", OptimizeExactFolded},
        {&CodecUtf8, "(?i)wiki", OptimizeExactFolded},
        {&CodecUtf8, "(?i)eeeeeeeeeeeeeeeeeeeeeeeffx", OptimizeExactFolded},
        {&CodecUtf16LE, "(?i)error", OptimizeFoldedSundayByChars},
        {&CodecShiftJis, "(?i)error", OptimizeFoldedSundayByChars},
        {&CodecIso8859_1, "(?i)ab", OptimizeFoldedSunday},
        {&CodecIso8859_1, "(?i)a", OptimizeExactFolded},
        {&CodecIso8859_1, "(?i)glass", OptimizeExactFolded},
        {&CodecIso8859_1, "(?i)gas", OptimizeExactFolded},
    };
    for (const auto& row : kinds) {
        std::string pattern = row.pattern;
        if (row.codec == &CodecUtf16LE) {
            std::string wide;
            for (char c : pattern)
                wide += std::string{c, '\0'};
            pattern = wide;
        }
        std::string error;
        auto regex = compileRegex(pattern, 0, row.codec, &regexSyntax, &error);
        ASSERT_TRUE(regex) << row.pattern << ": " << error;
        EXPECT_EQ(regex->optimizeKind, row.kind) << row.codec->name << " " << row.pattern;
    }

    // Shift_JIS: double-byte characters whose trail bytes are letters, so a
    // byte-wise window would find the string inside them.
    const std::string sjis = "\x82" "error \x83" "ERROR erro\x82r ERRor\x82" "E";
    // UTF-16LE: "Error ERROR" with a Kelvin sign and an e with acute between.
    const std::string utf16("E\0r\0r\0o\0r\0 \0" "*\x21" "\xe9\0" "E\0R\0R\0O\0R\0r\0", 28);
    const struct {
        const CodecDescriptor* codec;
        std::string pattern;
        std::string text;
    } texts[] = {
        {&CodecShiftJis, "(?i)error", sjis},
        {&CodecShiftJis, "(?i)rro", sjis},
        {&CodecUtf16LE, std::string("(\0?\0i\0)\0e\0r\0r\0o\0r\0", 18), utf16},
    };
    for (const auto& row : texts) {
        std::string error;
        auto regex = compileRegex(row.pattern, 0, row.codec, &regexSyntax, &error);
        ASSERT_TRUE(regex) << error;
        const int64_t end = static_cast<int64_t>(row.text.size());
        const std::vector<int64_t> starts = heads(row.text, row.codec);
        MemorySubject memory{row.text.data(), end};
        const ByteReader opaque{opaqueByte, &memory};
        MatchContext inMemory;
        installMemorySubject(inMemory, &memory);
        MatchRegion* region = MatchRegion::create();
        int64_t found = 0;
        for (int64_t from : starts) {
            SCOPED_TRACE(std::string(row.codec->name) + " from " + std::to_string(from));
            const int64_t forward = slowSearch(&opaque, regex.get(), end, starts, from, end);
            found += forward >= 0 ? 1 : 0;
            EXPECT_EQ(regexSearch(&inMemory, regex.get(), end, from, end, region), forward);
            EXPECT_EQ(regexSearch(&inMemory, regex.get(), end, from, 0, region),
                      slowSearch(&opaque, regex.get(), end, starts, from, 0));
        }
        EXPECT_GT(found, 2);
        MatchRegion::free(region);
    }
}

// The line end that must follow an exact string is learned only where the
// anchor comes right after the string: the comparison above shows no result
// changes, this shows the search has the anchor to use.
TEST(SearchOptimisation, LineEndAnchorIsTrackedWithTheStringItFollows)
{
    const struct {
        const char* pattern;
        bool anchored;
    } table[] = {
        {"abc$", true},          {"(abc)$", true},        {"\\w{2}abc$", true},  {"abc$\\n?x", true},
        {"(?=abc$)\\w+", true}, {"abc$|abc$", true},     {"abcd", false},        {"abc\\b$", true},
        {"abc$|abd", false},     {"abc\\w*$", false},     {"abc(?:$|x)", false},  {"(?i)abc$", false},
        {"(?:abc){2,3}$", false}, {"(?:abc){2}$", true},
    };
    for (const auto& row : table) {
        std::string error;
        auto regex = compileRegex(std::string(row.pattern), 0, &CodecUtf8, &regexSyntax, &error);
        ASSERT_TRUE(regex) << row.pattern << ": " << error;
        EXPECT_EQ((regex->subAnchor & AnchorLineEnd) != 0, row.anchored) << row.pattern;
    }
}

// A set of bytes further on is the search key where it says more than the
// first bytes or a string anywhere; the comparisons above show the results
// stay, this shows which key each pattern gets.
TEST(SearchOptimisation, ByteSetsFurtherOnAreChosenByTheirScore)
{
    const struct {
        const char* pattern;
        int kind;
        uint32_t dmin;
        uint32_t dmax;
    } table[] = {
        {"\\w\\w[#@]", OptimizeMap, 2, 2},
        {"[a-z]{3}[#@]", OptimizeMap, 3, 3},
        {"..[#@]", OptimizeMap, 2, 2},
        {"[xyz]1", OptimizeExact, 1, 1},
        {"x|y", OptimizeMap, 0, 0},
        {"\"[^\"]*\"", OptimizeExact, 0, 0},
        {"\\w+[#@]", OptimizeMap, 0, 0},
        {"\\w+ing", OptimizeExactSunday, 1, InfiniteDistance},
        {"[A-Z]\\w{1,3}on", OptimizeExactSunday, 2, 4},
        {"[A-Z]\\w*on", OptimizeExactSunday, 1, InfiniteDistance},
        {"[#@]\\w{1,200}on", OptimizeMap, 0, 0},
        {"\\w\\wabc", OptimizeExactSunday, 2, 2},
    };
    for (const auto& row : table) {
        std::string error;
        auto regex = compileRegex(std::string(row.pattern), 0, &CodecIso8859_1, &regexSyntax, &error);
        ASSERT_TRUE(regex) << row.pattern << ": " << error;
        EXPECT_EQ(regex->optimizeKind, row.kind) << row.pattern;
        EXPECT_EQ(regex->dmin, row.dmin) << row.pattern;
        EXPECT_EQ(regex->dmax, row.dmax) << row.pattern;
    }
}

// Long enough that the backward scan of a reader that lends nothing builds
// its skip table, with candidates that fail late and matches near both ends.
TEST(SearchOptimisation, LongTextsSearchedBothWaysFindWhatTryingEveryStartFinds)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += i % 7 == 3 ? "needle haystack\nneedlx " : "haystack neeedle nee\ndle ";
    text = "needle " + text + " needle";
    const char* patterns[] = {"needle", "needle\\b", "^needle", "hay\\w{2}ck", "e{3}dle", "a.{1,9}needle",
                              "\\bn\\w*x", "(?i)NEEDLE", "[xz]", "nee\\ndle"};
    const CodecDescriptor* const long_codecs[] = {&CodecUtf8, &CodecIso8859_1};
    const int64_t end = static_cast<int64_t>(text.size());
    MemorySubject memory{text.data(), end};
    const ByteReader opaque{opaqueByte, &memory};
    RunSource chopped(text, 64);
    MatchContext inRuns;
    installSubjectSource(inRuns, &chopped);
    const ByteReader* readers[] = {&inRuns, &opaque};
    int64_t found = 0;
    for (const CodecDescriptor* codec : long_codecs) {
        const std::vector<int64_t> starts = heads(text, codec);
        for (const char* pattern : patterns) {
            std::string error;
            auto regex = compileRegex(std::string(pattern), 0, codec, &regexSyntax, &error);
            ASSERT_TRUE(regex) << pattern << ": " << error;
            MatchRegion* region = MatchRegion::create();
            for (int64_t from = 0; from <= end; from += 13) {
                SCOPED_TRACE(std::string(codec->name) + " /" + pattern + "/ from " + std::to_string(from));
                const int64_t forward = slowSearch(&opaque, regex.get(), end, starts, from, end);
                const int64_t backward = slowSearch(&opaque, regex.get(), end, starts, from, 0);
                const int64_t within = slowSearch(&opaque, regex.get(), end, starts, from, from / 2);
                found += backward >= 0 ? 1 : 0;
                for (const ByteReader* reader : readers) {
                    EXPECT_EQ(regexSearch(reader, regex.get(), end, from, end, region), forward);
                    EXPECT_EQ(regexSearch(reader, regex.get(), end, from, 0, region), backward);
                    EXPECT_EQ(regexSearch(reader, regex.get(), end, from, from / 2, region), within);
                }
            }
            MatchRegion::free(region);
        }
    }
    EXPECT_GT(found, 500);
}

// The matches of a pattern from the text's start to its end, each as
// (start, end); an empty match moves the next search on by one character.
// The context and region are the caller's, kept from text to text as the
// program keeps its own: making a context (its JIT stack) for each of many
// short texts cost far more than the searches.
std::vector<std::pair<int64_t, int64_t>> allMatches(RegexEngine::re_pattern_buffer* reg, const std::string& text,
                                                    const CodecDescriptor* codec, MatchContext& context,
                                                    MatchRegion* region)
{
    const int64_t end = static_cast<int64_t>(text.size());
    MemorySubject memory{text.data(), end};
    installMemorySubject(context, &memory);
    std::vector<std::pair<int64_t, int64_t>> out;
    for (int64_t from = 0; from <= end;) {
        const int64_t at = regexSearch(&context, reg, end, from, end, region);
        if (at < 0)
            break;
        const int64_t stop = region->ends[0];
        out.emplace_back(at, stop);
        if (stop > at) {
            from = stop;
        } else {
            const int n = at < end ? codec->charLength(reinterpret_cast<const uint8_t*>(text.data()) + at) : 1;
            from = at + (n > 0 ? n : 1);
        }
    }
    return out;
}

// A greedy run of one test before "$", "\Z" or "\z" gives nothing back when
// its test cannot accept a line end. The same anchor inside a look-ahead
// keeps the run as it was: both must match alike on every short text over
// letters, spaces and line ends, in both line-end modes.
TEST(SearchOptimisation, RunsBeforeAnEndAnchorMatchAsWithTheAnchorInALookAhead)
{
    const char* const pairs[][2] = {
        {"\\w+$", "\\w+(?=$)"},           {"^\\w+$", "^\\w+(?=$)"},       
        {"[^\\n]+$", "[^\\n]+(?=$)"},     {"[^\\r\\n]+$", "[^\\r\\n]+(?=$)"}, {"[^ ]+$", "[^ ]+(?=$)"},
        {"\\W+$", "\\W+(?=$)"},           {"\\w*$", "\\w*(?=$)"},         {"\\w+\\Z", "\\w+(?=\\Z)"},
        {"[^\\s]+\\Z", "[^\\s]+(?=\\Z)"}, {"(?i)[A-Z]+\\z", "(?i)[A-Z]+(?=\\z)"}, {"a?\\w+$", "a?\\w+(?=$)"},
        {"(\\w+)$", "(\\w+)(?=$)"},
    };
    struct Alphabet {
        const CodecDescriptor* codec;
        std::vector<std::string> symbols;
    };
    const Alphabet alphabets[] = {
        {&CodecUtf8, {"a", " ", "\n", "\r", "\xc3\xa9", "\xc2\x85"}},
        {&CodecIso8859_1, {"a", " ", "\n", "\r", "\x85"}},
    };
    for (const Alphabet& alphabet : alphabets) {
        std::vector<std::string> texts{""};
        for (size_t from = 0, length = 0; length < 6; ++length) {
            const size_t to = texts.size();
            for (size_t i = from; i < to; ++i) {
                for (const std::string& symbol : alphabet.symbols)
                    texts.push_back(texts[i] + symbol);
            }
            from = to;
        }
        // What the window learns of a subject's bytes is kept by their
        // address: every text keeps its own place in the list while the
        // context lives, so nothing learned of one is taken for another.
        MatchContext context;
        const std::unique_ptr<MatchRegion, void (*)(MatchRegion*)> region(MatchRegion::create(), MatchRegion::free);
        const auto matches = [&](RegexEngine::re_pattern_buffer* reg, const std::string& text) {
            return allMatches(reg, text, alphabet.codec, context, region.get());
        };
        for (unsigned options : {0u, static_cast<unsigned>(CrLfNewline)}) {
            for (const auto& pair : pairs) {
                std::string error;
                auto fast = compileRegex(std::string(pair[0]), options, alphabet.codec, &regexSyntax, &error);
                auto plain = compileRegex(std::string(pair[1]), options, alphabet.codec, &regexSyntax, &error);
                ASSERT_TRUE(fast && plain) << pair[0] << ": " << error;
                int differences = 0;
                for (const std::string& text : texts) {
                    if (matches(fast.get(), text) != matches(plain.get(), text) && ++differences <= 3)
                        ADD_FAILURE() << alphabet.codec->name << " options " << options << " /" << pair[0]
                                      << "/ on \"" << text << "\"";
                }
            }
        }
    }
}

} // namespace

} // namespace test_SearchOptimisationTests
