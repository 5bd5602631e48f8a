/*
 * Checks how ViewStyle turns a position into a text style: a styled attribute comes first, then
 * the lexer's style word, matched through the language's scope text, and last the scheme's
 * default. The fake languages hand out lexers with preset style words, so a test decides the word
 * at a position by its index in a list. Counters in the language and the scheme show whether an
 * answer was matched anew or came from the cache.
 */
#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LexingDriver.h"
#include "text/layout/ScopeTextSource.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/AdaptiveRunStyles.h"

#include "ViewStyleTestScheme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test_StyleLookupTest {

namespace {

// A lexer whose style words are fixed when it is made: one word per byte.
class FixedLexer : public LexingDriver {
public:
    FixedLexer(int64_t length, const std::vector<uint32_t>& words) : LexingDriver(length)
    {
        // Stops at the shorter of the two lengths, so surplus words are dropped, and bytes without
        // a word are left as the base class set them up.
        for (size_t i = 0; i < words.size() && int64_t(i) < length; ++i)
            styles().fillRange(int64_t(i), words[i], 1);
        // Marks the whole text as styled from the start, so lookups find the preset words without
        // a lexing run.
        setStyledPosition(length);
    }
    // Moves the styled position on without touching the words, which therefore stay as the
    // constructor wrote them.
    void run(int64_t end, const std::atomic<uint8_t>&) override { setStyledPosition(end); }
};

// A language whose main grammar names a scope for each style word it knows.
class NamingLanguage : public DocumentLanguage, public ScopeTextSource {
public:
    explicit NamingLanguage(std::vector<uint32_t> words) : words_(std::move(words)) {}

    std::unique_ptr<LexingDriver> createLexer(Document& document) override
    {
        // The lexer gets the words by reference and copies them into its styles, so the language
        // keeps its list for another lexer.
        return std::make_unique<FixedLexer>(document.length(), words_);
    }
    QByteArray scopeText(uint32_t styleWord) const override
    {
        ++queries;
        // Shifting by three drops bit 0 and the mode bits: the words 10 and 11 both look up scope
        // id 1. An id without an entry gives an empty text.
        const auto found = scopes.find(styleWord >> 3);
        return found == scopes.end() ? QByteArray() : found->second;
    }

    std::map<uint32_t, QByteArray> scopes; // by scope id
    // Counts the calls of scopeText; mutable because that method is const.
    mutable int queries = 0;

private:
    std::vector<uint32_t> words_;
};

// The same lexer without scope names.
class SilentLanguage : public DocumentLanguage {
public:
    explicit SilentLanguage(std::vector<uint32_t> words) : words_(std::move(words)) {}
    std::unique_ptr<LexingDriver> createLexer(Document& document) override
    {
        return std::make_unique<FixedLexer>(document.length(), words_);
    }

private:
    std::vector<uint32_t> words_;
};

// Joins document, scheme and view style for one test. The language is borrowed, so it must be
// declared before the fixture and outlive it; null means a document without a language.
struct LookupFixture {
    explicit LookupFixture(DocumentLanguage* language, const std::string& text = "abcdefgh")
    {
        // The text goes in before the language is set, so a lexer made for it sees the full
        // length.
        document.insertString(0, text);
        if (language)
            document.setLanguage(language);
        string = scheme.addEntry("string");
        keyword = scheme.addEntry("keyword");
        style.setColorScheme(&scheme);
        style.setDocument(&document);
    }
    // Lets go of the language while the document is still whole, before the members are destroyed.
    ~LookupFixture() { document.dropLanguage(); }

    Document document;
    ViewStyleTestScheme scheme;
    ViewStyle style;
    TextStyle* string = nullptr;
    TextStyle* keyword = nullptr;
};

// Scope id 1 or 2 in bits 3 and up, a mode in bits 1-2.
constexpr uint32_t stringWord = (1u << 3) | 0x2;
// With these shifts stringWord is 10 and keywordWord is 20.
constexpr uint32_t keywordWord = (2u << 3) | 0x4;

} // namespace

TEST(StyleLookup, AttributesWinOverTheLexerAndZeroFallsThrough)
{
    // Positions 0 and 2 carry both a lexer word and the attribute, position 1 a word alone, and
    // position 3 the word 0.
    NamingLanguage language({stringWord, stringWord, keywordWord, 0});
    language.scopes = {{1, "source string"}, {2, "source keyword"}};
    LookupFixture f(&language);
    TextStyle* bold = f.scheme.addAttributeStyle(0x4, 10);
    ASSERT_TRUE(f.document.setAttributeRange(0, 1, 0x4));
    ASSERT_TRUE(f.document.setAttributeRange(2, 1, 0x4));

    struct Case {
        int64_t position;
        TextStyle* expected;
    };
    // Position 1 comes up again after the default at 3, so an answer remembered from the previous
    // lookup would show.
    const Case cases[] = {
        {0, bold}, {1, f.string}, {2, bold}, {3, f.scheme.defaultStyle()}, {1, f.string},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.style.styleAt(c.position), c.expected) << c.position;
}

