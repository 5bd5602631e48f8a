#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/regex/ByteSet.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/StepBudget.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace test_DocumentRegexTests {

namespace {

// The starts of every match from the front, stepping past an empty match by
// one character.
std::vector<int64_t> matchStarts(Document& document, const DocumentRegex::Regex& regex)
{
    std::vector<int64_t> starts;
    const int64_t length = document.length();
    for (int64_t at = 0; at <= length;) {
        const int64_t s = document.searchPattern(length, at, length, regex);
        if (s < 0)
            break;
        starts.push_back(s);
        const int64_t e = DocumentRegex::matchEnd(document.matchContext());
        if (e <= s && s >= length)
            break;
        at = e > s ? e : document.movePositionOutsideChar(s + 1, 1, false);
    }
    return starts;
}

} // namespace

TEST(DocumentRegexSearch, PatternsThatMatchEmptyTryEveryPosition)
{
    struct Case {
        const char* pattern;
        const char* text;
        std::vector<int64_t> starts;
    };
    const Case cases[] = {
        {"x?", "axxb", {0, 1, 2, 3, 4}},
        {"x*", "ab xx", {0, 1, 2, 3, 5}},
        {"(?=b)", "abab", {1, 3}},
        {"\\b", "ab cd", {0, 2, 3, 5}},
        {"x?", "\xC3\xA9x\xC3\xA9", {0, 2, 3, 5}},
        {"y?", "", {0}},
    };
    for (const Case& c : cases) {
        Document document;
        document.insertString(0, c.text);
        for (bool ignoreCase : {false, true}) {
            std::string error;
            const DocumentRegex::Regex regex =
                DocumentRegex::compile(c.pattern, ignoreCase, document.codecDescriptor(), &error);
            ASSERT_TRUE(regex) << error;
            EXPECT_EQ(matchStarts(document, regex), c.starts) << c.pattern << " over '" << c.text << "' ignoring case "
                                                              << ignoreCase;
        }
    }
}

TEST(DocumentRegexSearch, WholeWordSkipsTheInsideOfLongerWords)
{
    // Word characters are letters, digits and the underscore; a letter of
    // another script beyond Latin-1 starts a new word segment.
    struct Case {
        const char* word;
        const char* text;
        std::vector<int64_t> starts;
    };
    const Case cases[] = {
        {"foo", "foobar barfoo foo_1 _foo foo1 2foo", {}},
        {"foo", "foo (foo) foo.foo\nfoo", {0, 5, 10, 14, 18}},
        {"foo", "\xC3\xA9" "foo foo\xC3\xA9 foo \xE4\xB8\xAD" "foo", {12, 19}},
        {"a b", "a b xa b a bx a b", {0, 14}},
        {"x-1", "ax-1 x-1 x-12", {5}},
    };
    for (const Case& c : cases) {
        Document document;
        document.insertString(0, c.text);
        std::string error;
        const DocumentRegex::Regex literal = DocumentRegex::compileLiteral(c.word, document.codecDescriptor(), &error);
        ASSERT_TRUE(literal) << error;
        EXPECT_EQ(matchStarts(document, literal), c.starts) << c.word << " in '" << c.text << "'";
        // The regular-expression form with the option, folding case.
        std::string escaped;
        for (const char ch : std::string(c.word))
            escaped += std::isalnum(static_cast<unsigned char>(ch)) ? std::string(1, ch) : std::string("\\") + ch;
        const DocumentRegex::Regex folded =
            DeluxeRegex::create(escaped, CrLfNewline | IgnoreCase | WholeWord, document.codecDescriptor(), &error);
        ASSERT_TRUE(folded) << error;
        EXPECT_EQ(matchStarts(document, folded), c.starts) << c.word << " in '" << c.text << "' ignoring case";
    }
}

// Where a string that every match needs lies no more, the whole search ends
// there, instead of trying each start left (one anchored match per "a", each
// reading on to the end of the line: the square of the line in all).
TEST(DocumentRegexSearch, ASearchEndsWhereAStringItsMatchesNeedOccursNoMore)
{
    Document document;
    // Text beyond ASCII after the run: characters that fold into no ASCII.
    document.insertString(0, "aab ab " + std::string(20000, 'a') + "\nStra\u00dfe \u00e9t\u00e9\n");
    const int64_t length = document.length();
    for (const char* pattern : {"(?:a+)+b", "a+b"}) {
        // Folding case, the text beyond ASCII leaves the window to the engine.
        for (bool ignoreCase : {false, true}) {
            std::string error;
            const DocumentRegex::Regex regex =
                DocumentRegex::compile(pattern, ignoreCase, document.codecDescriptor(), &error);
            ASSERT_TRUE(regex) << error;
            EXPECT_EQ(matchStarts(document, regex), (std::vector<int64_t>{0, 4})) << pattern;
            std::unique_ptr<MatchContext> context = document.createMatchContext(true, false);
            StepBudget budget = StepBudget::forPositions(length - 6);
            EXPECT_EQ(DocumentRegex::searchWithin(*context, regex, length, 6, length, budget), -1)
                << pattern << " ignoring case " << ignoreCase;
            EXPECT_LT(budget.spent, 1000u) << pattern << " ignoring case " << ignoreCase;
        }
    }
}

// PCRE2's own work is hidden from the budget within a call: a start that
// reads on past a short reach is paid for, so that starts which each read to
// the end of a long line (the square of it in all) end the whole search
// within the allowance of its positions, as they do on the engine.
TEST(DocumentRegexSearch, AWholeSearchThroughPcre2StaysWithinTheBudgetOfItsPositions)
{
    const uint64_t saved = matchStepLimit();
    setMatchStepLimit(100000);
    struct Case {
        int64_t positions;
        int64_t expected;
    } cases[] = {{200, -1}, {3000, -1}, {12000, DocumentRegex::kLimitExceeded}};
    for (const Case& c : cases) {
        Document document;
        document.insertString(0, std::string(static_cast<size_t>(c.positions), 'a') + "\n");
        const int64_t length = document.length();
        for (bool ignoreCase : {false, true}) {
            std::string error;
            const DocumentRegex::Regex regex =
                DocumentRegex::compile("[ab]+[cd]", ignoreCase, document.codecDescriptor(), &error);
            ASSERT_TRUE(regex && regex->pcre) << error;
            EXPECT_EQ(document.searchPattern(length, 0, length, regex), c.expected)
                << c.positions << " ignoring case " << ignoreCase;
        }
    }
    setMatchStepLimit(saved);
}

} // namespace test_DocumentRegexTests
