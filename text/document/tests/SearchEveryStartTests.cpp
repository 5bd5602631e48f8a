#include "testing/FileBackedText.h"
#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace test_SearchEveryStartTests {

// A forward search must find exactly what trying an anchored match at every
// character start finds, whichever way the text is laid out in storage and
// however the search hands the text to the engine.

namespace {

using Spans = std::vector<std::pair<int64_t, int64_t>>;

// Every match from the front as (start, end), stepping past an empty match
// by one character.
Spans searched(Document& document, const DocumentRegex::Regex& regex)
{
    Spans spans;
    const int64_t length = document.length();
    for (int64_t at = 0; at <= length;) {
        const int64_t s = document.searchPattern(length, at, length, regex);
        if (s < 0) {
            EXPECT_EQ(s, -1);
            break;
        }
        const int64_t e = DocumentRegex::matchEnd(document.matchContext());
        spans.emplace_back(s, e);
        if (e <= s && s >= length)
            break;
        at = e > s ? e : document.movePositionOutsideChar(s + 1, 1, false);
    }
    return spans;
}

// The same walk, trying the anchored match at each character start in turn.
Spans triedAtEveryStart(Document& document, const DocumentRegex::Regex& regex)
{
    Spans spans;
    const int64_t length = document.length();
    for (int64_t x = 0; x <= length;) {
        const int64_t matched = document.matchPatternAt(x, length, regex);
        if (matched < 0) {
            if (x >= length)
                break;
            x = document.movePositionOutsideChar(x + 1, 1, false);
            continue;
        }
        spans.emplace_back(x, x + matched);
        if (matched == 0 && x >= length)
            break;
        x = matched > 0 ? x + matched : document.movePositionOutsideChar(x + 1, 1, false);
    }
    return spans;
}

// The text written in pieces out of order, so that its storage holds it in
// several runs with borders inside words and lines.
void insertScattered(Document& document, const std::string& text)
{
    const int64_t n = static_cast<int64_t>(text.size());
    const int64_t piece = std::max<int64_t>(1, n / 7);
    std::vector<std::pair<int64_t, int64_t>> pieces;
    for (int64_t at = 0; at < n; at += piece)
        pieces.emplace_back(at, std::min(piece, n - at));
    // Back to front, so each piece goes in before the ones already there.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        document.insertString(0, text.substr(static_cast<size_t>(it->first), static_cast<size_t>(it->second)));
    // A byte rewritten here and there splits the runs further.
    for (int64_t at = 13; at < n; at += std::max<int64_t>(piece / 3, 1)) {
        document.deleteChars(at, 1);
        document.insertString(at, text.substr(static_cast<size_t>(at), 1));
    }
    ASSERT_EQ(document.textRange(0, document.length()), text);
}

// The text kept in a file and loaded the way the file loader does it, chunk
// by chunk: the storage then hands it out in many runs.
void loadFileBacked(Document& document, const QTemporaryDir& dir, const std::string& text, int chunk)
{
    const QByteArray bytes(text.data(), static_cast<int>(text.size()));
    ASSERT_TRUE(TestSupport::loadFileBacked(document, dir.filePath("text.txt"), bytes, chunk));
    ASSERT_EQ(document.textRange(0, document.length()), text);
}

// How many runs of contiguous bytes the storage hands out for the text.
int runCount(const Document& document)
{
    int runs = 0;
    for (int64_t at = 0; at < document.length(); ++runs) {
        int64_t runStart = 0;
        int64_t runEnd = 0;
        if (!document.rangePointer(at, &runStart, &runEnd) || runEnd <= at)
            return -1;
        at = runEnd;
    }
    return runs;
}

std::string repeated(const std::string& unit, size_t bytes)
{
    std::string out;
    while (out.size() < bytes)
        out += unit;
    return out;
}

} // namespace

