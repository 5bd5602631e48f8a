#include "GrammarFixture.h"

#include "lang/grammar/Language.h"
#include "lang/grammar/LexingDriver.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/document/TaskRecord.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace test_RelexTest {

namespace {

// Comments, strings with escapes, a heredoc that follows its begin, \G-anchored
// children and captures: everything a restart has to rebuild.
const QByteArray cLikeLexer = R"j({"scopeName": "source.c", "patterns": [
    {"begin": "/[*]", "end": "[*]/", "name": "comment.block"},
    {"match": "//.*$", "name": "comment.line"},
    {"begin": "\"", "end": "\"", "name": "string.quoted", "patterns": [{"match": "\\\\.", "name": "escape"}]},
    {"begin": "<<(\\w+)", "end": "^\\1$", "name": "heredoc"},
    {"begin": "@", "end": "(?=;)", "name": "anchored", "patterns": [{"match": "\\G\\w+", "name": "first"},
                                                                    {"match": "\\w+", "name": "rest"}]},
    {"match": "\\b(if|else)\\b(\\s*)(\\()", "captures": {"1": {"name": "keyword"}, "3": {"name": "paren"}}},
    {"match": "\\b[0-9]+\\b", "name": "number"}]})j";

std::vector<uint32_t> wordsOf(Document& document)
{
    std::vector<uint32_t> words;
    for (int64_t i = 0; i < document.length(); ++i)
        words.push_back(document.styleAt(i));
    return words;
}

} // namespace

TEST(Relex, IncrementalEqualsFreshAfterRandomEdits)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    const QByteArray start = "int a = 1; /* note */ if (a) { \"s\\\"t\"; }\n<<EOT\nx\nEOT\n@abc def;\n// end\n";
    auto document = lexedDocument(language, start.repeated(4));
    const char* pieces[] = {"/*", "*/", "\"", "\\", "\n", "<<EOT", "EOT", "if (", "@", ";", "x", "12 ", "//"};
    std::mt19937 random(39);
    for (int edit = 0; edit < 1000; ++edit) {
        const int64_t length = document->length();
        const int64_t at = length > 0 ? static_cast<int64_t>(random() % static_cast<uint32_t>(length + 1)) : 0;
        if (random() % 3 == 0 && length > 0) {
            document->deleteChars(std::min(at, length - 1), 1 + static_cast<int64_t>(random() % 4));
        } else {
            const char* piece = pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
            document->insertBytes(at, piece, static_cast<int64_t>(strlen(piece)));
        }
        if (document->length() > 4000)
            document->deleteChars(0, document->length() - 4000);
        lexNow(*document);
        ASSERT_EQ(document->styledEnd(), document->length());
        const QByteArray text = document->textBytes(0, document->length());
        auto fresh = lexedDocument(language, text);
        ASSERT_EQ(wordsOf(*document), wordsOf(*fresh)) << "after edit " << edit << ":\n" << text.constData();
    }
}

TEST(Relex, EditsThatMeetAStoppedRunEqualAFreshLex)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    const QByteArray start = "int a = 1; /* note */ if (a) { \"s\\\"t\"; }\n<<EOT\nx\nEOT\n@abc def;\n// end\n";
    auto document = lexedDocument(language, start.repeated(40));
    const char* pieces[] = {"/*", "*/", "\"", "\n", "<<EOT", "EOT", "@", ";", "xy", "//"};
    std::mt19937 random(40);
    for (int round = 0; round < 150; ++round) {
        // A few edits, a lexer task stopped wherever it is, a few more edits
        // (before and after what it left dirty), then a whole run.
        for (int part = 0; part < 2; ++part) {
            for (int edit = 0, edits = 1 + static_cast<int>(random() % 3); edit < edits; ++edit) {
                const int64_t length = document->length();
                const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(length + 1));
                if (random() % 3 == 0 && length > 8) {
                    document->deleteChars(std::min(at, length - 1), 1 + static_cast<int64_t>(random() % 6));
                } else {
                    const char* piece = pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
                    document->insertBytes(at, piece, static_cast<int64_t>(strlen(piece)));
                }
            }
            if (part == 1)
                break;
            document->stopBackgroundTasks();
            TaskRecord* task = document->lexerTask();
            task->cancel.store(0);
            const int delay = static_cast<int>(random() % 400);
            std::thread stopper([task, delay] {
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
                task->cancel.store(1);
            });
            document->runLexerTask();
            stopper.join();
        }
        lexNow(*document);
        ASSERT_EQ(document->styledEnd(), document->length()) << round;
        const QByteArray text = document->textBytes(0, document->length());
        auto fresh = lexedDocument(language, text);
        ASSERT_EQ(wordsOf(*document), wordsOf(*fresh)) << "round " << round << ":\n" << text.constData();
    }
}

