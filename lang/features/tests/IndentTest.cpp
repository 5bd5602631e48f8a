#include "FeatureFixture.h"

#include "lang/features/DocumentIndent.h"
#include "lang/features/Indent.h"
#include "lang/features/IndentFileReader.h"
#include "lang/grammar/Lexer.h"
#include "text/document/LexingDriver.h"
#include "text/document/Document.h"

#include <gtest/gtest.h>

namespace test_IndentTest {

namespace {

const char* braceGrammar = R"({"scopeName": "source.b", "patterns": [
    {"match": "//.*", "name": "comment.line"},
    {"begin": "\"", "end": "\"", "name": "string.quoted"}]})";

const char* braceRules = R"j({
    "statements": [{"match": ";", "delimiter": true}],
    "blocks": [
        {"name": "brace", "begin": {"match": "\\{", "this": {"baseLine": "block", "offset": "+0"},
                                     "next": {"baseLine": "block", "offset": "+1"}},
         "end": {"match": "\\}", "this": {"baseLine": "begin", "offset": "+0"}}},
        {"name": "paren", "begin": {"match": "\\("}, "end": {"match": "\\)"}}],
    "delimiter": {"block": "brace",
                  "statement": {"lineBreak": false, "next": {"baseLine": "block", "offset": "+1"},
                                "subline": {"offset": "+1"}}},
    "triggers": [{"match": "\\}"}]
})j";

struct BraceLanguage {
    BraceLanguage()
    {
        fixture.write("b", "b.lexer", braceGrammar);
        fixture.write("b", "b.indent", braceRules);
        language = fixture.language("b", "source.b");
    }
    // Indentation written as spaces, so that the expected texts show the widths.
    std::shared_ptr<Document> document(const QByteArray& text)
    {
        auto document = fixture.document(language, text);
        document->setUseTabPosition(0);
        return document;
    }

    FeatureFixture fixture;
    Lang::Language* language = nullptr;
};

QByteArray text(Document& document)
{
    return document.textBytes(0, document.length());
}

// The text inserted and lexed on this thread inside an edit group, which
// queues no pass of its own: the passes after the lexer have not run. The
// group stays open.
void lexInsideAnEditGroup(Document& document, const QByteArray& text)
{
    document.enterEditGroup();
    document.insertBytes(0, text.constData(), text.size());
    document.flushPendingModification();
    document.prepareBackgroundPasses(nullptr);
    const std::atomic<uint8_t> go{0};
    document.lexer()->run(document.length(), go);
}

} // namespace

