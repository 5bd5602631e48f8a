#include "GrammarFixture.h"

#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"

#include <gtest/gtest.h>

namespace test_GrammarIncludeTest {

namespace {

const QByteArray hostLexer = R"j({"scopeName": "source.host", "patterns": [
    {"begin": "<s>", "end": "</s>", "name": "meta.embed", "patterns": [{"include": "GUEST"}]},
    {"match": "h", "name": "host.h"}]})j";

// The guest grammar: a keyword, a block that a host end must close, and "$base".
const QByteArray guestLexer = R"j({"scopeName": "source.guest", "patterns": [
    {"match": "g", "name": "keyword.g"}, {"begin": "[{]", "end": "[}]", "name": "block.g"},
    {"include": "$base"}]})j";

struct Languages {
    GrammarFixture fixture;
    Lang::Language* host = nullptr;
    Lang::Language* guest = nullptr;
};

std::unique_ptr<Languages> makeLanguages(const QByteArray& include, const QByteArray& guestCatalog)
{
    auto languages = std::make_unique<Languages>();
    QByteArray host = hostLexer;
    host.replace("GUEST", include);
    languages->fixture.write("host", "host.lexer", host);
    languages->fixture.write("guest", "guest.lexer", guestLexer);
    languages->host = languages->fixture.language("host", "source.host", "web");
    languages->guest = languages->fixture.language("guest", "source.guest", guestCatalog);
    languages->fixture.load(languages->host);
    return languages;
}

} // namespace

TEST(GrammarInclude, ContainersThatIncludeEachOtherEnd)
{
    GrammarFixture fixture;
    fixture.write("t", "t.lexer", R"({"scopeName": "source.t", "patterns": [{"include": "#a"}, {"include": "#a"}],
        "repository": {"a": {"patterns": [{"include": "#b"}, {"match": "x", "name": "x"}]},
                       "b": {"patterns": [{"include": "#a"}, {"include": "$self"}, {"match": "y", "name": "y"}]}}})");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    GrammarRule* root = language->mainGrammar()->rootRule();
    ASSERT_NE(root->body, nullptr);
    // Each inclusion of a container contributes its rules in place.
    const std::vector<QByteArray> names = [&] {
        std::vector<QByteArray> list;
        for (const GrammarRule* child : root->body->children)
            list.push_back(child->name);
        return list;
    }();
    // The second inclusion brings only patterns the first brought already (see below).
    EXPECT_EQ(names, (std::vector<QByteArray>{"y", "x"}));
    EXPECT_EQ(scopeRuns(*lexedDocument(language, "xy")), QStringList({"x=source.t x", "y=source.t y"}));
}

// A rule whose patterns all name rules that are not there (a grammar not
// shipped), directly or through rules left out so, is left out itself: the
// text goes to the patterns after it. One with a pattern that is there stays.
TEST(GrammarInclude, RulesWhosePatternsAreAllMissingAreLeftOut)
{
    GrammarFixture fixture;
    fixture.write("t", "t.lexer", R"j({"scopeName": "source.t", "patterns": [
        {"begin": "<", "end": "$", "name": "gone", "patterns": [{"include": "text.missing"}, {"include": "#empty"}]},
        {"begin": "\\[", "end": "$", "name": "kept", "patterns": [{"include": "text.missing"}, {"include": "#q"}]},
        {"match": ".+", "name": "para"}],
        "repository": {"empty": {"patterns": [{"include": "#nowhere"}]}, "q": {"match": "q", "name": "q"}}})j");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    EXPECT_EQ(scopeRuns(*lexedDocument(language, "<a\n[q\n")),
              QStringList({"<a=source.t para", "~\n=source.t", "[=source.t kept", "q=source.t kept q",
                           "~\n=source.t"}));
}

