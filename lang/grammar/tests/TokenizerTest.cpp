/*
 * Lexes short texts with small grammars written for each test and compares the outcome as runs of
 * text with their scope names. A grammar goes to a file through GrammarFixture, is loaded into a
 * Language, and a document is lexed with it; scopeRuns then turns the styled bytes into strings.
 * Beyond matching order and captures, the tests pin down the limits: kept end patterns, derived
 * rules, regex steps per line and frame depth. Tests that lower the global step limit must put it
 * back, since it outlives them.
 */
#include "GrammarFixture.h"

#include "lang/grammar/CaptureText.h"
#include "lang/grammar/GrammarRuleTable.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/LexingDriver.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/StepBudget.h"

#include <gtest/gtest.h>

namespace test_TokenizerTest {

namespace {

// Gives one string for each run, the text, "=" and the scope names from the outermost in. A
// leading "~" marks content, text that no token covers. The fixture and its language live only as
// long as this call, so the result is plain strings that do not refer to them.
QStringList lexed(const QByteArray& patterns, const QByteArray& text, const QByteArray& repository = "{}")
{
    GrammarFixture fixture;
    // The patterns and the repository are pasted in as they are, so both must be valid JSON by
    // themselves.
    fixture.write("t", "t.lexer",
                  R"({"scopeName": "source.t", "patterns": )" + patterns + R"(, "repository": )" + repository + "}");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    return scopeRuns(*lexedDocument(language, text));
}

} // namespace

TEST(Tokenizer, MatchingOrderFramesAndEmptyMatches)
{
    struct Case {
        const char* what;
        QByteArray patterns;
        QByteArray text;
        QStringList runs;
    };
    // The pair with "f(){x}y" shows the order at work. After "f()" the look-behind end matches
    // emptily before "{", where the body child matches too. With applyEndPatternLast the child
    // takes "{x}", and the end then matches after "}", leaving "y" outside. Without it the frame
    // closes right after "f()", and "{x}y" is content of the root.
    const Case cases[] = {
        {"the innermost end wins over a child at the same place",
         R"j([{"begin": "/[*]", "end": "[*]/", "name": "comment.block", "patterns": [{"match": "[*]/x", "name": "no"}]}])j",
         "a/*b*/x", {"~a=source.t", "/*=source.t comment.block", "~b=source.t comment.block",
                     "*/=source.t comment.block", "~x=source.t"}},
        {"the first child that matches wins, not the longest",
         R"([{"match": "ab", "name": "short"}, {"match": "abc", "name": "long"}])", "abc",
         {"ab=source.t short", "~c=source.t"}},
        {"an empty match is taken once, then the byte is content",
         R"j([{"match": "(?=x)", "name": "empty"}, {"match": "y", "name": "y"}])j", "xy",
         {"~x=source.t", "y=source.t y"}},
        {"empty begin and end matches cannot cycle",
         R"j([{"begin": "(?=a)", "end": "", "name": "e1"}, {"begin": "(?=a)", "end": "", "name": "e2"}])j", "ab",
         {"~ab=source.t"}},
        {"an open frame goes on across lines",
         R"j([{"begin": "\"", "end": "\"", "name": "string.quoted", "contentName": "inner"}])j", "\"a\nb\"c",
         {"\"=source.t string.quoted", "~a\nb=source.t string.quoted inner", "\"=source.t string.quoted",
          "~c=source.t"}},
        {"a rule that applies its end last lets a child that matches there win",
         R"j([{"begin": "f\\(\\)", "end": "(?<=[)}])", "name": "fn", "applyEndPatternLast": 1,
               "patterns": [{"begin": "[{]", "end": "[}]", "name": "body"}]}])j",
         "f(){x}y", {"f()=source.t fn", "{=source.t fn body", "~x=source.t fn body", "}=source.t fn body",
                     "~y=source.t"}},
        {"without it the end wins where both match",
         R"j([{"begin": "f\\(\\)", "end": "(?<=[)}])", "name": "fn",
               "patterns": [{"begin": "[{]", "end": "[}]", "name": "body"}]}])j",
         "f(){x}y", {"f()=source.t fn", "~{x}y=source.t"}},
        {"a frame an empty begin opened that its empty end would close at once stays to the line's end",
         R"j([{"begin": "(?<=;)", "end": "(?=\n)|(?=y)", "name": "st"}])j", "a;\nbyc",
         {"~a;=source.t", "~\nb=source.t st", "~yc=source.t"}},
        {"one whose empty end holds there only by looking back before it goes on with its children",
         R"j([{"begin": "(?=[a-z])", "end": "(?<=})", "name": "m",
               "patterns": [{"match": "[a-z]+", "name": "id"}, {"begin": "[{]", "end": "[}]", "name": "body"}]}])j",
         "f{}g{}", {"f=source.t m id", "{=source.t m body", "}=source.t m body", "g=source.t m id",
                    "{=source.t m body", "}=source.t m body"}},
        {"a child that could match only further on does not match here",
         R"([{"match": "(?<=a)b", "name": "b"}])", "cbab", {"~cba=source.t", "b=source.t b"}},
    };
    // EXPECT lets the remaining cases run after a failure, and the text streamed behind it tells
    // which rule was broken.
    for (const Case& c : cases)
        EXPECT_EQ(lexed(c.patterns, c.text), c.runs) << c.what;
}

