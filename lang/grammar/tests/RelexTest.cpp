#include "GrammarFixture.h"

#include "lang/grammar/Language.h"
#include "lang/grammar/LexAheadChunks.h"
#include "lang/grammar/LexingDriver.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/document/TaskRecord.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <atomic>
#include <chrono>
#include <iterator>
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

// Random edits per shipped language: about a thousand over all of them.
constexpr int ShippedEditsPerLanguage = 72;

std::vector<uint32_t> wordsOf(Document& document)
{
    std::vector<uint32_t> words;
    for (int64_t i = 0; i < document.length(); ++i)
        words.push_back(document.styleAt(i));
    return words;
}

// Sixteen bracket rules, "A" to "a" up to "P" to "p", each of which may
// hold any of them, and numbers.
QByteArray bracketsGrammar()
{
    QByteArray rules;
    for (char rule = 'A'; rule < 'Q'; ++rule) {
        rules += QByteArray("{\"begin\": \"") + rule + "\", \"end\": \"" + char(rule + 32) + "\", \"name\": \"n"
                 + rule + "\", \"patterns\": [{\"include\": \"$self\"}]},";
    }
    return "{\"scopeName\": \"source.w\", \"patterns\": [" + rules + "{\"match\": \"[0-9]+\", \"name\": \"number\"}]}";
}

// A line that nests brackets after the base-16 digits of its number, a number inside.
QByteArray nestedBrackets(int line, int depth)
{
    QByteArray open;
    QByteArray close;
    for (int digit = 0; digit < depth; ++digit) {
        const char rule = static_cast<char>('A' + (line >> (4 * digit) & 15));
        open += rule;
        close.prepend(static_cast<char>(rule + 32));
    }
    return open + "7" + close + '\n';
}

// Lines four brackets deep that meet over 80,000 scope paths.
QByteArray manyScopePaths()
{
    QByteArray text;
    for (int line = 0; line < 40000; ++line)
        text += nestedBrackets(line, 4);
    return text;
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

// Editing makes scope paths that no text holds a few edits later (here a
// rule per distinct word, nested in brackets): their ids are recycled, so a
// grammar whose ids would run out still colours every edit as a grammar with
// ids to spare colours the text lexed afresh.
TEST(Relex, ScopeIdsNoTextHoldsAreRecycled)
{
    const QByteArray lexer = R"j({"scopeName": "source.w", "patterns": [
        {"begin": "[(]", "end": "[)]", "name": "paren", "patterns": [{"include": "$self"}]},
        {"match": "\\b(\\w+)\\b", "name": "word.$1"}]})j";
    const uint32_t capacity = Lang::Lexer::scopeIdCapacity.load();
    Lang::Lexer::scopeIdCapacity = 512;
    GrammarFixture small;
    small.write("w", "w.lexer", lexer);
    Lang::Language* language = small.language("w", "source.w");
    small.load(language);
    Lang::Lexer::scopeIdCapacity = capacity;
    GrammarFixture ample;
    ample.write("w", "w.lexer", lexer);
    Lang::Language* reference = ample.language("w", "source.w");
    ample.load(reference);

    auto document = lexedDocument(language, "ab (cd (ef) gh) ij\n");
    std::mt19937 random(57);
    for (int edit = 0; edit < 1500; ++edit) {
        const int64_t length = document->length();
        const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(length + 1));
        const char piece[2] = {"abcdefgh( ) "[random() % 12], 0};
        document->insertBytes(at, piece, 1);
        if (document->length() > 80)
            document->deleteChars(static_cast<int64_t>(random() % 60), document->length() - 80);
        lexNow(*document);
    }
    EXPECT_LE(language->mainGrammar()->scopeCount(), 512u);
    const QByteArray text = document->textBytes(0, document->length());
    auto fresh = lexedDocument(reference, text);
    for (int64_t i = 0; i < document->length(); ++i) {
        ASSERT_EQ(language->mainGrammar()->scopeNames(document->styleAt(i)),
                  reference->mainGrammar()->scopeNames(fresh->styleAt(i)))
            << "at " << i << " of " << text.constData();
    }
}

// Text lexed after a grammar's ids ran out holds a prefix's id where the
// table could not take its path. Ids freed later (here those of a deleted
// top) must not go to such paths: the relex after the deletion would find
// none of the stored words agreeing with its own and lex on to the end of the
// frame they are in. Nor may a relex read its open frames back from such a
// word (here the line end after the ninth parenthesis, dirty as a run
// stopped there leaves it): it would lack the innermost frame, never agree
// with the stored words and leave the rest coloured as no lex of the text is.
TEST(Relex, AnEditAfterIdsRanOutRelexesOnlyUntilTheWordsAgree)
{
    const uint32_t capacity = Lang::Lexer::scopeIdCapacity.load();
    Lang::Lexer::scopeIdCapacity = 512;
    GrammarFixture fixture;
    fixture.write("w", "w.lexer", R"j({"scopeName": "source.w", "patterns": [
        {"begin": "[(]", "end": "[)]", "name": "paren", "patterns": [{"include": "$self"}]},
        {"begin": "\\[", "end": "\\]", "name": "bracket", "patterns": [{"include": "$self"}]},
        {"match": "\\w+", "name": "word"}]})j");
    Lang::Language* language = fixture.language("w", "source.w");
    fixture.load(language);
    Lang::Lexer::scopeIdCapacity = capacity;
    // The top nests brackets and parentheses after the bits of each line's
    // number, a path per line, until the ids run out; the rest is one frame
    // opened deeper than any path the table took.
    QByteArray top;
    for (int line = 0; line < 200; ++line) {
        QByteArray open;
        QByteArray close;
        for (int depth = 0; depth < 8; ++depth) {
            open += (line >> depth & 1) ? '[' : '(';
            close.prepend((line >> depth & 1) ? ']' : ')');
        }
        top += open + "x" + close + '\n';
    }
    const QByteArray text = top + QByteArray(9, '(') + '\n' + QByteArray("[x] y\n").repeated(1000);
    auto document = lexedDocument(language, text);
    ASSERT_EQ(language->mainGrammar()->scopeCount(), 512u);
    std::vector<uint32_t> rest = wordsOf(*document);
    rest.erase(rest.begin(), rest.begin() + top.size());
    document->deleteChars(0, top.size());
    lexNow(*document);
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    EXPECT_LE(driver->bytesLexedLastRun(), 32);
    EXPECT_EQ(wordsOf(*document), rest);

    driver->invalidate(9, 10);
    lexNow(*document);
    EXPECT_LE(driver->bytesLexedLastRun(), 32);
    EXPECT_EQ(wordsOf(*document), rest);
    EXPECT_EQ(scopeRuns(*document), scopeRuns(*lexedDocument(language, document->textBytes(0, document->length()))));
}