TEST(StyleLookup, WordsDifferingInBitZeroShareOneEntryMatchedOnce)
{
    // The words are 18, 19, 18, 10 and 19. 18 and 19 differ in bit 0 alone and share scope id 2.
    NamingLanguage language({16 | 0x2, 17 | 0x2, 16 | 0x2, stringWord, 17 | 0x2});
    language.scopes = {{1, "source string"}, {2, "source keyword"}};
    LookupFixture f(&language);
    const struct {
        int64_t position;
        TextStyle* expected;
    } cases[] = {{0, f.keyword}, {1, f.keyword}, {2, f.keyword}, {3, f.string}, {4, f.keyword}, {0, f.keyword}};
    for (const auto& c : cases)
        EXPECT_EQ(f.style.styleAt(c.position), c.expected) << c.position;
    EXPECT_EQ(f.style.styleCache.size(), 2u);
    // The cache key is the word with bit 0 set: 18 and 19 both become 19, and 10 becomes 11, which
    // makes two entries.
    EXPECT_EQ(f.style.styleCache.count(19u), 1u);
    EXPECT_EQ(language.queries, 2) << "one match per distinct key, whichever order the keys come in";
}

TEST(StyleLookup, WordsWithoutAModeGiveTheDefaultWithoutMatchingAndAreCached)
{
    // Words 0, 8 and 9 have neither mode bit set, although 8 and 9 carry the named scope id 1;
    // only the last word, 10, has a mode.
    NamingLanguage language({0, 8, 9, 8 | 0x2});
    language.scopes = {{1, "source string"}};
    LookupFixture f(&language);
    EXPECT_EQ(f.style.styleAt(0), f.scheme.defaultStyle());
    EXPECT_EQ(f.style.styleAt(1), f.scheme.defaultStyle());
    EXPECT_EQ(f.style.styleAt(2), f.scheme.defaultStyle());
    EXPECT_EQ(language.queries, 0);
    EXPECT_EQ(f.scheme.scopeQueries, 0);
    // Cached under the words with bit 0 set: 0 becomes 1, while 8 and 9 both become 9.
    EXPECT_EQ(f.style.styleCache.count(1u), 1u);
    EXPECT_EQ(f.style.styleCache.count(9u), 1u);
    EXPECT_EQ(f.style.styleAt(3), f.string);
}

TEST(StyleLookup, UnmatchedScopesAndNamelessLanguagesGiveTheDefault)
{
    NamingLanguage language({stringWord, keywordWord});
    // Id 1 has a text that fits no scheme entry, and id 2 has no text at all; both end at the
    // default.
    language.scopes = {{1, "source comment"}};
    LookupFixture named(&language);
    EXPECT_EQ(named.style.styleAt(0), named.scheme.defaultStyle());
    EXPECT_EQ(named.style.styleAt(1), named.scheme.defaultStyle());

    // This language is no ScopeTextSource, so there is no text to match and the scheme is not
    // asked.
    SilentLanguage silent({stringWord, keywordWord});
    LookupFixture unnamed(&silent);
    EXPECT_EQ(unnamed.style.styleAt(0), unnamed.scheme.defaultStyle());
    EXPECT_EQ(unnamed.scheme.scopeQueries, 0);

    LookupFixture plain(nullptr);
    // Positions before the text, at its end (8) and far beyond it must give the default too.
    for (int64_t p : {-1, 0, 3, 8, 100})
        EXPECT_EQ(plain.style.styleAt(p), plain.scheme.defaultStyle()) << p;
}

TEST(StyleLookup, RefreshingMetricsMatchesKeysAgain)
{
    NamingLanguage language({stringWord, stringWord});
    language.scopes = {{1, "source string"}};
    LookupFixture f(&language);
    EXPECT_EQ(f.style.styleAt(0), f.string);
    EXPECT_EQ(f.style.styleAt(1), f.string);
    // Two positions with the same word cost one query; the second was served from the cache.
    EXPECT_EQ(language.queries, 1);

    // A new scheme order must show: the cached answer may not survive a refresh.
    language.scopes = {{1, "source keyword"}};
    f.style.refreshMetrics();
    EXPECT_TRUE(f.style.styleCache.empty());
    // The last word seen is remembered apart from the map and has to be reset with it, since the
    // next lookup asks for that same word, 10.
    EXPECT_EQ(f.style.cachedStyleWord, 0);
    EXPECT_EQ(f.style.styleAt(0), f.keyword);
    EXPECT_EQ(language.queries, 2);
}

} // namespace test_StyleLookupTest