TEST(Tokenizer, CapturesBackReferencesAndCaptureNames)
{
    struct Case {
        const char* what;
        QByteArray patterns;
        QByteArray text;
        QStringList runs;
    };
    // Groups nest by their place in the text: for "((a)b)c" the "a" lies in groups 0, 1 and 2 and
    // shows all three names, while "c" shows only that of group 0. A group with patterns of its
    // own changes this: in "yde" the "d" loses "outer" and reads "two pd", while its neighbour "e"
    // keeps "outer three".
    const Case cases[] = {
        {"the end pattern follows the begin match",
         R"j([{"begin": "<<(\\w+)", "end": "^\\1$", "name": "heredoc"}])j", "<<EOT\na\nEOTX\nEOT\nz",
         {"<<EOT=source.t heredoc", "~\na\nEOTX\n=source.t heredoc", "EOT=source.t heredoc", "~\nz=source.t"}},
        {"begin text is matched literally by the end",
         R"j([{"begin": "q(\\S+)", "end": "\\1", "name": "lit"}])j", "qa.b axb a.b!",
         {"qa.b=source.t lit", "~ axb =source.t lit", "a.b=source.t lit", "~!=source.t"}},
        {"a capture as long as the token replaces its word; nested captures show both rules",
         R"j([{"match": "((a)b)c", "name": "tok", "captures": {"0": {"name": "whole"}, "1": {"name": "one"},
             "2": {"name": "two"}}}])j",
         "abc", {"a=source.t tok whole one two", "b=source.t tok whole one", "c=source.t tok whole"}},
        {"captures inside one lexed with patterns do not show; it drops the names of captures around it",
         R"j([{"match": "x(a(b)c)", "captures": {"1": {"name": "one", "patterns": [{"match": "a", "name": "pa"}]},
             "2": {"name": "two"}}},
             {"match": "y((d)(e))", "captures": {"1": {"name": "outer"},
             "2": {"name": "two", "patterns": [{"match": "d", "name": "pd"}]}, "3": {"name": "three"}}}])j",
         "xabc yde", {"x=source.t", "a=source.t one pa", "~bc=source.t one", "~ =source.t", "y=source.t",
                      "d=source.t two pd", "e=source.t outer three"}},
        {"a capture of an optional group that did not take part writes nothing",
         R"j([{"match": "(x)?y", "name": "tok", "captures": {"1": {"name": "opt"}}}])j", "y",
         {"y=source.t tok"}},
        {"groups are taken in numeric order, so 2 is written before the 10 inside it",
         R"j([{"match": "(a)(b(c)(d)(e)(f)(g)(h)(i)(j))", "name": "tok",
             "captures": {"10": {"name": "ten"}, "2": {"name": "two"}}}])j",
         "abcdefghij", {"a=source.t tok", "bcdefghi=source.t tok two", "j=source.t tok two ten"}},
        {"groups from 16 on colour their own text",
         R"j([{"match": "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)(p)(q)(r)", "name": "tok",
             "captures": {"1": {"name": "g1"}, "17": {"name": "g17"}, "18": {"name": "g18"}}}])j",
         "abcdefghijklmnopqr", {"a=source.t tok g1", "bcdefghijklmnop=source.t tok", "q=source.t tok g17",
                                "r=source.t tok g18"}},
        {"a capture with patterns lexes its text with its children only",
         R"j([{"match": "<([^>]*)>", "name": "tag", "captures": {"1": {"name": "inner",
             "patterns": [{"match": "x", "name": "ex"}, {"begin": "[(]", "end": "[)]", "name": "open"}]}}}])j",
         "<axb(c>d", {"<=source.t tag", "~a=source.t tag inner", "x=source.t tag inner ex",
                      "~b=source.t tag inner", "(=source.t tag inner open", "~c=source.t tag inner open",
                      ">=source.t tag", "~d=source.t"}},
        {"a capture's patterns read the end of its text as the end of the text: \"$\"",
         R"j([{"match": "(\\w+)-", "name": "tok", "captures": {"1": {"name": "word",
             "patterns": [{"match": "\\w$", "name": "last"}]}}}])j",
         "ab-c\n", {"~a=source.t tok word", "b=source.t tok word last", "-=source.t tok", "~c\n=source.t"}},
        {"a capture's patterns read the end of its text as the end of the text: \"\\z\", \"\\Z\", look-ahead",
         R"j([{"match": "\\(([^)]*)\\)", "name": "tok", "captures": {"1": {"name": "in",
             "patterns": [{"match": "\\d\\z", "name": "z"}, {"match": "x\\Z", "name": "zx"},
                          {"match": "y(?!\\))", "name": "y"}]}}}])j",
         "(1x) (12) (y)", {"(=source.t tok", "~1=source.t tok in", "x=source.t tok in zx", ")=source.t tok",
                           "~ =source.t", "(=source.t tok", "~1=source.t tok in", "2=source.t tok in z",
                           ")=source.t tok", "~ =source.t", "(=source.t tok", "y=source.t tok in y",
                           ")=source.t tok"}},
        {"capture references in names, case-mapped in ASCII only",
         R"j([{"match": "<(\\w+)", "name": "entity.tag.${1:/downcase}"}, {"match": "!(\\S+)", "name": "up.${1:/upcase}.$1"}])j",
         "<DIV <div !\xc3\x84i",
         {"<DIV=source.t entity.tag.div", "~ =source.t", "<div=source.t entity.tag.div", "~ =source.t",
          "!\xc3\x84i=source.t up.\xc3\x84I.\xc3\x84i"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lexed(c.patterns, c.text), c.runs) << c.what;
}

