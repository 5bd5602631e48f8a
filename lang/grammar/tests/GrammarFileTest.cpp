/*
 * Feeds grammar files, written as JSON text, through loading and lexing and checks both the rules
 * they become and the scopes the text gets. Most tests take one path: a GrammarFixture writes the
 * file into a temporary language folder, loads the language, lexes a short document, and the
 * result of scopeRuns is compared with the expected strings. The tests on broken files also hold a
 * DiagnosticLines object, which has to exist before the file is loaded to catch what is reported.
 * The last test needs no language and calls the pattern predicates directly.
 */
#include "GrammarFixture.h"

#include "lang/grammar/GrammarPatterns.h"
#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"

#include <gtest/gtest.h>

namespace test_GrammarFileTest {

namespace {

// A grammar "source.t" whose patterns and repository are given as JSON text.
QByteArray grammar(const QByteArray& patterns, const QByteArray& repository = "{}", const QByteArray& extra = "")
{
    // The arguments are pasted in unchecked, so a test can put a number, string or array where an
    // object belongs. Text in extra follows the repository directly and must bring its own leading
    // comma, as in `, "refs": [...]`.
    return R"({"scopeName": "source.t", "patterns": )" + patterns + R"(, "repository": )" + repository + extra + "}";
}

// Builds a fresh fixture for each call, so no case sees another's files or languages. The fixture
// owns the language and is declared before the document, so it is destroyed after it; the returned
// strings depend on neither.
QStringList lexed(const QByteArray& lexer, const QByteArray& text)
{
    GrammarFixture fixture;
    fixture.write("t", "t.lexer", lexer);
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    auto document = lexedDocument(language, text);
    return scopeRuns(*document);
}

} // namespace

TEST(GrammarFile, RulesScopeWordsAndTheirQueries)
{
    GrammarFixture fixture;
    fixture.write("demo", "demo.lexer", R"({"scopeName": "source.demo", "patterns": [{"include": "#str"}],
        "repository": {"str": {"begin": "\"", "end": "\"", "name": "string.quoted.demo"}}})");
    Lang::Language* language = fixture.language("demo", "source.demo");
    fixture.load(language);
    Lang::Lexer* main = language->mainGrammar();
    ASSERT_NE(main, nullptr);
    GrammarRule* root = main->rootRule();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "source.demo");
    ASSERT_TRUE(root->body && root->body->children.size() == 1);
    // Comparing pointers shows that the include links the repository rule itself into the root,
    // not a copy of it.
    EXPECT_EQ(root->body->children[0], main->ruleByName("str"));

    auto document = lexedDocument(language, "a \"b\" c");
    // The quotes and the b between them have the same scope names but still form three runs,
    // because their style words differ in kind.
    EXPECT_EQ(scopeRuns(*document), QStringList({"~a =source.demo", "\"=source.demo string.quoted.demo",
                                                 "~b=source.demo string.quoted.demo",
                                                 "\"=source.demo string.quoted.demo", "~ c=source.demo"}));
    // The a, the space and the opening quote take offsets 0 to 2, so offset 3 is the b inside the
    // string and offset 0 is text directly under the root.
    const uint32_t content = document->styleAt(3);
    EXPECT_EQ(main->scopeKind(content), 3);
    EXPECT_EQ(main->scopeKind(document->styleAt(0)), 1);
    EXPECT_EQ(main->innermostRule(content), main->ruleByName("str"));
    EXPECT_TRUE(main->isTokenBoundary(content));
    EXPECT_EQ(main->scopeLanguage(content), language);
    // Words without a rule.
    for (uint32_t word = 0; word < 8; ++word) {
        // The words 0 to 7 differ only in their lowest three bits. Each must give empty names and
        // kind 0, yet still count as a token boundary and belong to this language.
        EXPECT_EQ(main->scopeNames(word), QByteArray());
        EXPECT_EQ(main->scopeKind(word), 0);
        EXPECT_TRUE(main->isTokenBoundary(word));
        EXPECT_EQ(main->scopeLanguage(word), language);
    }
}