TEST(IndentRules, ItemsEffectsAndDroppedElements)
{
    FeatureFixture fixture;
    FeatureDiagnostics diagnostics;
    const QString path = fixture.write("r", "r.indent", R"j({
        "masks": [{"match": "#.*"}, {"match": ""}],
        "streams": [{"scope": "string"}, {"match": "x"}],
        "blocks": [{"name": "no end", "begin": {"match": "a"}},
                   {"name": "b", "begin": {"match": "b", "next": {"baseLine": "Begin", "offset": "+1t"}},
                    "end": {"match": "c", "this": {"baseLine": "-1", "offset": "column-2"}}},
                   {"name": "wrong", "begin": {"match": "d"}, "end": {"match": "e"}, "name": 3},
                   {"name": "far", "begin": {"match": "f", "this": {"baseLine": "200000", "offset": "40"},
                                             "next": {"baseLine": "3", "offset": "+20"}},
                    "end": {"match": "g", "this": {"offset": "-40"}}}],
        "tags": [{"begin": "(", "end": "h"}],
        "delimiter": {"block": "b"},
        "triggers": [{"match": ""}, {"match": "\\}"}, {"match": "(", "scope": "x"}]
    })j");
    Lang::Language* language = fixture.language("r", "source.r");
    Lang::Indent* rules = Lang::Indent::of(*language);
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->items.size(), 4u) << "mask, stream, blocks b and far";
    EXPECT_EQ(rules->items[0]->kind, Lang::IndentMask);
    EXPECT_EQ(rules->items[1]->kind, Lang::IndentStream);
    EXPECT_EQ(rules->items[2]->name, "b");
    EXPECT_EQ(rules->items[2]->id, 2u) << "dropped elements take no id";
    EXPECT_EQ(rules->delimiter.blockId, 2);
    EXPECT_EQ(rules->triggers.size(), 1u);
    EXPECT_FALSE(diagnostics.lines().isEmpty()) << "the wrong-typed name is reported";

    const Lang::LineEffect next = rules->items[2]->slot(Lang::IndentSlot::Match)->nextEffect;
    EXPECT_EQ(next.base(), Lang::LineEffect::BaseBegin);
    EXPECT_EQ(next.offsetMode(), Lang::LineEffect::OffsetRelative);
    EXPECT_EQ(next.offset(), 1);
    EXPECT_EQ(next.unit(), Lang::LineEffect::UnitTab);
    const Lang::LineEffect end = rules->items[2]->slot(Lang::IndentSlot::End)->thisEffect;
    EXPECT_TRUE(end.isThis());
    EXPECT_EQ(end.base(), Lang::LineEffect::BaseThis);
    EXPECT_EQ(end.baseNumber(), -1);
    EXPECT_EQ(end.offsetMode(), Lang::LineEffect::OffsetColumn);
    EXPECT_EQ(end.offset(), -2);

    const Lang::IndentMatcher* far = rules->items[3]->slot(Lang::IndentSlot::Match);
    EXPECT_EQ(far->thisEffect.base(), Lang::LineEffect::BaseAbsolute);
    EXPECT_EQ(far->thisEffect.baseNumber(), 100000);
    EXPECT_EQ(far->thisEffect.offsetMode(), Lang::LineEffect::OffsetAbsolute);
    EXPECT_EQ(far->thisEffect.offset(), Lang::LineEffect::MaxOffset) << "clamped to the field, never wrapped negative";
    EXPECT_EQ(far->nextEffect.baseNumber(), 3);
    EXPECT_EQ(far->nextEffect.offset(), 16);
    EXPECT_EQ(rules->items[3]->slot(Lang::IndentSlot::End)->thisEffect.offset(), -16);
}

TEST(IndentRules, MasksOnlyGiveNoEngineAndAMissingFileKeepsTheRules)
{
    FeatureFixture fixture;
    fixture.write("m", "m.lexer", braceGrammar);
    fixture.write("m", "m.indent", R"({"masks": [{"match": "#.*"}]})");
    Lang::Language* language = fixture.language("m", "source.b");
    ASSERT_TRUE(Lang::Indent::of(*language));
    auto document = fixture.document(language, "a\n");
    EXPECT_EQ(document->indentEngine(), nullptr);

    Lang::Indent* before = Lang::Indent::of(*language);
    EXPECT_FALSE(Lang::readIndentFile(*language, fixture.dir.path() + "/m/missing.indent"));
    EXPECT_EQ(Lang::Indent::of(*language), before);
}

TEST(DocumentIndent, AutoFormatRestoresBlockIndentation)
{
    BraceLanguage brace;
    auto document = brace.document("int f()\n{\nx;\nif (a) {\ny;\n// note\n}\n\n}\n");
    ASSERT_TRUE(document->indentEngine());
    EXPECT_TRUE(document->autoFormatLines(0, document->lineCount() - 1, 200));
    EXPECT_EQ(text(*document), "int f()\n{\n    x;\n    if (a) {\n        y;\n        // note\n    }\n\n}\n");

    // Formatting an indented text again changes nothing.
    runLexerTaskNow(*document);
    const QByteArray formatted = text(*document);
    document->autoFormatLines(0, document->lineCount() - 1, 200);
    EXPECT_EQ(text(*document), formatted);
}

TEST(DocumentIndent, ADelimiterBlockWithItemIdZeroIsABlock)
{
    FeatureFixture fixture;
    fixture.write("z", "z.lexer", braceGrammar);
    fixture.write("z", "z.indent", R"j({
        "blocks": [{"name": "brace", "begin": {"match": "\\{", "next": {"baseLine": "block", "offset": "+1"}},
                    "end": {"match": "\\}", "this": {"baseLine": "begin", "offset": "+0"}}}],
        "delimiter": {"block": "brace", "statement": {"lineBreak": false}}})j");
    Lang::Language* language = fixture.language("z", "source.b");
    ASSERT_EQ(Lang::Indent::of(*language)->delimiter.blockId, 0);
    auto document = fixture.document(language, "{\nx\n}\n");
    document->setUseTabPosition(0);
    EXPECT_TRUE(document->autoFormatLines(0, 2, 200));
    EXPECT_EQ(text(*document).toStdString(), "{\n    x\n}\n");
}