// End patterns compiled from begin text are kept by that text: each frame
// must end at its own delimiter, also where another frame compiled the same
// pattern before it, and beyond the number of patterns kept.
TEST(Tokenizer, EndPatternsFromBeginTextEndTheirOwnFrames)
{
    // The text and the runs expected of it grow side by side, so each turn of the loop has to add
    // to both.
    QByteArray text;
    QStringList runs;
    QByteArray previous = "X";
    for (int i = 0; i < Lang::LexingDriver::MaxKeptEndPatterns + 50; ++i) {
        // Every other frame ends with T0; the line inside names another frame's delimiter.
        const QByteArray tag = "T" + QByteArray::number(i % 2 == 1 ? 0 : i + 1);
        // With i = 2 this adds "<<T3", a line "T0" and the closing "T3". A frame given the end
        // pattern of the one before it would close at the "T0" line, and the runs would differ.
        text += "<<" + tag + "\n" + previous + "\n" + tag + "\n";
        // Four runs for a frame: the begin token, the content with the line breaks on both sides
        // of it, the end token, and the line break after it, which is already outside. The end
        // pattern matches between "^" and "$", so it takes neither line break.
        runs << QString::fromLatin1("<<" + tag + "=source.t heredoc")
             << QString::fromLatin1("~\n" + previous + "\n=source.t heredoc")
             << QString::fromLatin1(tag + "=source.t heredoc") << QStringLiteral("~\n=source.t");
        // The first frame has "X" inside, which is no frame's delimiter.
        previous = tag;
    }
    EXPECT_EQ(lexed(R"j([{"begin": "<<(\\w+)", "end": "^\\1$", "name": "heredoc"}])j", text), runs);
}