TEST(Relex, EditsRelexOnlyUntilTheWordsAgree)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    const QByteArray comment = "a /* " + QByteArray(99, 'c').append('\n').repeated(1000) + " */ b /* x */ 1";
    auto document = lexedDocument(language, comment);
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    ASSERT_NE(driver, nullptr);
    struct Step {
        const char* what;
        int64_t at;
        int64_t remove;
        QByteArray insert;
        int64_t atMost;
        int64_t atLeast;
    };
    const Step steps[] = {
        // Two chunks of comment content, then the first write that agrees.
        {"typing early in a long comment", 10, 0, "z", 2 * 40960 + 10, 40960},
        {"typing late in the comment", 100000, 0, "z", 200, 1},
        {"removing the comment's end re-lexes to the end of the text", -1, 2, "", 200000, 10},
        {"restoring it re-lexes the tail again", -2, 0, "*/", 200000, 10},
    };
    for (const Step& step : steps) {
        // -1 stands for the first comment's end, -2 for the position it had.
        static int64_t removedAt = 0;
        const int64_t at = step.at == -1 ? document->textBytes(0, document->length()).indexOf("*/")
                                         : step.at == -2 ? removedAt : step.at;
        removedAt = at;
        if (step.remove > 0)
            document->deleteChars(at, step.remove);
        if (!step.insert.isEmpty())
            document->insertBytes(at, step.insert.constData(), step.insert.size());
        lexNow(*document);
        EXPECT_LE(driver->bytesLexedLastRun(), step.atMost) << step.what;
        EXPECT_GE(driver->bytesLexedLastRun(), step.atLeast) << step.what;
        auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
        EXPECT_EQ(scopeRuns(*document), scopeRuns(*fresh)) << step.what;
    }
}

TEST(Relex, AnEditLooksOnlyAtTheRunsNearItAndRestylesAsAFreshLex)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    // About 16,000 style runs, so that a walk over all of them after every edit shows.
    const QByteArray line = "int f(int a) { if (a) { return 12; } \"s\" return 7; } // c\n";
    auto document = lexedDocument(language, line.repeated(2000));
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    ASSERT_NE(driver, nullptr);
    const int64_t middle = line.size() * 1000;
    struct Step {
        const char* what;
        int64_t at;
        const char* insert;
        bool toTheEnd; // the edit restyles everything after it
    };
    const Step steps[] = {
        {"a letter inside a line", middle + 5, "x", false},
        {"a line end inside a line", middle + 14, "\n", false},
        {"a comment opener turns the rest into comment", middle + 3, "/*", true},
        {"its closer gives the rest back", middle + 5, "*/", true},
        {"a second letter far behind", line.size() * 10 + 1, "y", false},
    };
    for (const Step& step : steps) {
        insertQuietly(*document, step.at, step.insert);
        lexNow(*document);
        const int64_t rest = document->length() - step.at;
        EXPECT_LE(driver->runsWalkedLastRun(), 64) << step.what;
        if (step.toTheEnd)
            EXPECT_GE(driver->bytesLexedLastRun(), rest - line.size()) << step.what;
        else
            EXPECT_LE(driver->bytesLexedLastRun(), 4 * line.size()) << step.what;
        EXPECT_EQ(document->styledEnd(), document->length()) << step.what;
        auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
        ASSERT_EQ(wordsOf(*document), wordsOf(*fresh)) << step.what;
    }
}

// Past the edited stretch, a token whose captures all come out as stored is
// where the lexing meets the old words, as a plain token or content is.
TEST(Relex, TokensWithCapturesEndTheRelexWhereTheyAgree)
{
    GrammarFixture fixture;
    fixture.write("k", "k.lexer", R"j({"scopeName": "source.k", "patterns": [{"match": "(\\w+)(=)(\\d+);",
        "captures": {"1": {"name": "key"}, "2": {"name": "op"}, "3": {"name": "value"}}}]})j");
    Lang::Language* language = fixture.language("k", "source.k");
    fixture.load(language);
    auto document = lexedDocument(language, QByteArray("key=12;\n").repeated(5000));
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    ASSERT_NE(driver, nullptr);
    for (const int64_t at : {int64_t{1}, int64_t{20001}, int64_t{4}}) {
        insertQuietly(*document, at, "x");
        lexNow(*document);
        EXPECT_LE(driver->bytesLexedLastRun(), 64) << at;
        auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
        ASSERT_EQ(wordsOf(*document), wordsOf(*fresh)) << at;
    }
}