// Lexed ahead on other cores, the words a worker wrote get the grammar's
// ids when the run takes them. Once the ids run out, a path without one of
// its own takes its longest known prefix's, and a relex after an edit reads
// the open frames back from that: the table must take the paths lexing on
// one thread gives it, frames' own paths that no word holds included (here
// begin and end are captures, line ends tokens of their own). Without them,
// the words name fewer frames than the text has, a relex reads back too few
// and agrees with no word up to the end of the text.
// Real files meet far more scope paths than a short text: 100 MB of C
// headers meet about 85,000. A text that meets more than 65,536 must still
// get every scope it has at its end, as the same text alone does, and an
// edit there must relex only until the words agree.
TEST(Relex, ATextOfManyScopePathsKeepsEveryScopeToItsEnd)
{
    const QByteArray grammar = bracketsGrammar();
    const QByteArray top = manyScopePaths();
    // Five deep: paths the top never met.
    QByteArray tail;
    for (int line = 0; line < 40; ++line)
        tail += nestedBrackets(line * 7919, 5);
    std::vector<std::unique_ptr<GrammarFixture>> fixtures;
    auto language = [&] {
        fixtures.push_back(std::make_unique<GrammarFixture>());
        fixtures.back()->write("w", "w.lexer", grammar);
        Lang::Language* made = fixtures.back()->language("w", "source.w");
        fixtures.back()->load(made);
        return made;
    };
    // The first byte whose scope names differ, or -1.
    auto differsAt = [](Lang::Language* a, Document& first, int64_t from, Lang::Language* b, Document& second) {
        for (int64_t i = 0; from + i < first.length() || i < second.length(); ++i) {
            if (from + i >= first.length() || i >= second.length()
                || a->mainGrammar()->scopeNames(first.styleAt(from + i))
                       != b->mainGrammar()->scopeNames(second.styleAt(i)))
                return i;
        }
        return int64_t(-1);
    };
    Lang::Language* big = language();
    auto document = lexedDocument(big, top + tail);
    EXPECT_GT(big->mainGrammar()->scopeCount(), 65536u);
    Lang::Language* alone = language();
    EXPECT_EQ(differsAt(big, *document, top.size(), alone, *lexedDocument(alone, tail)), -1);

    const int64_t at = top.size() + tail.size() / 2 + 5;
    ASSERT_EQ(document->textBytes(at, 1), "7");
    insertQuietly(*document, at, "1");
    lexNow(*document);
    EXPECT_LE(dynamic_cast<Lang::LexingDriver*>(document->lexer())->bytesLexedLastRun(), 32);
    const QByteArray edited = document->textBytes(top.size(), document->length() - top.size());
    Lang::Language* fresh = language();
    EXPECT_EQ(differsAt(big, *document, top.size(), fresh, *lexedDocument(fresh, edited)), -1);
}

// A bracket opened at the top of a big text gives all the text after it
// paths of its own, one level deeper, edit after edit: the ids of the
// paths no word holds any more are freed before the table holds twice
// what the text uses, and the text keeps its scopes.
TEST(Relex, EditsThatNestABigTextAgainFreeTheIdsOfItsOldPaths)
{
    GrammarFixture fixture;
    fixture.write("w", "w.lexer", bracketsGrammar());
    Lang::Language* language = fixture.language("w", "source.w");
    fixture.load(language);
    const QByteArray text = manyScopePaths();
    auto document = lexedDocument(language, text);
    const uint32_t used = language->mainGrammar()->scopeCount();
    for (int edit = 0; edit < 4; ++edit) {
        insertQuietly(*document, 0, "A");
        lexNow(*document);
    }
    // Kept, each edit would add as many again: five times as many.
    EXPECT_LT(language->mainGrammar()->scopeCount(), 4 * used);
    // The last line's number.
    EXPECT_EQ(language->mainGrammar()->scopeNames(document->styleAt(document->length() - 6)),
              "source.w nA nA nA nA nP nD nM nJ number");
}

// A key typed at the end of a minified line of megabytes dirties the whole
// line (a pattern may read to its end), and each wait of the key for the
// styles (auto-format, indentation, the paint) ran the lexer on the typing
// thread until its budget ran out: seconds a key. A wait the lexer cannot
// meet at the pace it kept on the text gives up at once, lexing nothing, and
// leaves the line to the run in the background; a short edit is still waited for.
TEST(Relex, AWaitTheLexerCannotMeetAtItsPaceGivesUpWithoutLexing)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    auto document = std::make_shared<Document>();
    document->setLanguage(language);
    document->stopBackgroundTasks();
    QByteArray line;
    while (line.size() < (1 << 20))
        line += "if (x) { \"a\\\"b\" 12 /* c */ } ";
    document->enterEditGroup();
    document->insertBytes(0, line.constData(), line.size());
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(document->runLexerTaskWithin(600000));
    const auto lexed = std::chrono::steady_clock::now() - began;
    document->leaveEditGroup();
    ASSERT_EQ(document->styledEnd(), document->length());

    // A sixteenth of the time the line took: at four times its pace the lexer
    // would still be a long way short.
    const int32_t budget = static_cast<int32_t>(
        std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(lexed).count() / 16));
    document->enterEditGroup();
    document->insertBytes(document->length(), "y", 1);
    EXPECT_FALSE(document->waitForStyling(document->length(), budget));
    EXPECT_EQ(document->styledEnd(), 0);
    document->leaveEditGroup();

    document->insertBytes(document->length(), "\nif (y) 3", 9);
    lexNow(*document);
    document->enterEditGroup();
    document->insertBytes(document->length(), "4", 1);
    EXPECT_TRUE(document->waitForStyling(document->length(), 600000));
    document->leaveEditGroup();
}