TEST(Tokenizer, CaptureTextSubstitutions)
{
    // Stands in for a match: group 1 holds characters special to a pattern, group 2 has mixed
    // case, and any other number gives empty text.
    const GroupText groups = [](int group) -> QByteArray {
        return group == 1 ? QByteArray("a.b (c)") : group == 2 ? QByteArray("Mixed") : QByteArray();
    };
    // Each special character gets a backslash, the space and the tab included; the "z" stays bare.
    EXPECT_EQ(escapeForPattern("-\\{}*+?|^$.,[]()# \tz"), "\\-\\\\\\{\\}\\*\\+\\?\\|\\^\\$\\.\\,\\[\\]\\(\\)\\#\\ \\\tz");
    // Text put into a pattern is escaped, so that "a.b (c)" matches only itself and its brackets
    // open no group. The empty group 9 simply vanishes.
    EXPECT_EQ(substituteBackReferences("^\\1\\9$", groups), "^a\\.b\\ \\(c\\)$");
    // Text put into a name is not escaped. The empty group 99 leaves two dots in a row, while an
    // unknown modifier and a lone "$" stay as written.
    EXPECT_EQ(substituteCaptureNames("x.$2.${2:/upcase}.${2:/downcase}.$99.${2:/other}.$", groups),
              "x.Mixed.MIXED.mixed..${2:/other}.$");
}

// A rule whose name refers to a capture needs a rule of its own for each text substituted. This
// test checks that equal names share one and that their number stops growing at MaxDerivedRules.
TEST(Tokenizer, DerivedRulesAreSharedAndCapped)
{
    GrammarFixture fixture;
    fixture.write("t", "t.lexer", R"j({"scopeName": "source.t", "patterns": [
        {"match": "<(\\w+)", "name": "tag.$1"}, {"match": "\\[(\\w+)", "name": "tag.$1"}]})j");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    // The "<" is at offset 0 and the "[" at offset 5, the first bytes of the two tokens looked up
    // below.
    auto document = lexedDocument(language, "<zq1 [zq1");
    // Two base rules that substitute to the same names share one derived rule.
    EXPECT_EQ(language->mainGrammar()->innermostRule(document->styleAt(0)),
              language->mainGrammar()->innermostRule(document->styleAt(5)));

    // Every word is different, so each asks for a new name, 50 more than the cap admits.
    QByteArray many;
    for (uint32_t i = 0; i < Lang::Lexer::MaxDerivedRules + 50; ++i)
        many += "<n" + QByteArray::number(i) + " ";
    // The table is shared by the whole process, so only its growth can be measured. Taking the
    // size here leaves out the rule that the short document above has already added.
    const uint32_t before = GrammarRuleTable::instance()->size();
    auto big = lexedDocument(language, many);
    EXPECT_LE(GrammarRuleTable::instance()->size() - before, Lang::Lexer::MaxDerivedRules);
    // The text ends in a space, and the last word with its "<" is at least three bytes long, so
    // three bytes back from the end is inside the last token.
    const int64_t last = many.size() - 3;
    // Past the cap the token still gets its scope, with nothing in place of the capture: "tag."
    // instead of "tag.n" and a number.
    EXPECT_EQ(language->mainGrammar()->scopeNames(big->styleAt(last)), "source.t tag.");
}

// A derived rule belongs to its grammar: a language made after another of the
// same grammar is gone gets its own (it once got the first one's, whose grammar
// was freed).
TEST(Tokenizer, DerivedRulesBelongToTheirGrammar)
{
    const QByteArray grammar = R"j({"scopeName": "source.t", "patterns": [
        {"begin": "<(\\w+)", "end": ">", "name": "tag.$1"}]})j";
    {
        // The inner block destroys this fixture before the second one is made, so the two
        // languages never exist together.
        GrammarFixture first;
        first.write("t", "t.lexer", grammar);
        Lang::Language* language = first.language("t", "source.t");
        first.load(language);
        // Lexing is what creates the derived rule "tag.gone", so it has to happen while the first
        // grammar is alive.
        EXPECT_FALSE(scopeRuns(*lexedDocument(language, "<gone>")).isEmpty());
    }
    GrammarFixture second;
    second.write("t", "t.lexer", grammar);
    Lang::Language* language = second.language("t", "source.t");
    second.load(language);
    // The same word again, so that the substituted name equals the one the first grammar made.
    auto document = lexedDocument(language, "<gone x>");
    EXPECT_EQ(language->mainGrammar()->innermostRule(document->styleAt(0))->grammar, language->mainGrammar());
    // Offset 5 is the space after "<gone", content of the open frame, which carries the frame's
    // derived name.
    EXPECT_EQ(language->mainGrammar()->scopeNames(document->styleAt(5)), "source.t tag.gone");
}