// Of siblings with the same begin pattern only the first can ever match: the
// later ones would be tried where it failed, at the same position, and fail too.
TEST(GrammarInclude, SiblingsWithTheSamePatternAreLinkedOnce)
{
    GrammarFixture fixture;
    fixture.write("t", "t.lexer", R"({"scopeName": "source.t", "patterns": [{"match": "a(b)?", "name": "first"},
        {"include": "#same"}, {"begin": "a(b)?", "end": "c", "name": "third"}, {"match": "b|c", "name": "bc"},
        {"begin": "[a]", "end": "c", "name": "other"}],
        "repository": {"same": {"match": "a(b)?", "name": "second"}}})");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    GrammarRule* root = language->mainGrammar()->rootRule();
    ASSERT_NE(root->body, nullptr);
    std::vector<QByteArray> names;
    for (const GrammarRule* child : root->body->children)
        names.push_back(child->name);
    EXPECT_EQ(names, (std::vector<QByteArray>{"first", "bc", "other"}));
    EXPECT_EQ(scopeRuns(*lexedDocument(language, "abac")),
              QStringList({"aba=source.t first", "c=source.t bc"}));
}

// A generated grammar whose root includes 100,000 rules links each against
// the patterns before it by a hash: the comparisons grow with the rules, not
// with their square.
TEST(GrammarInclude, ManySiblingsLinkInLinearComparisons)
{
    constexpr int Rules = 100000;
    GrammarFixture fixture;
    fixture.write("t", "t.lexer", grammarOfManyRules("source.t", Rules));
    Lang::Language* language = fixture.language("t", "source.t");
    const uint64_t before = Lang::Language::siblingComparisons.load();
    fixture.load(language);
    const uint64_t comparisons = Lang::Language::siblingComparisons.load() - before;
    ASSERT_NE(language->mainGrammar(), nullptr);
    GrammarRule* root = language->mainGrammar()->rootRule();
    ASSERT_NE(root->body, nullptr);
    // The rule included twice is linked once.
    EXPECT_EQ(root->body->children.size(), size_t(Rules));
    EXPECT_LT(comparisons, uint64_t(4) * Rules);
    EXPECT_EQ(scopeRuns(*lexedDocument(language, "w99999 w0")),
              QStringList({"w99999=source.t k99999", "~ =source.t", "w0=source.t k0"}));
}

TEST(GrammarInclude, EmbeddedLanguagesLoadOnDemandAndEndWithTheirHost)
{
    struct Case {
        const char* what;
        QByteArray include;
        QByteArray guestCatalog;
        QStringList runs;
    };
    const QByteArray text = "g<s>gh{g</s>h";
    const Case cases[] = {
        {"another catalog: $base stays the guest's own, and the host's end closes the guest's frames",
         "source.guest", "other",
         {"~g=source.host", "<s>=source.host meta.embed", "g=source.host meta.embed keyword.g",
          "~h=source.host meta.embed", "{=source.host meta.embed block.g", "~g=source.host meta.embed block.g",
          "</s>=source.host meta.embed", "h=source.host host.h"}},
        // A copy made for the host serves the host: its frames are the host's own.
        {"the same catalog: $base is the host, through a copy of the guest", "source.guest", "web",
         {"~g=source.host", "<s>=source.host meta.embed", "g=source.host meta.embed keyword.g",
          "h=source.host meta.embed host.h", "{=source.host meta.embed block.g",
          "~g</s>h=source.host meta.embed block.g"}},
    };
    for (const Case& c : cases) {
        auto languages = makeLanguages(c.include, c.guestCatalog);
        Lang::Language* host = languages->host;
        auto document = lexedDocument(host, text);
        EXPECT_EQ(scopeRuns(*document), c.runs) << c.what;
        EXPECT_EQ(host->dependencies, (std::vector<Lang::Language*>{host, languages->guest})) << c.what;
        const bool copied = c.guestCatalog == "web";
        EXPECT_EQ(host->embedsOtherLanguages(), !copied) << c.what;
        EXPECT_EQ(host->embeddedIndexOfStyle(document->styleAt(4)), copied ? 0 : 1) << c.what;
        EXPECT_EQ(host->embeddedIndexOfStyle(document->styleAt(0)), 0) << c.what;
        EXPECT_TRUE(languages->guest->loaded) << c.what;
        EXPECT_EQ(host->grammars().size(), copied ? 2u : 1u) << c.what;
        if (copied && host->grammars().size() == 2) {
            EXPECT_EQ(host->grammars()[1]->includer, host) << c.what;
        }
    }
}

} // namespace test_GrammarIncludeTest