TEST(GrammarFile, ShapesOfRuleObjects)
{
    struct Case {
        const char* what;
        QByteArray lexer;
        QByteArray text;
        QStringList runs;
    };
    // Some results need tracing. In "<x" the rule without an end scopes the "<" alone, so its
    // inner pattern never sees the x. In "x12 " the fragment d repeats e, and the first e, [0-9],
    // is the one used, not the later one with z. In "qwvw" the match goes q, a, b, a. In "(a)" the
    // include of "#source.t" finds the root's own rule named a; the repository entry of that key
    // would have given "shadow".
    const Case cases[] = {
        {"include with match is only a reference",
         grammar(R"([{"include": "#k", "match": "x"}])", R"({"k": {"match": "y", "name": "k"}})"), "xy",
         {"~x=source.t", "y=source.t k"}},
        {"match wins over begin and end",
         grammar(R"([{"match": "a", "begin": "b", "end": "c", "name": "m"}])"), "abc",
         {"a=source.t m", "~bc=source.t"}},
        {"begin without end opens nothing",
         grammar(R"([{"begin": "<", "name": "lt", "patterns": [{"match": "x", "name": "inner"}]}])"), "<x",
         {"<=source.t lt", "~x=source.t"}},
        {"an empty beginCaptures turns captures off for the begin side",
         grammar(R"j([{"begin": "(a)", "end": "(b)", "name": "r", "beginCaptures": {},
                      "captures": {"1": {"name": "cap"}}}])j"),
         "axb", {"a=source.t r", "~x=source.t r", "b=source.t r cap"}},
        {"fragments of refs call each other",
         grammar(R"([{"match": "x\\g<d>", "name": "num"}])", "{}",
                 R"(, "refs": [{"name": "d", "match": "\\g<e>+"}, {"name": "e", "match": "[0-9]"},
                               {"name": "e", "match": "z"}])"),
         "x12 ", {"x12=source.t num", "~ =source.t"}},
        {"fragments that call each other in a circle still compile once each",
         grammar(R"([{"match": "q\\g<a>?", "name": "q"}])", "{}",
                 R"(, "refs": [{"name": "a", "match": "w\\g<b>?"}, {"name": "b", "match": "v\\g<a>?"}])"),
         "qwvw", {"qwvw=source.t q"}},
        {"a repository key equal to the scope name reaches the root",
         grammar(R"([{"match": "a", "name": "a"}, {"begin": "[(]", "end": "[)]", "name": "p",
                      "patterns": [{"include": "#source.t"}]}])",
                 R"({"source.t": {"match": "a", "name": "shadow"}})"),
         "(a)", {"(=source.t p", "a=source.t p a", ")=source.t p"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lexed(c.lexer, c.text), c.runs) << c.what;
}

TEST(GrammarFile, WrongTypedMembersDropTheirElementWithALine)
{
    struct Case {
        const char* what;
        QByteArray lexer;
    };
    // This valid rule goes into each file beside the broken member. That it still scopes the k
    // shows that only the faulty element was dropped and the rest of the grammar was kept.
    const QByteArray ok = R"({"match": "k", "name": "ok"})";
    const Case cases[] = {
        {"a pattern that is a number", grammar("[5, " + ok + "]")},
        {"a match that is a number", grammar(R"([{"match": 5, "name": "bad"}, )" + ok + "]")},
        {"a name that is an array", grammar(R"([{"match": "b", "name": []}, )" + ok + "]")},
        {"an include that is an object", grammar(R"([{"include": {}}, )" + ok + "]")},
        {"patterns that are a string", grammar(R"([{"include": "#r"}, )" + ok + "]",
                                               R"({"r": {"begin": "b", "end": "e", "patterns": "x"}})")},
        {"captures that are an array", grammar(R"j([{"match": "(b)", "captures": [1]}, )j" + ok + "]")},
        {"a capture that is a string", grammar(R"j([{"match": "(b)", "captures": {"1": "x"}}, )j" + ok + "]")},
        {"a repository that is an array", grammar("[" + ok + "]", "[1]")},
        {"refs that are an object", grammar("[" + ok + "]", "{}", R"(, "refs": {"a": "b"})")},
        {"a ref that is a number", grammar("[" + ok + "]", "{}", R"(, "refs": [3])")},
    };
    for (const Case& c : cases) {
        // Made anew for each case and before the file is loaded: the constructor empties the
        // shared list, so a line found below belongs to this case.
        DiagnosticLines diagnostics;
        EXPECT_EQ(lexed(c.lexer, "k"), QStringList({"k=source.t ok"})) << c.what;
        EXPECT_FALSE(diagnostics.lines().isEmpty()) << c.what;
    }
    // A file that is no grammar, and one nested past what the JSON reader
    // takes, give no grammar and say so.
    QByteArray deep = R"({"scopeName": "source.t", "patterns": )";
    // Each pass opens an array and an object, so 1100 passes give 2200 levels, and the outer
    // object and the innermost empty array make it 2202. The second loop closes as many as this
    // one opens, so the text is well formed and only its depth can be the reason for refusing it.
    for (int i = 0; i < 1100; ++i)
        deep += R"([{"begin": "a", "end": "b", "patterns": )";
    deep += "[]";
    for (int i = 0; i < 1100; ++i)
        deep += "}]";
    deep += "}";
    for (const QByteArray& file : {QByteArray(R"({"scopeName": 3, "patterns": []})"), deep}) {
        DiagnosticLines diagnostics;
        GrammarFixture fixture;
        fixture.write("t", "t.lexer", file);
        Lang::Language* language = fixture.language("t", "source.t");
        fixture.load(language);
        EXPECT_EQ(language->mainGrammar(), nullptr);
        EXPECT_TRUE(language->grammars().empty());
        // Has to be an ASSERT, since the next line takes the first entry, which an empty list does
        // not have. The message shows just 40 bytes because the nested file is very long.
        ASSERT_EQ(diagnostics.lines().size(), 1) << file.left(40).toStdString();
        EXPECT_TRUE(diagnostics.lines().first().contains("t.lexer")) << diagnostics.lines().first().toStdString();
    }
}