TEST(DocumentIndent, NewLineWidthAndTriggers)
{
    BraceLanguage brace;
    auto document = brace.document("void g()\n{\n    if (a) {\n\n}");
    ASSERT_TRUE(document->indentEngine());
    EXPECT_EQ(document->indentationForLine(3), 8) << "inside the inner block";
    EXPECT_EQ(document->indentationForLine(2), 4);

    // The closing brace triggers; a brace in a comment or before the caret's line start does not.
    const int64_t close = document->length();
    EXPECT_TRUE(document->indentEngine()->triggersFormatting(close));
    EXPECT_FALSE(document->indentEngine()->triggersFormatting(close - 1)) << "at a line start";
    EXPECT_TRUE(document->autoFormatAt(close));
    EXPECT_EQ(text(*document), "void g()\n{\n    if (a) {\n\n    }");
}

// Rules that say they do not re-indent still give a new line its width,
// but leave every line with text as it stands, also on a trigger.
TEST(DocumentIndent, RulesThatDoNotReindentOnlyPlaceNewLines)
{
    FeatureFixture fixture;
    fixture.write("k", "k.lexer", braceGrammar);
    fixture.write("k", "k.indent", QByteArray(braceRules).replace("{\n", "{\n    \"reindent\": false,\n"));
    Lang::Language* language = fixture.language("k", "source.b");
    EXPECT_TRUE(language->indentKeepsLines);
    const QByteArray code = "void g()\n{\n    x;\n    if (a) {\n\n}";
    auto document = fixture.document(language, code);
    ASSERT_TRUE(document->indentEngine());
    EXPECT_FALSE(document->reindentsLinesAt(-1));
    EXPECT_EQ(document->indentationForLine(4), 8);
    EXPECT_FALSE(document->autoFormatLines(0, document->lineCount() - 1, 200));
    EXPECT_FALSE(document->autoFormatAt(document->length()));
    EXPECT_EQ(text(*document), code);
}

TEST(DocumentIndent, EditsInvalidateAndThePassResumes)
{
    BraceLanguage brace;
    auto document = brace.document("{\na;\n}\n");
    auto* engine = static_cast<Lang::DocumentIndent*>(document->indentEngine());
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->progress(), document->length());
    const uint32_t braceState = engine->stateAt(0);
    EXPECT_NE(braceState, 0u);
    EXPECT_NE(engine->stateAt(3), braceState) << "the statement delimiter is a token of its own";

    // Two neighbouring tokens of one item and slot stay two runs.
    auto twice = brace.document("{{\n}}\n");
    auto* twiceEngine = static_cast<Lang::DocumentIndent*>(twice->indentEngine());
    EXPECT_EQ(twiceEngine->stateAt(0), twiceEngine->stateAt(1));

    document->insertBytes(2, "b;\n", 3);
    runLexerTaskNow(*document);
    EXPECT_EQ(engine->progress(), document->length());
    EXPECT_EQ(engine->stateAt(0), braceState) << "before the edit nothing was recomputed";
    auto fresh = brace.document(document->textBytes(0, document->length()));
    auto* freshEngine = static_cast<Lang::DocumentIndent*>(fresh->indentEngine());
    for (int64_t p = 0; p < document->length(); ++p)
        EXPECT_EQ(engine->stateAt(p) & ~0x1Fu, freshEngine->stateAt(p) & ~0x1Fu) << "the rerun gives the same marks at " << p;
    EXPECT_TRUE(document->autoFormatLines(0, 3, 200));
    EXPECT_EQ(text(*document), "{\n    b;\n    a;\n}\n");

    // Formatting a range the pass has not reached does nothing.
    const std::atomic<uint8_t> stop{1};
    // Inside an edit group the insert queues no background pass, which could
    // otherwise reach the range before the tasks are stopped.
    document->enterEditGroup();
    document->insertBytes(0, "x;\n", 3);
    document->leaveEditGroup();
    document->flushPendingModification();
    document->stopBackgroundTasks();
    engine->pass(document->length(), stop);
    EXPECT_FALSE(engine->needsFormatting(0, 3));
}