// The end token of an inner frame of the same rule has the words the end of
// the outer one had before an opener was typed: the lexing must go on past
// it, or the text after it keeps the old, unnested words.
TEST(Relex, AnEndTokenBelowAFrameOfItsOwnRuleDoesNotEndTheRelex)
{
    GrammarFixture fixture;
    fixture.write("p", "p.lexer", R"j({"scopeName": "source.p", "patterns": [
        {"begin": "\\(", "end": "\\)", "name": "paren", "patterns": [{"include": "$self"}]},
        {"begin": "\\[", "end": "]", "name": "square", "captures": {"0": {"name": "mark"}},
         "patterns": [{"include": "$self"}]},
        {"begin": "\\{", "end": "(x)?}", "name": "brace", "endCaptures": {"1": {"name": "mark"}},
         "patterns": [{"include": "$self"}]}]})j");
    Lang::Language* language = fixture.language("p", "source.p");
    fixture.load(language);
    // The brace's end captures leave its token uncovered: its own word is written whole.
    for (const char* opener : {"(", "[", "{"}) {
        const QByteArray closer = opener[0] == '(' ? ")" : opener[0] == '[' ? "]" : "}";
        auto document = lexedDocument(language, opener + QByteArray("\nab") + closer + " y z\n");
        insertQuietly(*document, 0, opener);
        lexNow(*document);
        auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
        EXPECT_EQ(scopeRuns(*document), scopeRuns(*fresh)) << opener;
    }
}

TEST(Relex, ACancelledRunResumesToTheSameWords)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    const QByteArray text =
        QByteArray("int a = 1; /* note\n more */ if (a) { \"s\\\"t\"; }\n<<EOT\nx\nEOT\n@abc def;\n").repeated(400);
    const auto fresh = lexedDocument(language, text);
    // Stopped after a few milliseconds, wherever that is, then run to the end.
    for (int delay : {0, 2, 5, 20}) {
        auto document = std::make_shared<Document>();
        document->insertBytes(0, text.constData(), text.size());
        document->setLanguage(language);
        document->stopBackgroundTasks();
        LexingDriver* driver = document->lexer();
        ASSERT_NE(driver, nullptr);
        std::atomic<uint8_t> cancel{0};
        std::thread stopper([&cancel, delay] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            cancel.store(1);
        });
        driver->run(document->length(), cancel);
        stopper.join();
        lexNow(*document);
        EXPECT_EQ(document->styledEnd(), document->length()) << delay;
        EXPECT_EQ(wordsOf(*document), wordsOf(*fresh)) << delay;
    }
}

// A region whose children use \G, open over thousands of runs before the
// edit (a header's include guard): the restart does not walk back to its
// opener, yet no child may take the restart for the \G position; a heredoc
// inside it whose opener is \G-anchored still needs the exact position.
TEST(Relex, EditsFarInsideARegionWithAnchoredChildrenEqualAFreshLex)
{
    GrammarFixture fixture;
    fixture.write("g", "g.lexer", R"j({"scopeName": "source.g", "patterns": [
        {"begin": "^#if\\b", "end": "^#endif\\b", "name": "region", "patterns": [
            {"begin": "\\G\\s*<<(\\w+)", "end": "^\\1$", "name": "heredoc",
             "patterns": [{"match": "\\b[0-9]+\\b", "name": "number"}]},
            {"match": "\\G.*", "name": "condition"},
            {"begin": "\\{", "end": "}", "name": "block"},
            {"match": "\\b[0-9]+\\b", "name": "number"}]}]})j");
    Lang::Language* language = fixture.language("g", "source.g");
    fixture.load(language);
    const QByteArray line = "int a = 12; {b 3} 7\n";
    const QByteArray guard = "#if X\n" + line.repeated(3000) + "#endif\n";
    const QByteArray heredoc = "#if <<EOT\n" + line.repeated(3000) + "EOT\n#endif\n";
    struct Step {
        const char* what;
        const QByteArray* text;
        int64_t at;
        const char* insert;
    };
    const Step steps[] = {
        {"a letter far inside", &guard, 6 + line.size() * 1500 + 2, "x"},
        {"a line end far inside", &guard, 6 + line.size() * 1500, "\n"},
        {"a blank at a line start far inside", &guard, 6 + line.size() * 2000, " "},
        {"a letter near the opener", &guard, 6 + line.size() * 2 + 2, "x"},
        {"a letter far inside a heredoc", &heredoc, 10 + line.size() * 1500 + 2, "x"},
        {"a line end far inside a heredoc", &heredoc, 10 + line.size() * 1500, "\n"},
        {"its end line far inside it", &heredoc, 10 + line.size() * 1500, "EOT\n"},
    };
    for (const Step& step : steps) {
        auto document = lexedDocument(language, *step.text);
        insertQuietly(*document, step.at, step.insert);
        lexNow(*document);
        ASSERT_EQ(document->styledEnd(), document->length()) << step.what;
        auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
        EXPECT_EQ(scopeRuns(*document), scopeRuns(*fresh)) << step.what;
    }
}

} // namespace test_RelexTest