// Freeing the ids no word holds first marks those every word holds, 0.1 s
// for 100 MB of C: the relex an edit waits for (the first Enter in a huge
// file) leaves that to the run in the background after the edit, where a
// next edit stops it, freeing nothing; the words stay those of a fresh lex.
TEST(Relex, ARelexAnEditWaitsForLeavesFreeingIdsToTheBackground)
{
    GrammarFixture fixture;
    fixture.write("w", "w.lexer", bracketsGrammar());
    Lang::Language* language = fixture.language("w", "source.w");
    fixture.load(language);
    Lang::Lexer* grammar = language->mainGrammar();
    auto document = std::make_shared<Document>();
    document->setLanguage(language);
    document->stopBackgroundTasks();
    auto relexForAnEdit = [&](auto edit) {
        document->enterEditGroup();
        edit();
        ASSERT_TRUE(document->runLexerTaskWithin(600000));
        document->leaveEditGroup();
        ASSERT_EQ(document->styledEnd(), document->length());
    };
    const QByteArray text = manyScopePaths();
    relexForAnEdit([&] { document->insertBytes(0, text.constData(), text.size()); });
    ASSERT_GT(grammar->scopeCount(), 65536u);
    const uint32_t epoch = grammar->scopeEpoch();
    // All but the last lines go: their ids are held by no word.
    const int64_t kept = 100 * nestedBrackets(0, 4).size();
    relexForAnEdit([&] { document->deleteChars(0, document->length() - kept); });
    EXPECT_EQ(grammar->scopeEpoch(), epoch);

    // The run in the background after the edit, stopped by the next one.
    document->enterEditGroup();
    document->insertBytes(0, "1", 1);
    document->flushPendingModification();
    document->prepareBackgroundPasses(nullptr);
    const std::atomic<uint8_t> stopped{1};
    document->lexer()->run(document->length(), stopped);
    document->leaveEditGroup();
    EXPECT_EQ(grammar->scopeEpoch(), epoch);

    lexNow(*document);
    EXPECT_EQ(grammar->scopeEpoch(), epoch + 1);
    const QByteArray left = document->textBytes(0, document->length());
    EXPECT_EQ(wordsOf(*document), wordsOf(*lexedDocument(language, left)));
}

// The chunks for the workers are cut at a line after a blank line, which
// the cut looks for a piece of text at a time (here across two pieces); a
// run stopped while they are cut leaves none and starts no worker.
TEST(Relex, ChunksAheadAreCutAfterBlankLinesAndNoneOnceStopped)
{
    QByteArray text = QByteArray("abc\n").repeated(60000);
    const int64_t chunkBytes = 65536;
    const int64_t blank = chunkBytes - 1 + 16383;
    text[static_cast<int>(blank)] = '\n';
    text[static_cast<int>(blank) + 1] = '\n';
    text[static_cast<int>(blank) + 2] = 't';
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    const LexFrameStack guess;
    std::atomic<uint8_t> goOn{0};
    Lang::LexAheadChunks ahead(*document, nullptr, 0, document->length(), chunkBytes, 0, guess, goOn);
    ASSERT_FALSE(ahead.empty());
    EXPECT_EQ(ahead.startOf(0), blank + 2);
    std::atomic<uint8_t> stopped{1};
    Lang::LexAheadChunks none(*document, nullptr, 0, document->length(), chunkBytes, 0, guess, stopped);
    EXPECT_TRUE(none.empty());
}

// Past the grammar's share of derived rules a name goes without its captured
// text: lexed ahead, the screen far down first or chunks on worker threads,
// the names a text gets are still those of one thread lexing it from the top.
TEST(Relex, NamesFromCapturesAreThoseOfOneThreadWhateverIsLexedAhead)
{
    const QByteArray grammar = R"j({"scopeName": "source.w", "patterns": [
        {"match": "w\\d+", "name": "word.$0.w"}]})j";
    const int words = static_cast<int>(Lang::Lexer::MaxDerivedRules) + 2000;
    QByteArray text;
    for (int i = 0; i < words; ++i)
        text += "w" + QByteArray::number(i) + ' ' + QByteArray(50, '.') + '\n';
    const bool ahead = Lang::LexingDriver::lexesAhead;
    const int64_t chunkBytes = Lang::LexingDriver::aheadChunkBytes;
    enum class Way { OneThread, ScreenFirst, Chunks };
    std::vector<QStringList> names;
    for (const Way way : {Way::OneThread, Way::ScreenFirst, Way::Chunks}) {
        // A grammar of its own each time: its share is not yet taken.
        GrammarFixture fixture;
        fixture.write("w", "w.lexer", grammar);
        Lang::Language* language = fixture.language("w", "source.w");
        fixture.load(language);
        Lang::LexingDriver::lexesAhead = way == Way::Chunks;
        Lang::LexingDriver::aheadChunkBytes = 16 * 1024;
        auto document = std::make_shared<Document>();
        document->setLanguage(language);
        document->stopBackgroundTasks();
        insertQuietly(*document, 0, text);
        if (way == Way::ScreenFirst)
            document->styleShownFirst(document->length() - 3000, document->length());
        lexNow(*document);
        names.push_back(scopeRuns(*document));
    }
    Lang::LexingDriver::lexesAhead = ahead;
    Lang::LexingDriver::aheadChunkBytes = chunkBytes;
    ASSERT_TRUE(names[0].contains("w0=source.w word.w0.w"));
    ASSERT_TRUE(names[0].contains("w" + QString::number(words - 1) + "=source.w word..w"));
    for (size_t way = 1; way < names.size(); ++way) {
        EXPECT_EQ(names[way].size(), names[0].size()) << way;
        EXPECT_TRUE(names[way] == names[0]) << way;
    }
}

