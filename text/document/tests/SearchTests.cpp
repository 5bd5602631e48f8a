/*
 * Checks the document's plain and regex searches by counting matches and comparing the count with
 * an independent one: a simple string search written here, or the programs ripgrep and pcre2grep.
 * The same seeded text goes into a Document and to the other side. Counting resumes at the end of
 * each match, so overlapping matches are not counted. One small test instead pins exact positions
 * and the limits at both ends of the range.
 */
#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/EncodedPattern.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace test_SearchTests {

namespace {

// Resumes a whole pattern length after each hit, so "aa" counts once in "aaa".
int64_t countMatches(const Document& document, const std::shared_ptr<EncodedPattern>& pattern)
{
    int64_t count = 0;
    for (int64_t p = document.findBytes(0, document.length(), pattern); p >= 0;
         p = document.findBytes(p + pattern->length, document.length(), pattern))
        ++count;
    return count;
}

// The reference count; alignMask 1 accepts even offsets only, 0 accepts all. The pattern must not
// be empty, or p.size() - 1 would wrap and the loop would find the same place for ever.
int64_t bruteForce(const std::string& text, const std::string& pattern, bool caseSensitive, int64_t alignMask)
{
    auto fold = [&](std::string s) {
        if (!caseSensitive)
            for (char& c : s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string t = fold(text);
    const std::string p = fold(pattern);
    int64_t count = 0;
    // A hit at a refused offset moves on by one byte only, so an aligned hit overlapping it is
    // still found.
    for (size_t at = t.find(p); at != std::string::npos; at = t.find(p, at + 1)) {
        if ((static_cast<int64_t>(at) & alignMask) != 0)
            continue;
        ++count;
        // Together with the loop's at + 1 this lands just past the match: a hit of "the" at 4 goes
        // to 6, and the next find starts at 7.
        at += p.size() - 1;
    }
    return count;
}

// Words of a small vocabulary in mixed case, with line ends: many near misses.
std::string corpus(size_t bytes, unsigned seed)
{
    // The two twelve-letter words differ only in their last byte, so a search that compares too
    // little counts too many.
    static const char* const words[] = {"the", "The", "THE", "then", "other", "search", "Search", "needle",
                                        "needles", "haystack", "abcdefghijkl", "abcdefghijkx", "tea", "a",
                                        "lorem", "ipsum", "dolor", "sit", "amet", "x"};
    std::mt19937 random(seed);
    std::string text;
    // The text overshoots by at most 12 bytes: from bytes - 1 the last round adds up to 12 letters
    // and one separator.
    text.reserve(bytes + 32);
    while (text.size() < bytes) {
        text += words[random() % (sizeof words / sizeof *words)];
        text += random() % 9 == 0 ? "\n" : " ";
    }
    return text;
}

} // namespace

TEST(DocumentSearch, BlockKernelsAgreeWithAPlainSearch)
{
    const std::string text = corpus(300000, 3);
    // Lengths run from 1 to 37 bytes; "abcdefghijk" must hit both twelve-letter words,
    // "abcdefghijkl" just one.
    const std::vector<std::string> patterns = {"t", "the", "The ", "needle", "abcdefghijk", "abcdefghijkl",
                                               "search needles", "haystack lorem ipsum dolor sit amet x"};
    for (bool huge : {false, true}) {
        Document document;
        if (huge)
            document.setStorageKind(true);
        // Appended in pieces, so that the huge storage has edges to cross.
        for (size_t at = 0; at < text.size(); at += 4099)
            document.insertString(document.length(), text.substr(at, 4099));
        for (const std::string& p : patterns) {
            for (bool caseSensitive : {true, false}) {
                for (int64_t alignMask : {0, 1}) {
                    auto pattern = EncodedPattern::create(QByteArray::fromStdString(p), caseSensitive, alignMask);
                    EXPECT_EQ(countMatches(document, pattern), bruteForce(text, p, caseSensitive, alignMask))
                        << "'" << p << "' huge " << huge << " case " << caseSensitive << " align " << alignMask;
                }
            }
        }
    }
}

TEST(DocumentSearch, MatchesEndBeforeTheGivenEnd)
{
    Document document;
    document.insertString(0, "xxABCDxx");
    auto pattern = EncodedPattern::create("ABCD", true);
    // ABCD fills bytes 2 to 5, so the exclusive end 6 just admits it, 5 cuts off the D, and a
    // start at 3 is too late.
    EXPECT_EQ(document.findBytes(0, 6, pattern), 2);
    EXPECT_EQ(document.findBytes(0, 5, pattern), -1);
    EXPECT_EQ(document.findBytes(3, 8, pattern), -1);
    EXPECT_EQ(document.findBytes(0, 8, EncodedPattern::create("", true)), -1);
    auto folded = EncodedPattern::create("ab", false);
    Document cases;
    cases.insertString(0, "AB Ab aB ab");
    EXPECT_EQ(countMatches(cases, folded), 4);
    // An odd occurrence is skipped for an aligned pattern, also many blocks later.
    Document odd;
    // The Qs stand at 1 + 100 = 101 and 101 + 1 + 200 = 302.
    odd.insertString(0, "x" + std::string(100, 'y') + "Q" + std::string(200, 'z') + "Q");
    auto aligned = EncodedPattern::create("Q", true, 1);
    EXPECT_EQ(odd.findBytes(0, odd.length(), aligned), 302);
}

TEST(DocumentSearch, CountsAgreeWithRipgrepOnAGeneratedCorpus)
{
    // scripts/setup installs rg (ripgrep): without it this fails.
    const QString rg = QStandardPaths::findExecutable("rg");
    ASSERT_FALSE(rg.isEmpty()) << "rg is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("corpus.txt");
    const std::string text = corpus(2000000, 11);
    ASSERT_TRUE(TestSupport::writeFile(path, QByteArray::fromStdString(text)));
    Document document;
    document.insertString(0, text);
    // No pattern holds a line end, so rg, which searches line by line, can find the same matches.
    for (const char* p : {"the", "abcdefghijkl", "haystack lorem ipsum dolor sit a"}) {
        for (bool caseSensitive : {true, false}) {
            // --count-matches counts occurrences, not lines. Without a hit rg prints nothing,
            // which toLongLong turns into 0.
            QStringList arguments = {"-F", "--count-matches", "--no-filename"};
            if (!caseSensitive)
                arguments << "-i";
            arguments << "--" << p << path;
            QProcess process;
            process.start(rg, arguments);
            ASSERT_TRUE(process.waitForFinished(60000));
            const int64_t expected = process.readAllStandardOutput().trimmed().toLongLong();
            auto pattern = EncodedPattern::create(p, caseSensitive);
            EXPECT_EQ(countMatches(document, pattern), expected) << p << " case " << caseSensitive;
        }
    }
}

TEST(DocumentSearch, RegexCountsAgreeWithPcre2grepOnAGeneratedCorpus)
{
    // scripts/setup installs pcre2grep (pcre2-utils): without it this fails.
    const QString pcre2grep = QStandardPaths::findExecutable("pcre2grep");
    ASSERT_FALSE(pcre2grep.isEmpty()) << "pcre2grep is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("corpus.txt");
    std::string text = corpus(1500000, 5);
    // Each round puts 12 bytes in place of 8. "[0-9]{3}-[0-9]{4}" gets its only hits here, while
    // "qu[a-z]+ck" meets its start but never matches, as a hyphen follows each "qu".
    for (size_t at = 997; at < text.size(); at += 7919)
        text.replace(at, 8, "qu-123-4567 "); // numbers and a rare start
    ASSERT_TRUE(TestSupport::writeFile(path, QByteArray::fromStdString(text)));
    for (bool huge : {false, true}) {
        Document document;
        if (huge)
            document.setStorageKind(true);
        for (size_t at = 0; at < text.size(); at += 65537)
            document.insertString(document.length(), text.substr(at, 65537));
        for (const char* p : {"qu[a-z]+ck", "[0-9]{3}-[0-9]{4}", "the", "Sea?rch", "\\bt\\w+", "ne+dles?$"}) {
            QProcess process;
            process.start(pcre2grep, {"-o", "--", p, path});
            ASSERT_TRUE(process.waitForFinished(60000));
            // -o prints each match on its own line and no match here can contain a line end, so
            // the newlines count the matches.
            const int64_t expected = process.readAllStandardOutput().count('\n');
            std::string error;
            const DocumentRegex::Regex regex = DocumentRegex::compile(p, false, document.codecDescriptor(), &error);
            ASSERT_TRUE(regex) << error;
            int64_t count = 0;
            const int64_t length = document.length();
            for (int64_t at = 0; at <= length;) {
                const int64_t s = document.searchPattern(length, at, length, regex);
                if (s < 0)
                    break;
                ++count;
                const int64_t e = DocumentRegex::matchEnd(document.matchContext());
                // Stepping to s + 1 keeps an empty match from being found again for ever.
                at = e > s ? e : s + 1;
            }
            EXPECT_EQ(count, expected) << p << " huge " << huge;
        }
    }
}

} // namespace test_SearchTests