TEST(DocumentIndent, AnEditsPassAnswersOnlyTheScopesOfTheLinesItReads)
{
    // Every word gets a scope of its own.
    FeatureFixture fixture;
    fixture.write("w", "w.lexer", R"J({"scopeName": "source.w", "patterns": [
        {"match": "w(\\d+)", "name": "word.n$1"}]})J");
    fixture.write("w", "w.indent", braceRules);
    Lang::Language* language = fixture.language("w", "source.w");
    auto edited = fixture.document(language, "{\nw0;\n}\n");
    Lang::Indent* rules = Lang::Indent::of(*language);
    ASSERT_TRUE(rules);
    const uint32_t answered = rules->scopeCount();
    // Another document of the language gives the grammar thousands of scope
    // ids that no pass has answered, as a recycle of ids in a huge file does.
    auto other = std::make_shared<Document>();
    other->setLanguage(language);
    other->stopBackgroundTasks();
    QByteArray words;
    for (int i = 1; i <= 4000; ++i)
        words += "w" + QByteArray::number(i) + ";\n";
    lexInsideAnEditGroup(*other, words);
    other->leaveEditGroup();
    ASSERT_GT(language->mainGrammar()->scopeCount(), 4000u);
    // A new line in the first document: its pass reads a line or two, and
    // the width of the new line waits for it.
    edited->insertBytes(edited->lineEnd(1), "\n", 1);
    runLexerTaskNow(*edited);
    EXPECT_LE(rules->scopeCount(), answered + 8);
    EXPECT_EQ(edited->indentationForLine(2), edited->indentSize());
}

TEST(DocumentIndent, AWaitInsideAnEditRunsThePassOnlyAsFarAsAWaitForIndentationAsks)
{
    // A file just opened: the lexer is through it, the indentation pass not yet.
    BraceLanguage brace;
    auto document = std::make_shared<Document>();
    document->setLanguage(brace.language);
    document->stopBackgroundTasks();
    QByteArray blocks;
    while (blocks.size() < 300000)
        blocks += "if (a) {\nb;\n}\n";
    lexInsideAnEditGroup(*document, blocks);
    auto* engine = static_cast<Lang::DocumentIndent*>(document->indentEngine());
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->progress(), 0);

    // A typed letter waits for the token classes before it: the indentation
    // pass, a whole file's work, is left to the background.
    EXPECT_TRUE(document->waitForStylingBefore(document->length(), 30000));
    EXPECT_EQ(engine->progress(), 0);
    // A new line's width waits for the pass up to its line, not past it.
    const int64_t line = 4;
    EXPECT_TRUE(document->waitForStylingAt(document->positionFromLine(line), 30000));
    EXPECT_GE(engine->progress(), document->positionFromLine(line));
    EXPECT_LT(engine->progress(), document->positionFromLine(line + 1));
    document->leaveEditGroup();
    EXPECT_EQ(document->indentationForLine(1), document->indentSize());
}