// A pattern that back-tracks without end at every byte of a line spends the
// line's one budget of steps, not the regex layer's limit per byte: the rest
// of that line is content, the next line is lexed as ever, and it is said once.
TEST(Tokenizer, LinesThatSpendTheirStepBudgetGoOnAsContent)
{
    // Kept so that the limit can go back as soon as the lexing is done, ahead of the checks, where
    // a failing ASSERT would leave the test early.
    const uint64_t steps = matchStepLimit();
    setMatchStepLimit(20000);
    // Has to exist before the lexing, as the message to be counted is written during it.
    DiagnosticLines diagnostics;
    GrammarFixture fixture;
    fixture.write("t", "t.lexer", R"j({"scopeName": "source.t", "patterns": [
        {"match": "(?=(\\w+\\s?)*!)\\w+", "name": "bang"}, {"match": "q", "name": "q"}]})j");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    // There is no "!" here, so the look-ahead must fail, but only after trying the many ways in
    // which the nested repeats can divide the words. The closing "q" would be a token on any line
    // that still had steps left.
    const QByteArray words = "q aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj q\n";
    // Two lines that overspend with a harmless one between them: the middle line shows that each
    // line gets a fresh budget, and the second long line that the message is not repeated.
    auto document = lexedDocument(language, words + "q z!\n" + words);
    setMatchStepLimit(steps);
    // The byte where the budget ran out is still offered to the rules after
    // the one that spent it; "q z!" has its "!" and matches as ever.
    EXPECT_EQ(scopeRuns(*document),
              QStringList({"q=source.t q", "~ aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj q\n=source.t",
                           "q=source.t bang", "~ =source.t", "z=source.t bang", "~!\n=source.t", "q=source.t q",
                           "~ aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj q\n=source.t"}));
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    ASSERT_NE(driver, nullptr);
    // A line may spend the match limit plus a share for each of its bytes; the long line has 54 of
    // them. The middle line is shorter, so three times this amount bounds the whole document.
    const uint64_t lineBudget = 20000 + StepBudget::StepsPerPosition * uint64_t(words.size());
    EXPECT_LE(driver->regexWork(), 3 * lineBudget);
    int said = 0;
    for (const QString& line : diagnostics.lines())
        said += line.contains("budget") ? 1 : 0;
    // Two lines ran out, yet only one message may appear.
    EXPECT_EQ(said, 1) << diagnostics.lines().join('\n').toStdString();
}

// A line that spends its budget inside a string it opened leaves no string
// open: the lines after it lex as if it had opened nothing, while a frame
// the line began in (the comment) stays open after it, even where the line
// closed it before the budget ran out.
TEST(Tokenizer, ALineThatSpendsItsBudgetLeavesTheFramesItBeganIn)
{
    const uint64_t steps = matchStepLimit();
    setMatchStepLimit(20000);
    DiagnosticLines diagnostics;
    GrammarFixture fixture;
    // Only the string rule contains the costly pattern, so a line can overspend only inside
    // quotes. "comment" and "pre" include the whole grammar, which lets a string open within them.
    // "pre" ends at the line's end unless a backslash stands before it, so a backslash carries it
    // over to the next line.
    fixture.write("t", "t.lexer", R"j({"scopeName": "source.t", "patterns": [
        {"begin": "\"", "end": "\"", "name": "string", "patterns": [{"match": "(?=(\\w+\\s?)*!)\\w+", "name": "bang"}]},
        {"begin": "/[*]", "end": "[*]/", "name": "comment", "patterns": [{"include": "$self"}]},
        {"begin": "#", "end": "(?<!\\\\)$", "name": "pre", "patterns": [{"include": "$self"}]},
        {"match": "q", "name": "q"}]})j");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    // The steps run out within the string, so its closing quote is never reached as an end.
    const QByteArray spent = "\"x aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj x\" q\n";
    // If the string were still open, the first quote here would close it and the tokens inside and
    // outside the quotes would change places.
    const QByteArray after = "q \"q\" q\n";
    const QByteArray rest = "q*/q\n";
    // Lexes the first part alone and then with the text after it, and drops as many runs as the
    // first part gave. What remains are the runs of the text, which can be compared whatever came
    // before it.
    const auto runsAfter = [&](const QByteArray& first, const QByteArray& text) {
        QStringList runs = scopeRuns(*lexedDocument(language, first + text));
        return runs.mid(scopeRuns(*lexedDocument(language, first)).size());
    };
    // Each first line ends in a run of its own that the next line's runs do not join.
    const QStringList plain = runsAfter("q\n", after);
    // The string is opened and overspent on a line that began in no frame, so the next line must
    // read like the plain one.
    const QStringList spentRuns = runsAfter(spent, after);
    const QStringList inComment = runsAfter("/*q\n", rest);
    const QStringList spentInComment = runsAfter("/*q\n" + spent, rest);
    // The line begins in the comment and closes it before overspending. That closing is undone
    // along with the string, so the next line is still in the comment.
    const QStringList spentAfterComment = runsAfter("/*q\n*/" + spent, rest);
    // A frame the line began in that ends at the line's end still ends there.
    const QStringList spentInLine = runsAfter("#q\\\n" + spent, after);
    setMatchStepLimit(steps);
    EXPECT_EQ(spentRuns, plain);
    EXPECT_EQ(spentInLine, plain);
    EXPECT_EQ(spentInComment, inComment);
    EXPECT_EQ(spentAfterComment, inComment);
    // The checks above only compare lists with each other; this one ties them to a known run.
    EXPECT_EQ(plain.first(), "q=source.t q");
}