TEST(Relex, LexingAheadGivesTheGrammarTheScopePathsOfOneThread)
{
    const QByteArray grammar = R"j({"scopeName": "source.w", "patterns": [
        {"begin": "[(]", "end": "[)]", "name": "paren", "beginCaptures": {"0": {"name": "open"}},
         "endCaptures": {"0": {"name": "close"}}, "patterns": [{"include": "$self"}]},
        {"begin": "\\[", "end": "\\]", "name": "bracket", "beginCaptures": {"0": {"name": "open"}},
         "endCaptures": {"0": {"name": "close"}}, "patterns": [{"include": "$self"}]},
        {"match": "\\n", "name": "end"},
        {"match": "\\w+", "name": "word"}]})j";
    // After plain lines for the run to lex itself, lines nest brackets and
    // parentheses after the bits of their number, a path per line.
    QByteArray text = QByteArray("a\n").repeated(2000);
    for (int line = 0; line < 1500; ++line) {
        QByteArray open;
        QByteArray close;
        for (int depth = 0; depth < 10; ++depth) {
            open += (line >> depth & 1) ? '[' : '(';
            close.prepend((line >> depth & 1) ? ']' : ')');
        }
        text += open + "y" + close + '\n';
    }
    const bool ahead = Lang::LexingDriver::lexesAhead;
    const int64_t chunkBytes = Lang::LexingDriver::aheadChunkBytes;
    Lang::LexingDriver::aheadChunkBytes = 1500;
    std::vector<QList<QByteArray>> paths;
    for (const bool lexesAhead : {false, true}) {
        // The run does not wait for the workers, which on busy cores may get
        // none before the lexer passes their chunks: a run ahead that took
        // nothing is made again, each time with a grammar of its own.
        std::unique_ptr<GrammarFixture> fixture;
        Lang::Language* language = nullptr;
        int64_t taken = 0;
        for (int run = 0; run < runsToTakeAhead() && (run == 0 || (lexesAhead && taken == 0)); ++run) {
            fixture = std::make_unique<GrammarFixture>();
            fixture->write("w", "w.lexer", grammar);
            language = fixture->language("w", "source.w");
            fixture->load(language);
            Lang::LexingDriver::lexesAhead = lexesAhead;
            auto document = lexedDocument(language, text);
            Lang::LexingDriver::lexesAhead = false;
            auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
            ASSERT_NE(driver, nullptr);
            taken = driver->chunksTakenLastRun();
        }
        if (lexesAhead)
            expectTakenAhead(taken);
        QList<QByteArray> known;
        for (uint32_t id = 0; id < language->mainGrammar()->scopeCount(); ++id)
            known.append(language->mainGrammar()->scopeNames(id * 8));
        std::sort(known.begin(), known.end());
        paths.push_back(known);
    }
    Lang::LexingDriver::lexesAhead = ahead;
    Lang::LexingDriver::aheadChunkBytes = chunkBytes;
    // By their names: the two grammars' rules have other indices in the rule table.
    EXPECT_EQ(paths[1].size(), paths[0].size());
    EXPECT_TRUE(paths[1] == paths[0]);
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
        // Inside an edit group no background run starts, so the run measured
        // is the one lexNow makes, not one resuming a background run it stopped.
        document->enterEditGroup();
        if (step.remove > 0)
            document->deleteChars(at, step.remove);
        if (!step.insert.isEmpty())
            document->insertBytes(at, step.insert.constData(), step.insert.size());
        document->leaveEditGroup();
        document->flushPendingModification();
        lexNow(*document);
        EXPECT_LE(driver->bytesLexedLastRun(), step.atMost) << step.what;
        EXPECT_GE(driver->bytesLexedLastRun(), step.atLeast) << step.what;
        auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
        EXPECT_EQ(scopeRuns(*document), scopeRuns(*fresh)) << step.what;
    }
}

// A relex repaints only where the words it leaves are drawn otherwise than
// the stored ones: a letter typed into plain text or into a comment costs no
// second paint of its row, even where the line's relex writes a match and
// then its captures over it; one that splits a number or opens a comment does.
TEST(Relex, OnlyWordsDrawnOtherwiseAskForARepaint)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    struct Case {
        const char* what;
        int64_t at;
        QByteArray insert;
        bool repaints;
    } cases[] = {
        {"a letter in a word", 3, "d", false},
        {"a letter typed at the end, after a match with captures", 25, "z", false},
        {"a letter in a comment", 14, "z", false},
        {"a space that splits a number", 5, " ", true},
        {"a comment opened before the number", 4, "/*", true},
    };
    for (const Case& c : cases) {
        auto document = lexedDocument(language, "abc 12 x /* note */ if (y");
        std::vector<std::pair<int64_t, int64_t>> repaints;
        StopsLexingAtARestyle watch(*document, [&repaints](int64_t start, int64_t end) {
            repaints.emplace_back(start, end);
            return false;
        });
        insertQuietly(*document, c.at, c.insert);
        lexNow(*document);
        EXPECT_EQ(!repaints.empty(), c.repaints) << c.what;
        for (const auto& [start, end] : repaints)
            EXPECT_TRUE(start <= c.at && c.at < end) << c.what << " " << start << "-" << end;
        auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
        EXPECT_EQ(scopeRuns(*document), scopeRuns(*fresh)) << c.what;
    }
}