// The shipped C rules, and about 100 KB of C blocks in them, for Enters far apart.
Lang::Language* shippedC(FeatureFixture& fixture)
{
    return fixture.language(qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/editor/schemes/c", "source.c");
}

QByteArray cBlocks()
{
    QByteArray blocks;
    while (blocks.size() < 100000)
        blocks += "void f(void)\n{\n    if (x) {\n        y();\n    }\n}\n";
    return blocks;
}

// Lexes the document to its end and counts the positions whose indentation
// marks differ from those of a fresh document of the same text.
int64_t marksUnlikeAFreshDocuments(FeatureFixture& fixture, Lang::Language* language, Document& document)
{
    auto fresh = fixture.document(language, document.textBytes(0, document.length()));
    runLexerTaskNow(document);
    auto* engine = static_cast<Lang::DocumentIndent*>(document.indentEngine());
    auto* freshEngine = static_cast<Lang::DocumentIndent*>(fresh->indentEngine());
    int64_t differing = 0;
    for (int64_t p = 0; p < document.length(); ++p)
        differing += (engine->stateAt(p) & ~0x1Fu) != (freshEngine->stateAt(p) & ~0x1Fu) ? 1 : 0;
    return differing;
}

TEST(ShippedIndentRules, ANewLineFarFromTheLastEditsPassesOverTheMarksBetween)
{
    FeatureFixture fixture;
    Lang::Language* language = shippedC(fixture);
    auto document = fixture.document(language, cBlocks());
    auto* engine = static_cast<Lang::DocumentIndent*>(document->indentEngine());
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->progress(), document->length());

    // Enters as the editor's auto format makes them, each waiting for the
    // pass only up to its new line, each far from the one before: the pass
    // of the next one starts at the last new line.
    document->enterEditGroup();
    auto enter = [&](int64_t line) {
        document->insertBytes(document->lineEnd(line), "\n", 1);
        document->flushPendingModification();
        const int64_t walked = engine->markedRunsWalked();
        EXPECT_TRUE(document->waitForStylingAt(document->positionFromLine(line + 1), 30000));
        return engine->markedRunsWalked() - walked;
    };
    for (const int tenth : {9, 1, 5, 3, 7})
        EXPECT_LT(enter(document->lineCount() * tenth / 10), 50) << "the marks since the last Enter, at tenth " << tenth;
    document->leaveEditGroup();

    EXPECT_EQ(marksUnlikeAFreshDocuments(fixture, language, *document), 0)
        << "the marks after the pass are a fresh document's";
}

// The width of a new line stops the pass at the line; the rest of what its
// Enter unmarked is marked then too, or the pass of the next Enter, far
// away, would first take the runs' gap back to it and then forth again:
// megabytes moved twice more in a big file.
TEST(ShippedIndentRules, ANewLinesWidthLeavesNothingUnmarkedAfterIt)
{
    FeatureFixture fixture;
    Lang::Language* language = shippedC(fixture);
    auto document = fixture.document(language, cBlocks());
    auto* engine = static_cast<Lang::DocumentIndent*>(document->indentEngine());
    ASSERT_TRUE(engine);

    document->enterEditGroup();
    for (const int tenth : {9, 1, 5}) {
        const int64_t line = document->lineCount() * tenth / 10;
        document->insertBytes(document->lineEnd(line), "\n", 1);
        document->flushPendingModification();
        ASSERT_TRUE(document->waitForStylingAt(document->positionFromLine(line + 1), 30000));
        const int64_t after = engine->progress();
        EXPECT_NE(engine->stateAt(after), 0u) << "unmarked at the pass's stop, at tenth " << tenth;
        EXPECT_GE(after, document->positionFromLine(line + 2)) << "at tenth " << tenth;
    }
    document->leaveEditGroup();

    EXPECT_EQ(marksUnlikeAFreshDocuments(fixture, language, *document), 0)
        << "the marks after the pass are a fresh document's";
}

} // namespace test_IndentTest