// A look-ahead that reads to the line's end, tried at every "=" of a long
// minified line, reads the line once, not once per "=": the work grows with
// the line, and the tokens are those of a look-ahead read in full.
TEST(Tokenizer, LookAheadsToTheLineEndCostLinearWorkOnALongLine)
{
    GrammarFixture fixture;
    fixture.write("t", "t.lexer", R"j({"scopeName": "source.t", "patterns": [
        {"match": "(?<![!=])(=)(?!=)(?=\\s*\\S)(?!\\s*.*=>\\s*$)", "name": "assign"},
        {"match": "\\w+", "name": "word"}]})j");
    Lang::Language* language = fixture.language("t", "source.t");
    fixture.load(language);
    // For the first two "=" the rest of the line ends in "=>", which the negative look-ahead
    // rejects, so they are content. After the third only ">" is left, so it is an "assign".
    EXPECT_EQ(scopeRuns(*lexedDocument(language, "a=1;b=c=>\n")),
              QStringList({"a=source.t word", "~==source.t", "1=source.t word", "~;=source.t", "b=source.t word",
                           "~==source.t", "c=source.t word", "==source.t assign", "~>\n=source.t"}));
    // Returns the regex steps spent on one line of that many "a=b;", or 0 without a LexingDriver.
    const auto work = [&](int repeats) {
        auto document = lexedDocument(language, QByteArray("a=b;").repeated(repeats) + "\n");
        auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
        return driver ? driver->regexWork() : 0;
    };
    const uint64_t line = work(500);
    const uint64_t longer = work(2000);
    // Zero would mean that nothing was measured, and the comparison below would say nothing about
    // growth.
    ASSERT_GT(line, 0u);
    // The line grows fourfold, from 2000 to 8000 bytes before its line break. Linear work grows
    // about 4 times and quadratic work about 16 times, so a bound of 6 tells them apart with some
    // room for fixed costs.
    EXPECT_LT(longer, 6 * line) << line << " then " << longer;
}

TEST(Tokenizer, FrameDepthIsCapped)
{
    // Nesting beyond the cap writes begin tokens without opening frames.
    QByteArray deep(2000, '(');
    // The rule includes itself, so every "(" asks for one frame more, and none is closed before
    // the "x".
    const QStringList nested = lexed(
        R"j([{"begin": "[(]", "end": "[)]", "name": "p", "patterns": [{"include": "$self"}]}])j", deep + "x");
    ASSERT_FALSE(nested.isEmpty());
    // Only the start of the run goes into the message, as the whole name list repeats "p" for
    // every open frame.
    EXPECT_TRUE(nested.last().startsWith("~x=source.t p p")) << nested.last().left(40).toStdString();
    // Each open frame adds one " p" to the names of "x". The count is one below the cap, because
    // the level of "source.t" adds none.
    EXPECT_EQ(nested.last().count(" p"), int(Lang::LexingDriver::MaxFrameDepth) - 1);
}

} // namespace test_TokenizerTest