// A relex stopped halfway (by an edit elsewhere) and resumed by the next
// run still stops where its words agree, not at the end of the stored run it
// was in: here the text after the comment's end, one long stored run.
TEST(Relex, AStoppedRelexResumesOnlyUntilTheWordsAgree)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    const QByteArray lines = QByteArray(99, 'c').append('\n').repeated(2000);
    const QByteArray text = "a " + lines + " */ b " + lines + " 1";
    // Typing "/*" at the top turns the first 200 KB into comment.
    auto whole = lexedDocument(language, text);
    insertQuietly(*whole, 2, "/*");
    lexNow(*whole);
    const int64_t uninterrupted = dynamic_cast<Lang::LexingDriver*>(whole->lexer())->bytesLexedLastRun();
    ASSERT_LT(uninterrupted, text.size() - 100000);
    for (const int64_t stopPast : {int64_t{10}, int64_t{100000}}) {
        auto document = lexedDocument(language, text);
        auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
        ASSERT_NE(driver, nullptr);
        insertQuietly(*document, 2, "/*");
        document->stopBackgroundTasks();
        document->lexerTask()->cancel.store(0);
        {
            // Once its styled end is past a position, as an edit would stop it.
            StopsLexingAtARestyle stopper(*document, [driver, stopPast](int64_t, int64_t) {
                return driver->styledPosition() > stopPast;
            });
            document->runLexerTask();
        }
        const int64_t beforeStop = driver->bytesLexedLastRun();
        ASSERT_GT(beforeStop, stopPast) << stopPast;
        ASSERT_LT(document->styledEnd(), document->length()) << stopPast;
        lexNow(*document);
        // The resumed run may lex again what was pending when it stopped: up to one chunk of content.
        EXPECT_LE(beforeStop + driver->bytesLexedLastRun(), uninterrupted + Lang::LexingDriver::ChunkBytes)
            << "stopped after " << beforeStop << " bytes";
        EXPECT_EQ(document->styledEnd(), document->length()) << stopPast;
        EXPECT_EQ(scopeRuns(*document), scopeRuns(*whole)) << stopPast;
    }
}

// A frame whose end is made from its begin (a fence) keeps its stored end
// however far past the edit the words first agree: the relex stops there,
// not at the fence's end.
TEST(Relex, AnEditInsideAFenceStopsWhereTheWordsAgreeFarFromIt)
{
    const QByteArray fencedLexer = R"j({"scopeName": "source.f", "patterns": [
        {"begin": "^(`{3,})", "end": "^\\1$", "name": "fence", "patterns": [
            {"begin": "/[*]", "end": "[*]/", "name": "comment"},
            {"match": "\\w+", "name": "word"}]}]})j";
    GrammarFixture fixture;
    fixture.write("f", "f.lexer", fencedLexer);
    Lang::Language* language = fixture.language("f", "source.f");
    fixture.load(language);
    // "/*" typed on the first line opens a comment that the next "*/", some
    // 7 KB on, closes; the fence goes on for 400 KB after it.
    const QByteArray block = QByteArray("word ").repeated(13).append('\n').repeated(100).append("/* c */\n");
    const QByteArray text = "```\n" + block.repeated(60) + "```\n";
    auto document = lexedDocument(language, text);
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    ASSERT_NE(driver, nullptr);
    insertQuietly(*document, 10, "/*");
    lexNow(*document);
    EXPECT_GT(driver->bytesLexedLastRun(), block.size() - 100);
    EXPECT_LT(driver->bytesLexedLastRun(), 2 * block.size());
    auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
    EXPECT_EQ(scopeRuns(*document), scopeRuns(*fresh));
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

// An edit at the end of a heredoc of 96,000 runs: the relex walks
// back over all of them to its begin, for the end its begin match makes. A
// key stops that walk: it leaves within one check's runs of the stop, and
// the next run still lexes the text as a fresh lex does.
TEST(Relex, AStopEndsTheWalkBackToAFramesBeginWithinOneCheck)
{
    GrammarFixture fixture;
    fixture.write("h", "h.lexer", R"j({"scopeName": "source.h", "patterns": [
        {"begin": "<<(\\w+)", "end": "^\\1$", "name": "heredoc",
         "patterns": [{"match": "[0-9]+", "name": "number"}]}]})j");
    Lang::Language* language = fixture.language("h", "source.h");
    fixture.load(language);
    const QByteArray text = "<<EOT\n" + QByteArray("1 2 3 4 5 6 7 8\n").repeated(6000) + "EOT\nafter\n";
    auto document = lexedDocument(language, text);
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    ASSERT_NE(driver, nullptr);
    const int64_t before = driver->runsRefined();
    // Inside an edit group, where no pool thread lexes the edit first.
    document->enterEditGroup();
    document->insertBytes(text.size() - 11, " 9", 2);
    document->flushPendingModification();
    TaskRecord* task = document->lexerTask();
    task->cancel.store(0);
    std::atomic<bool> ended{false};
    int64_t seenAtStop = -1;
    std::thread stopper([&] {
        while (driver->runsRefined() == before && !ended.load())
            std::this_thread::yield();
        task->cancel.store(1);
        seenAtStop = driver->runsRefined();
    });
    document->runLexerTask();
    ended.store(true);
    stopper.join();
    document->leaveEditGroup();
    EXPECT_LE(driver->runsRefined(), seenAtStop + Lang::LexingDriver::RefineRunsPerStopCheck);
    lexNow(*document);
    // The walk that was stopped goes all the way now.
    EXPECT_GE(driver->runsRefined() - before, 90000);
    ASSERT_EQ(document->styledEnd(), document->length());
    auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
    EXPECT_EQ(scopeRuns(*document), scopeRuns(*fresh));
}