namespace test_IndentTest {

TEST(ShippedIndentRules, AutoFormatRestoresStrippedIndentation)
{
    struct Case {
        const char* folder;
        const char* scope;
        QByteArray indented;
    };
    const Case cases[] = {
        {"c", "source.c",
         "int main(void)\n{\n    int a = 0; /* { */\n    if (a) {\n        a++;\n    }\n    for (;;) {\n"
         "        call(\"}\", a);\n    }\n    return a;\n}\n"},
        // Case labels at the level of their switch, every statement up to the
        // next label one level deeper.
        {"c", "source.c",
         "void f(int x)\n{\n    switch (x) {\n    case 1:\n        h();\n        h();\n        break;\n"
         "    case 2: {\n        int y = x ? 1 : 2;\n        g(y);\n        break;\n    }\n    default:\n"
         "        g(x);\n        g(x);\n    }\n    x++;\n}\n"},
        // A comment after a preprocessor line, on its line or the next, is no
        // continuation of it; only a backslash continues a directive.
        {"c", "source.c",
         "#include <stdio.h> // c\n/* a */\nint a;\n#define A 1\n// b\n\n/* c1 */\nint b;\n"},
        // Braces that close on their line leave the next line in the block around them.
        {"c", "source.c",
         "static void f(void){}\nint a[] = {1, 2};\nint main(void)\n{\n    if (a[0]) { f(); }\n    return a[1];\n}\n"},
        {"cpp", "source.cpp", "#include <vector> // c\n// d\nint a;\n#define A 1\n/* e */\nint b;\n"},
        {"cpp", "source.cpp",
         "int f(E e)\n{\n    switch (e) {\n    case E::A:\n        g();\n        return 1;\n    default:\n"
         "        g();\n        return 2;\n    }\n}\n"},
        {"javascript", "source.js", "function f() {\n    let a = [1, 2];\n    if (a) {\n        g();\n    }\n}\n"},
        {"json", "source.json", "{\n    \"a\": 1,\n    \"b\": {\n        \"c\": 2\n    }\n}\n"},
        {"xml", "text.xml",
         "<?xml version=\"1.0\"?>\n<a>\n    <b>text</b>\n    <c>\n        <d/>\n        words\n    </c>\n</a>\n"},
    };
    const QString schemes = qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/editor/schemes/";
    for (const Case& c : cases) {
        FeatureFixture fixture;
        Lang::Language* language = fixture.language(schemes + c.folder, c.scope);
        QByteArray stripped;
        for (const QByteArray& line : c.indented.split('\n'))
            stripped += line.trimmed() + '\n';
        stripped.chop(1);
        auto document = fixture.document(language, stripped);
        document->setUseTabPosition(0);
        ASSERT_TRUE(document->indentEngine()) << c.folder;
        EXPECT_TRUE(document->autoFormatLines(0, document->lineCount() - 1, 2000)) << c.folder;
        EXPECT_EQ(document->textBytes(0, document->length()).toStdString(), c.indented.toStdString()) << c.folder;
    }
}

// The width Enter gives the line after the last one of each text. Braces that
// close on their own line end a statement there: the next line stays in the
// block around them, not in the block they opened.
TEST(ShippedIndentRules, NewLineAfterBracesThatCloseOnTheirLine)
{
    struct Case {
        QByteArray code;
        int expected;
    };
    const Case cases[] = {
        {"void f(void){}\n", 0},
        {"    void f(void){}\n", 4},
        {"if (x) { y(); }\n", 0},
        {"int a[] = {1, 2};\n", 0},
        {"{\n", 4},
        {"void g(void)\n{\n    if (x) { y(); }\n", 4},
        {"void g(void)\n{\n    int a[] = {1, 2};\n", 4},
        {"void g(void)\n{\n    if (x) {\n", 8},
        {"void g(void)\n{\n    if (x) {\n        y();\n    } else { z(); }\n", 4},
    };
    FeatureFixture fixture;
    Lang::Language* language =
        fixture.language(qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/editor/schemes/c", "source.c");
    for (const Case& c : cases) {
        auto document = fixture.document(language, c.code);
        ASSERT_TRUE(document->indentEngine());
        EXPECT_EQ(document->indentationForLine(document->lineCount() - 1), c.expected) << c.code.toStdString();
    }
}

} // namespace test_IndentTest