TEST(DocumentSearchEveryStart, SearchFindsWhatEveryStartFinds)
{
    struct Case {
        const char* pattern;
        bool ignoreCase;
    };
    const Case patterns[] = {
        {"[a-z]+ing\\b", false},
        {"[a-z]+ing\\b", true},
        {"the", true},
        {"(?<!\\w)(?:the)(?!\\w)", true},
        {"(?<!\\w)(?:the)(?!\\w)", false},
        {"\\bth", false},
        {"^t", false},
        {"g$", false},
        {"x?", false},
        {"\\w+@\\w+\\.com", false},
        {"(?<=n)g", false},
        {"e.{0,3}r", false},
        {"\\r$", false},
        {"\\Aa|z\\z", false},
        {"\xC3\xA9+", true},
        {"[^a-z ]", false},
    };
    const std::string prose = "The king was reading; nothing string-thing\r\nTHE the_ theme other the.\n"
                              "bring\xC3\xA9 \xC3\x89t\xC3\xA9 singing\rmail.me@post.com a\n";
    const std::string texts[] = {
        "",
        "a",
        prose,
        repeated(prose, 60000),
        repeated("ing ring\n", 3000) + "z",
        // Bytes that are no UTF-8 keep PCRE2 off the windows that hold them.
        repeated(prose, 20000) + "\xFF" + repeated(prose, 20000),
    };
    for (const std::string& text : texts) {
        for (bool inFile : {false, true}) {
            Document document;
            QTemporaryDir dir;
            if (inFile)
                loadFileBacked(document, dir, text, 4096);
            else
                insertScattered(document, text);
            if (inFile && text.size() > 50000) {
                ASSERT_GT(runCount(document), 2) << "the text should lie in several runs";
            }
            for (const Case& c : patterns) {
                std::string error;
                const DocumentRegex::Regex regex =
                    DocumentRegex::compile(c.pattern, c.ignoreCase, document.codecDescriptor(), &error);
                ASSERT_TRUE(regex) << error;
                EXPECT_EQ(searched(document, regex), triedAtEveryStart(document, regex))
                    << c.pattern << " ignoring case " << c.ignoreCase << " over " << text.size() << " bytes, in a file "
                    << inFile << " pcre " << (regex->pcre != nullptr);
            }
        }
    }
}

TEST(DocumentSearchEveryStart, StringEveryMatchHoldsIsLookedForAcrossRuns)
{
    // "[a-z]+zq" holds "zq" at least one byte past its start.
    struct Case {
        const char* pattern;
        int64_t start;
        int64_t endCut; // bytes taken off the end of the text
        bool none;
    };
    const std::string filler = repeated("plain words, no such pair here\n", 1200000);
    const std::string text = filler + "azq" + filler;
    const int64_t at = static_cast<int64_t>(filler.size()) + 1;
    const int64_t length = static_cast<int64_t>(text.size());
    const Case cases[] = {
        {"[a-z]+zq", 0, 0, false},
        {"[a-z]+zq", at - 1, 0, false},
        // The string must lie after the least distance from the start.
        {"[a-z]+zq", at, 0, true},
        {"[a-z]+zq", at - 2, 0, false},
        // The whole string must lie before the end.
        {"[a-z]+zq", 0, length - at - 2, false},
        {"[a-z]+zq", 0, length - at - 1, true},
        {"[a-z]+zzq", 0, 0, true},
    };
    for (bool huge : {false, true}) {
        Document document;
        if (huge)
            document.setStorageKind(true);
        insertScattered(document, text);
        // A border between runs inside the string: it straddles two runs.
        document.deleteChars(at, 1);
        document.insertString(at, text.substr(static_cast<size_t>(at), 1));
        ASSERT_EQ(document.textRange(0, length), text);
        int64_t runStart = 0;
        int64_t runEnd = 0;
        ASSERT_TRUE(document.rangePointer(at, &runStart, &runEnd));
        ASSERT_EQ(runEnd, at + 1) << "huge " << huge;
        for (const Case& c : cases) {
            std::string error;
            const DocumentRegex::Regex regex = DocumentRegex::compile(c.pattern, false, document.codecDescriptor(), &error);
            ASSERT_TRUE(regex) << error;
            const int64_t end = length - c.endCut;
            document.matchContext().reader.reset();
            EXPECT_EQ(DocumentRegex::cannotMatchFrom(document.matchContext(), regex, end, c.start, nullptr), c.none)
                << c.pattern << " from " << c.start << " to " << end << ", huge " << huge;
            // The search agrees, and so does the slow way round.
            const int64_t found = document.searchPattern(end, c.start, end, regex);
            EXPECT_EQ(found == -1, c.none) << c.pattern << " found at " << found;
            if (!c.none) {
                EXPECT_EQ(found, std::max(c.start, at - 1));
            }
        }
    }
}

} // namespace test_SearchEveryStartTests