// Other threads (the painting, the passes) read the store under the lock the
// walks back to a frame's begin take: a walk over thousands of runs takes it
// once per chunk of them, not once per run.
TEST(Relex, TheWalkBackToAFramesBeginTakesTheLockOncePerChunk)
{
    GrammarFixture fixture;
    fixture.write("w", "w.lexer", R"j({"scopeName": "source.w", "patterns": [
        {"begin": "^#if\\b", "end": "^#endif\\b", "name": "region", "patterns": [
            {"match": "\\G.*", "name": "condition"},
            {"match": "[0-9]+", "name": "number"}]},
        {"begin": "<<(\\w+)", "end": "^\\1$", "name": "heredoc",
         "patterns": [{"match": "[0-9]+", "name": "number"}]}]})j");
    Lang::Language* language = fixture.language("w", "source.w");
    fixture.load(language);
    const QByteArray lines = QByteArray("1 2 3 4 5 6 7 8\n").repeated(1000);
    for (const QByteArray& text : {"<<EOT\n" + lines + "EOT\nafter\n", "#if X\n" + lines + "#endif\nafter\n"}) {
        const QByteArray what = text.left(5);
        auto document = lexedDocument(language, text);
        auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
        ASSERT_NE(driver, nullptr);
        const int64_t runsBefore = driver->runsRefined();
        const int64_t takesBefore = driver->refineLockTakes();
        insertQuietly(*document, 6 + lines.size() - 2, " 9");
        lexNow(*document);
        const int64_t runs = driver->runsRefined() - runsBefore;
        EXPECT_GE(runs, 2000) << what.constData();
        EXPECT_LE(driver->refineLockTakes() - takesBefore, runs / Lang::LexingDriver::RefineChunkRuns + 4)
            << what.constData();
        auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
        EXPECT_EQ(scopeRuns(*document), scopeRuns(*fresh)) << what.constData();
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

// Small grammars, each with a text and an edit after which a relex kept
// stale words: where it read frames back from the stored words, or where it
// took agreeing words for agreeing frames.
TEST(Relex, RestartsAndStopsOfSmallGrammarsEqualAFreshLex)
{
    struct Case {
        const char* what;
        QByteArray lexer;
        QByteArray text;
        int64_t at;
        QByteArray typed;
    };
    const QByteArray strings = R"j({"scopeName": "source.t", "patterns": [
        {"begin": "('''|\"\"\")", "end": "\\1", "name": "long", "patterns": [{"match": "\\\\n|\\{\\}", "name": "esc"}]},
        {"begin": "([\"'])", "end": "\\1|(?<!\\\\)\\n", "name": "short"},
        {"match": "\\w+", "name": "word"}]})j";
    const Case cases[] = {
        {"a group in a look-ahead colours text past its token, where the relex stops",
         R"j({"scopeName": "source.t", "patterns": [
             {"match": "\\w+(?=(/[*][*]/)\\w)", "captures": {"1": {"name": "ahead"}}},
             {"begin": "/[*]", "end": "[*]/", "name": "comment"}]})j",
         "\ny/**/t", 0, ";"},
        {"a frame whose child is named from its begin match is read back with its anchor",
         R"j({"scopeName": "source.t", "patterns": [{"include": "#cmd"}], "repository": {
             "cmd": {"begin": "(?=[a-z])", "end": "(?=;)|$", "name": "cmd", "patterns": [
                 {"match": "\\G([a-z]+)", "captures": {"1": {"name": "name"}}},
                 {"begin": "<<(\\w)", "end": "^\\1$", "name": "here.$1", "patterns": [{"include": "#sub"}]}]},
             "sub": {"begin": "\\(", "end": "\\)", "name": "sub", "patterns": [{"include": "#cmd"}]}}})j",
         "x<<n\n(\ne", 8, ";"},
        {"the same rule open further out is another frame, with another end",
         R"j({"scopeName": "source.t", "patterns": [{"include": "#q"}], "repository": {
             "q": {"begin": "([\"'])", "end": "\\1", "name": "q", "patterns": [
                 {"begin": "`", "end": "`", "name": "tick", "patterns": [{"include": "#q"}]}]}}})j",
         "\"`'\n'`\"", 5, "x"},
        {"a string opened in the edit by other quotes than the stored one there", strings, "l\ne'''\\n'''", 1,
         "\"\"\""},
        {"a string opened past the edit by quotes that were text of a string before", strings,
         "n(\n'''\"\"\"n(\"\"\"{}'''", 0, "\"\"\""},
        {"a string right after a string: its end is made from its own begin", strings, "x\"\"'\\\n", 6,
         "\"\"\""},
        {"a string read back at the restart whose stored end the edit broke: the words further on are another's",
         strings, "d'''\n'''\n\"\"\"\\n\"\"\"", 6, "\""},
        {"a frame whose begin is anchored at \\G just above the root is read back with its end",
         R"j({"scopeName": "source.t", "patterns": [{"begin": "(^|\\G)(`{3,})", "end": "^\\2$", "name": "fence"}]})j",
         "1```.\n\n```", 6, "<b>"},
        {"an empty begin met at a place by an earlier run leaves another frame's empty end there alone",
         R"j({"scopeName": "source.t", "patterns": [{"include": "#call"}, {"include": "#member"}], "repository": {
             "call": {"begin": "\\b(?=\\w+\\()", "end": "\\)", "name": "call"},
             "member": {"begin": "\\.\\s*", "end": "(?<=\\S)(?=\\W)", "name": "member",
                        "patterns": [{"include": "#call"}, {"match": "\\w+", "name": "attr"}]}}})j",
         "a.b V(x)\n", 2, " "},
        {"a begin matched again at a line start reads nothing before its line",
         R"j({"scopeName": "source.t", "patterns": [{"begin": "(?<!\\s)(['])", "end": "\\1", "name": "q"}]})j",
         "x\n'ab\ncd'\n", 8, "z"},
        {"a begin matched again on a line ended by a lone CR reads the CR as a line feed",
         R"j({"scopeName": "source.t", "patterns": [{"begin": "(')(?=\\n)", "end": "\\1", "name": "q"}]})j",
         "x'\rab\rcd'\r", 7, "z"},
        {"a look-behind past the edit reads the edited bytes: the relex goes on past it",
         R"j({"scopeName": "source.t", "patterns": [{"match": "(?<=c[a-z]{6})x", "name": "after"},
                                                    {"match": "[df]", "name": "letter"}]})j",
         "ab cdefghix and the rest of the line\n", 4, "Z"},
    };
    for (const Case& c : cases) {
        GrammarFixture fixture;
        fixture.write("t", "t.lexer", c.lexer);
        Lang::Language* language = fixture.language("t", "source.t");
        fixture.load(language);
        auto document = lexedDocument(language, c.text);
        insertQuietly(*document, c.at, c.typed);
        lexNow(*document);
        auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
        EXPECT_EQ(wordsOf(*document), wordsOf(*fresh)) << c.what;
    }
}

// Every shipped language, on its benchmark sample: random typing with its
// comment and string delimiters, each edit followed by the lexer task and
// compared, word by word, with a fresh lex of the same text.
TEST(Relex, ShippedLanguagesRelexAsAFreshLexUnderRandomTyping)
{
    const QString root = qEnvironmentVariable("ARDVANE_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    struct Typing {
        const char* folder;
        const char* scope;
        const char* sample;
        std::vector<const char*> pieces;
    };
    const Typing typings[] = {
        {"c", "source.c", "c.c", {";", "(", ")", "{", "}", "\n", " ", "x", "\"", "'", "/*", "*/", "//", "\\", "#if 0\n"}},
        {"cpp", "source.cpp", "cpp.cpp", {";", "(", "{", "}", "\n", "x", "\"", "'", "/*", "*/", "//", "<", "::", "R\"("}},
        {"python", "source.python", "python.py", {"(", "[", "{", ":", "\n", "    ", "x", "'", "\"", "\"\"\"", "'''", "#"}},
        {"javascript", "source.js", "javascript.js", {"(", "{", "}", "\n", "x", "'", "\"", "`", "${", "/*", "*/", "//", "/"}},
        {"json", "source.json", "json.json", {"{", "}", "[", "]", "\"", ":", ",", "\n", "x", "\\", "//", "/*"}},
        {"markdown", "text.html.markdown", "markdown.md", {"#", "*", "_", "`", "```", "\n", "x", "[", "](", "<!--", "-->", "```c\n"}},
        {"html", "text.html.basic", "html.html", {"<", ">", "</", "<!--", "-->", "\"", "'", "=", "\n", "x", "<script>", "<style>"}},
        {"xml", "text.xml", "xml.xml", {"<", ">", "</", "<!--", "-->", "\"", "'", "=", "\n", "x", "<![CDATA[", "]]>", "<?"}},
        {"css", "source.css", "css.css", {"{", "}", ":", ";", "/*", "*/", "\"", "'", "\n", "x", "(", "@"}},
        {"shell", "source.shell", "shell.sh", {"\"", "'", "#", "$(", ")", "`", "${", "}", "\n", "x", "<<EOF\n", "EOF\n", "\\"}},
        {"diff", "source.diff", "diff.diff", {"+", "-", "@@", " ", "\n", "x", "diff ", "---", "+++"}},
        {"ini", "source.ini", "ini.ini", {"[", "]", "=", ";", "#", "\"", "'", "\n", "x"}},
        {"yaml", "source.yaml", "yaml.yaml", {":", "-", "#", "\"", "'", "|", "\n", "  ", "x", "[", "{", "---"}},
        {"toml", "source.toml", "toml.toml", {"[", "]", "=", "#", "\"", "'", "\"\"\"", "'''", "\n", "x", "{"}},
    };
    GrammarFixture fixture;
    // All first: the embedding languages find the embedded ones among them.
    std::vector<Lang::Language*> languages;
    for (const Typing& typing : typings)
        languages.push_back(fixture.language(root + "/resources/editor/schemes/" + typing.folder, typing.scope));
    std::mt19937 random(39);
    for (size_t t = 0; t < std::size(typings); ++t) {
        const Typing& typing = typings[t];
        Lang::Language* language = languages[t];
        fixture.load(language);
        QFile sample(root + "/bench/lex/samples/" + typing.sample);
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly)) << typing.sample;
        auto document = lexedDocument(language, sample.readAll());
        for (int edit = 0; edit < ShippedEditsPerLanguage; ++edit) {
            const int64_t length = document->length();
            const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(length + 1));
            const QByteArray before = document->textBytes(0, length);
            if (random() % 4 == 0 && length > 0) {
                document->deleteChars(std::min(at, length - 1), 1 + static_cast<int64_t>(random() % 3));
            } else {
                insertQuietly(*document, at, typing.pieces[random() % typing.pieces.size()]);
            }
            lexNow(*document);
            auto fresh = lexedDocument(language, document->textBytes(0, document->length()));
            ASSERT_EQ(wordsOf(*document), wordsOf(*fresh))
                << typing.folder << " after edit " << edit << " of:\n" << before.constData();
        }
    }
}