TEST(GrammarFile, GrammarListMainGrammarAndRuleTable)
{
    GrammarFixture fixture;
    fixture.write("t", "a.lexer", grammar(R"([{"match": "a", "name": "first"}])"));
    fixture.write("t", "b.lexer", grammar(R"([{"match": "a", "name": "second"}])"));
    fixture.write("t", "c.lexer", R"({"scopeName": "source.only"})");
    fixture.write("t", "d.lexer", "not json");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    // The second load must change nothing: it returns at once because the language is already
    // marked as loaded. The counts below would show files that were read twice.
    fixture.load(language);
    // The later file of a scope name replaces the earlier; a bad file is skipped.
    ASSERT_EQ(language->grammars().size(), 2u);
    EXPECT_EQ(scopeRuns(*lexedDocument(language, "a")), QStringList({"a=source.t second"}));
    // Of the four files, a.lexer and b.lexer share one entry and d.lexer gives none, so the second
    // entry is that of c.lexer. It has no patterns, which leaves the root as its one rule.
    EXPECT_EQ(language->grammars()[1]->ruleCount(), 1);

    // A further language over the same folder, differing in its main scope name. It reads the
    // files again for itself, but none of them has the name "source.none".
    Lang::Language* without = fixture.language("t", "source.none");
    fixture.load(without);
    EXPECT_EQ(without->mainGrammar(), nullptr);
    // Asked twice on purpose: a lookup that found nothing must give null again the next time.
    EXPECT_EQ(without->mainGrammar(), nullptr);
    // Only the root rule: no lexer, and the text counts as styled.
    Lang::Language* onlyRoot = fixture.language("t", "source.only");
    fixture.load(onlyRoot);
    ASSERT_NE(onlyRoot->mainGrammar(), nullptr);
    auto document = lexedDocument(onlyRoot, "abc");
    EXPECT_FALSE(document->hasLexer());
    EXPECT_EQ(document->styledEnd(), 3);
}

TEST(GrammarFile, EscapedBackslashesAreNoReferences)
{
    struct Case {
        QByteArray pattern;
        bool backReference;
        bool gAnchor;
    };
    // Backslashes pair up from the left, and only one left over can escape the character after it.
    // As C++ literals double them, "\\\\1" is two backslashes and a 1, which is an escaped
    // backslash and a plain digit. "\\\\\\1" is three: one pair, then a real reference to group 1.
    const Case cases[] = {
        {"\\1", true, false}, {"\\\\1", false, false}, {"\\\\\\1", true, false}, {"a\\Gb", false, true},
        {"\\\\G", false, false}, {"\\\\\\G\\2", true, true}, {"plain", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patternHasBackReference(c.pattern), c.backReference) << c.pattern.constData();
        EXPECT_EQ(patternHasGAnchor(c.pattern), c.gAnchor) << c.pattern.constData();
    }
}

} // namespace test_GrammarFileTest