// Text typed key by key, as a person types it: after every key the words
// are a fresh lex's. The shell cases restart at a line start after a line
// whose command-name frame, opened by an empty begin whose empty end held at
// once, stays open to the line's end, and so into the next line: the line
// end is not tried again there. In the Python case the run before the last
// key opened a call by an empty begin where the attribute typed before it
// now ends: that end, empty too, still closes the attribute access.
TEST(Relex, TypedKeyByKeyRelexesAsAFreshLex)
{
    const QString root = qEnvironmentVariable("ARDVANE_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    struct Case {
        const char* folder;
        const char* scope;
        QByteArray text;
        int64_t caret; // -1: before the text's last line end, as a caret left on its last line
        QByteArray typed;
    };
    const Case cases[] = {
        {"shell", "source.shell", "X=\"y\"\n", -1, " <<E\nx\nE"},
        {"shell", "source.shell", "case $x in\n  a)\n", -1, "{\n}\n`#"},
        {"python", "source.python", "chars = sel raise ValueError(x)\n", 11, "f."},
    };
    GrammarFixture fixture;
    for (const Case& c : cases) {
        Lang::Language* language = fixture.language(root + "/resources/editor/schemes/" + c.folder, c.scope);
        fixture.load(language);
        auto document = lexedDocument(language, c.text);
        int64_t caret = c.caret < 0 ? document->length() - 1 : c.caret;
        for (const char key : c.typed) {
            insertQuietly(*document, caret++, QByteArray(1, key));
            lexNow(*document);
            const QByteArray text = document->textBytes(0, document->length());
            auto fresh = lexedDocument(language, text);
            ASSERT_EQ(wordsOf(*document), wordsOf(*fresh)) << "after typing into:\n" << text.constData();
        }
    }
}

// A line of minified code, keyed into in its middle and at its end. Past a
// key in the middle the stored words hold again a few bytes on: the relex
// stops there, not at the line's end. It still begins with the line, since
// a pattern's look-ahead may read to the line's end: typing "=>" after a
// parenthesised list of ten thousand bytes makes the name assigned at the
// line's start a function's, as a fresh lex has it.
TEST(Relex, AKeyInALongLineRelexesOnlyUntilTheWordsAgreePastIt)
{
    const QString root = qEnvironmentVariable("ARDVANE_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    GrammarFixture fixture;
    Lang::Language* language =
        fixture.language(root + "/resources/editor/schemes/javascript", "source.js");
    fixture.load(language);
    QByteArray minified = "!function(t,e){\"use strict\";";
    for (int i = 0; minified.size() < 120000; ++i) {
        const QByteArray n = QByteArray::number(i);
        minified += "var a" + n + "=function(t,e){return t.x" + n + "=e*2,\"s" + n + "\"},b" + n
                    + "=[1,2,3].map(function(n){return n+" + n + "}),c" + n + "=/[a-z]+/g.test(e)?t:e;";
    }
    minified += "t.done=1}(this);\n";
    QByteArray parameters;
    for (int i = 0; i < 2000; ++i)
        parameters += (i > 0 ? "," : "") + QByteArray("b") + QByteArray::number(i);
    const QByteArray assigned = "x=(" + parameters + ")\n";
    struct Case {
        const char* what;
        QByteArray text;
        int64_t caret; // -1: before the text's last line end
        QByteArray typed; // "\b" deletes the byte before the caret
        int64_t pastKeyAtMost; // -1: the relex may run to the line's end
    };
    const int64_t middle = minified.indexOf("var a", minified.size() / 2);
    const Case cases[] = {
        {"keys in the middle", minified, middle, "q=", 4096},
        {"a line end and a delete in the middle", minified, middle, "\n\b", 4096},
        {"an arrow at the end", assigned, -1, "=>", -1},
    };
    for (const Case& c : cases) {
        auto document = lexedDocument(language, c.text);
        auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
        ASSERT_NE(driver, nullptr);
        int64_t caret = c.caret < 0 ? document->length() - 1 : c.caret;
        for (const char key : c.typed) {
            if (key == '\b') {
                document->enterEditGroup();
                document->deleteChars(--caret, 1);
                document->leaveEditGroup();
                document->flushPendingModification();
            } else {
                insertQuietly(*document, caret++, QByteArray(1, key));
            }
            lexNow(*document);
            if (c.pastKeyAtMost >= 0)
                EXPECT_LE(driver->bytesLexedLastRun(), caret + c.pastKeyAtMost) << c.what;
            const QByteArray text = document->textBytes(0, document->length());
            ASSERT_TRUE(wordsOf(*document) == wordsOf(*lexedDocument(language, text))) << c.what;
        }
    }
    {
        // Two edits before one relex: a key past the middle, then a paste
        // near the line's start that moves it on by thousands of bytes.
        auto document = lexedDocument(language, minified);
        insertQuietly(*document, minified.indexOf("var a", middle + 5000), "q");
        const int64_t from = minified.indexOf("var a", 200);
        const QByteArray statements = minified.mid(from, minified.indexOf("var a", from + 3000) - from);
        insertQuietly(*document, minified.indexOf("var a", 100), statements);
        lexNow(*document);
        const QByteArray text = document->textBytes(0, document->length());
        EXPECT_TRUE(wordsOf(*document) == wordsOf(*lexedDocument(language, text))) << "two edits";
    }
    auto arrow = lexedDocument(language, "x=(" + parameters + ")=>\n");
    EXPECT_TRUE(arrow->lexer() && dynamic_cast<Lang::LexingDriver*>(arrow->lexer())
                                      ->grammar()->scopeNames(arrow->styleAt(0)).contains("entity.name.function"));
}

// Typed on at the end of a line of megabytes, the text on screen is lexed
// first, ahead of the run from the line's start: from the frames the words
// of the last lexing give there (here a comment opened at the line's start),
// not from those the run stands in at the line's start.
TEST(Relex, TheScreenInALongLineIsLexedFirstFromItsStoredFrames)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    const QByteArray text = "/* " + QByteArray("note 12 \"q\" ").repeated(50000) + "end";
    auto document = lexedDocument(language, text);
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    ASSERT_NE(driver, nullptr);
    insertQuietly(*document, document->length(), " 7");
    const int64_t length = document->length();
    document->styleShownFirst(length - 2000, length);
    document->stopBackgroundTasks();
    document->lexerTask()->cancel.store(0);
    {
        // Stopped at its first restyle near the end: what it lexed first.
        StopsLexingAtARestyle stopper(*document,
                                      [length](int64_t start, int64_t) { return start >= length - 64 * 1024; });
        document->runLexerTask();
    }
    ASSERT_LT(document->styledEnd(), length - 2000);
    for (const int64_t at : {length - 1900, length - 1}) {
        EXPECT_TRUE(driver->grammar()->scopeNames(document->styleAt(at)).contains("comment.block"))
            << at << ": " << driver->grammar()->scopeNames(document->styleAt(at)).constData();
    }
    lexNow(*document);
    EXPECT_TRUE(wordsOf(*document) == wordsOf(*lexedDocument(language, text + " 7")));
}

// Reading the stored frames back for the screen matches on the run's own
// context (a heredoc's end is made from its begin): the run's line, ended
// by a lone CR read as LF, keeps that view.
TEST(Relex, TheScreenLexedFirstFromStoredFramesLeavesTheRunsLoneCrLine)
{
    GrammarFixture fixture;
    fixture.write("c", "c.lexer", cLikeLexer);
    Lang::Language* language = fixture.language("c", "source.c");
    fixture.load(language);
    const QByteArray text = "// top\r<<EOT\r" + QByteArray("words 12 \"q\"\r").repeated(30000) + "EOT\r1\r";
    auto document = lexedDocument(language, text);
    insertQuietly(*document, 3, "y");
    document->stopBackgroundTasks();
    document->prepareBackgroundPasses(document->lexerTask());
    const int64_t length = document->length();
    document->styleShownFirst(length - 2000, length - 100);
    lexNow(*document);
    QByteArray edited = text;
    edited.insert(3, 'y');
    EXPECT_TRUE(wordsOf(*document) == wordsOf(*lexedDocument(language, edited)));
}

} // namespace test_RelexTest
