#include "FeatureFixture.h"

#include "lang/features/TokenClassStore.h"
#include "text/document/Document.h"
#include "text/storage/RunStyles.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

namespace test_TokenClassStoreTest {

namespace {

// The class byte at each position, as hex pairs, for comparing whole texts at once.
QByteArray classBytes(const Lang::TokenClassStore& store, int64_t length)
{
    QByteArray out;
    for (int64_t p = 0; p < length; ++p) {
        int64_t start = 0;
        int64_t end = 0;
        out += QByteArray::number(store.classRunAt(p, &start, &end), 16).rightJustified(2, '0') + ' ';
    }
    return out.trimmed();
}

std::unique_ptr<Lang::TokenClassStore> classified(Lang::Language* language, Document& document)
{
    auto store = std::make_unique<Lang::TokenClassStore>(*language, document, document.lexer());
    const std::atomic<uint8_t> go{0};
    store->setEnd(document.length());
    store->classify(go);
    return store;
}

// The positions whose class byte has the continuation mark, read run by run.
std::vector<int64_t> markedPositions(const Lang::TokenClassStore& store, int64_t length)
{
    std::vector<int64_t> marked;
    for (int64_t p = 0; p < length;) {
        int64_t start = 0;
        int64_t end = 0;
        const bool mark = store.classRunAt(p, &start, &end) & Lang::TokenClassStore::ContinuationBit;
        if (end <= p)
            break;
        for (; mark && p < end; ++p)
            marked.push_back(p);
        p = end;
    }
    return marked;
}

const char* commentsAndStrings = R"({"scopeName": "source.t", "patterns": [
    {"match": "#.*", "name": "comment.line"},
    {"begin": "\"", "end": "\"", "name": "string.quoted"}]})";

} // namespace

TEST(TokenClassStore, KindsAndContinuationMarks)
{
    FeatureFixture fixture;
    fixture.write("t", "t.lexer", commentsAndStrings);
    Lang::Language* language = fixture.language("t", "source.t");
    language->continuationCharacter = '\\';
    struct Case {
        const char* what;
        QByteArray text;
        QByteArray classes;
    };
    const Case cases[] = {
        {"other, string, comment", "a\"s\"#c", "20 60 60 60 40 40"},
        {"a continuation before CR LF marks the character and the line end", "a\\\r\nb",
         "20 a0 a0 a0 20"},
        {"a blank between the character and the line end marks nothing", "a\\ \nb", "20 20 20 20 20"},
        {"the last line without a line end marks the one byte", "a\nb\\", "20 20 20 a0"},
        {"inside a comment the mark joins the comment kind", "#\\\nb", "40 c0 a0 20"},
    };
    for (const Case& c : cases) {
        auto document = fixture.document(language, c.text);
        auto store = classified(language, *document);
        EXPECT_EQ(classBytes(*store, document->length()), c.classes) << c.what;
        EXPECT_FALSE(store->pending()) << c.what;
        EXPECT_EQ(store->progress(), document->length()) << c.what;
    }
}

TEST(TokenClassStore, WithoutGrammarEverythingIsOtherTextOfTheLanguage)
{
    FeatureFixture fixture;
    fixture.write("n", "n.scheme", "{}");
    Lang::Language* language = fixture.language("n", "source.none");
    auto document = fixture.document(language, "ab\ncd");
    auto store = classified(language, *document);
    EXPECT_EQ(classBytes(*store, document->length()), "20 20 20 20 20");
    EXPECT_EQ(store->languageRunCount(), 1);
    EXPECT_EQ(store->classAt(0), 0);
    EXPECT_EQ(store->languageRunEnd(0), document->length());
}

TEST(TokenClassStore, ACancelledStepResumesToTheSameClasses)
{
    FeatureFixture fixture;
    fixture.write("t", "t.lexer", commentsAndStrings);
    Lang::Language* language = fixture.language("t", "source.t");
    language->continuationCharacter = '\\';
    const QByteArray text = "x \"s\" # c\\\ny\\\n";
    auto document = fixture.document(language, text);
    auto reference = classified(language, *document);

    Lang::TokenClassStore store(*language, *document, document->lexer());
    const std::atomic<uint8_t> stop{1};
    const std::atomic<uint8_t> go{0};
    store.setEnd(document->length());
    ASSERT_TRUE(store.prepare());
    store.classify(stop);
    EXPECT_TRUE(store.pending());
    EXPECT_TRUE(store.prepare()) << "a cancelled step leaves work to resume";
    store.classify(go);
    EXPECT_FALSE(store.pending());
    EXPECT_FALSE(store.prepare());
    EXPECT_EQ(classBytes(store, document->length()), classBytes(*reference, document->length()));

    // An edit's invalidation forgets the classes from the widened start only; a rerun restores them.
    store.fillZero(7, 9);
    store.lowerProgress(7);
    int64_t start = 0;
    int64_t end = 0;
    EXPECT_EQ(store.classRunAt(2, &start, &end), 0x60) << "before the invalidated range nothing changed";
    EXPECT_TRUE(store.prepare());
    store.classify(go);
    EXPECT_EQ(classBytes(store, document->length()), classBytes(*reference, document->length()));
}

TEST(TokenClassStore, AStepOverTextTheStoreHasNotReachedYetStopsAndTheNextGoesOn)
{
    FeatureFixture fixture;
    fixture.write("t", "t.lexer", commentsAndStrings);
    Lang::Language* language = fixture.language("t", "source.t");
    const QByteArray text = QByteArray("x \"s\" # c\n").repeated(50);
    auto document = fixture.document(language, "");
    // The store hears of no edit: the document shifts only its own.
    Lang::TokenClassStore store(*language, *document, document->lexer());
    document->insertBytes(0, text.constData(), text.size());
    // Lexed, so that the style runs end well before the text does.
    runLexerTaskNow(*document);
    const std::atomic<uint8_t> go{0};
    store.setEnd(document->length());
    store.classify(go);
    EXPECT_LT(store.progress(), document->length());
    EXPECT_TRUE(store.prepare()) << "what the step could not reach is left for the next";

    // The edit reaches the store as the document hands it on; the next step finishes.
    store.insertSpace(0, text.size());
    store.lowerProgress(0);
    store.classify(go);
    EXPECT_FALSE(store.prepare());
    EXPECT_EQ(classBytes(store, document->length()), classBytes(*classified(language, *document), document->length()));
}

TEST(TokenClassStore, ATokenBlockIsAnsweredWithoutWaitingForTheWholeLex)
{
    FeatureFixture fixture;
    fixture.write("inner", "inner.lexer",
                  R"({"scopeName": "source.inner", "patterns": [{"match": "//.*", "name": "comment.line"}]})");
    fixture.write("outer", "outer.lexer", R"({"scopeName": "source.outer", "patterns": [
        {"begin": "<", "end": ">", "name": "meta.embedded", "patterns": [{"include": "source.inner"}]}]})");
    // A rule set, so that documents of the language keep their token classes.
    fixture.write("outer", "outer.pair", R"json({"blocks": [{"name": "paren", "begin": "\\(", "end": "\\)"}]})json");
    fixture.language("inner", "source.inner");
    Lang::Language* outer = fixture.language("outer", "source.outer");
    // Far more text than the lexer gets through while the GUI thread waits.
    const QByteArray line = "ab<c//d\n>e\n";
    const QByteArray text = line.repeated(250000);
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(outer);
    ASSERT_NE(document->tokenClasses(), nullptr);
    const int64_t length = document->length();
    const int64_t positions[] = {4, 0, line.size() * 1000 + 5, length - line.size() + 4};
    std::vector<int64_t> early;
    for (int64_t position : positions)
        early.push_back(document->tokenBlockEnd(position));
    const int64_t known = document->tokenClasses()->progress();
    EXPECT_LT(known, length) << "answered while the classes were still behind";

    document->threadPool()->waitForDone();
    runLexerTaskNow(*document);
    ASSERT_EQ(document->tokenClasses()->progress(), length);
    EXPECT_EQ(document->tokenBlockEnd(4), 7) << "the inner language's block ends with its runs";
    for (size_t i = 0; i < early.size(); ++i) {
        const int64_t final = document->tokenBlockEnd(positions[i]);
        // A block inside the classified text is already whole; one that ran
        // into the rest goes on to the end, as far as was known.
        if (final < known)
            EXPECT_EQ(early[i], final) << positions[i];
        else
            EXPECT_EQ(early[i], length) << positions[i];
    }
}

TEST(TokenClassStore, AnEditClassifiesOnlyWhatTheLexerRestyled)
{
    FeatureFixture fixture;
    fixture.write("t", "t.lexer", commentsAndStrings);
    // A rule set, so that documents of the language keep their token classes.
    fixture.write("t", "t.pair", R"json({"blocks": [{"name": "paren", "begin": "\\(", "end": "\\)"}]})json");
    Lang::Language* language = fixture.language("t", "source.t");
    const QByteArray line = "x \"s\" # c\n";
    auto document = fixture.document(language, line.repeated(3000));
    auto* store = dynamic_cast<Lang::TokenClassStore*>(document->tokenClasses());
    ASSERT_NE(store, nullptr);
    const int64_t middle = line.size() * 1500;
    struct Step {
        const char* what;
        int64_t at;
        const char* insert;
        bool local;
    };
    const Step steps[] = {
        {"a letter in plain text", middle, "y", true},
        {"a comment sign turns the line's rest into comment", middle + 1, "#", true},
        {"a quote opens a string that runs on to the next one", middle + 13, "\"", false},
        {"its partner gives the rest back", middle + 15, "\"", false},
    };
    for (const Step& step : steps) {
        document->insertBytes(step.at, step.insert, static_cast<int64_t>(strlen(step.insert)));
        runLexerTaskNow(*document);
        if (step.local) {
            EXPECT_LE(store->runsWalkedLastStep(), 64) << step.what;
        }
        EXPECT_EQ(store->progress(), document->length()) << step.what;
        auto fresh = fixture.document(language, document->textBytes(0, document->length()));
        auto* freshStore = dynamic_cast<Lang::TokenClassStore*>(fresh->tokenClasses());
        ASSERT_NE(freshStore, nullptr);
        ASSERT_EQ(classBytes(*store, document->length()), classBytes(*freshStore, fresh->length())) << step.what;
    }

    // Edits of every kind, some of them while the document's own tasks run, end in the classes of a fresh text.
    document = fixture.document(language, line.repeated(100));
    store = dynamic_cast<Lang::TokenClassStore*>(document->tokenClasses());
    const char* pieces[] = {"#", "\"", "\n", "xy"};
    std::mt19937 random(41);
    for (int edit = 0; edit < 80; ++edit) {
        const int64_t length = document->length();
        const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(length + 1));
        if (random() % 3 == 0 && length > 8) {
            document->deleteChars(std::min(at, length - 1), 1 + static_cast<int64_t>(random() % 4));
        } else {
            const char* piece = pieces[random() % 4];
            document->insertBytes(at, piece, static_cast<int64_t>(strlen(piece)));
        }
        if (edit % 4 == 0)
            continue;
        runLexerTaskNow(*document);
        auto fresh = fixture.document(language, document->textBytes(0, document->length()));
        auto* freshStore = dynamic_cast<Lang::TokenClassStore*>(fresh->tokenClasses());
        ASSERT_EQ(classBytes(*store, document->length()), classBytes(*freshStore, fresh->length())) << edit;
    }
}

TEST(TokenClassStore, AStoppedMarkWalkGoesOnWhereItStoppedAndIsLeftToThePoolWhileAKeystrokeWaits)
{
    FeatureFixture fixture;
    fixture.write("t", "t.lexer", commentsAndStrings);
    // A rule set, so that documents of the language keep their token classes,
    // and indentation rules, whose pass reads the text with the marks masked.
    fixture.write("t", "t.pair", R"json({"blocks": [{"name": "paren", "begin": "\\(", "end": "\\)"}]})json");
    fixture.write("t", "t.indent", R"j({"blocks": [{"name": "brace", "begin": {"match": "\\{"},
                                                    "end": {"match": "\\}"}}]})j");
    Lang::Language* language = fixture.language("t", "source.t");
    language->continuationCharacter = '\\';
    // Pairs of a continued line and a comment line, ten bytes each.
    const QByteArray pair = "a \\\nb # c\n";
    const int64_t pairs = 60000;
    auto document = fixture.document(language, pair.repeated(pairs));
    auto* store = dynamic_cast<Lang::TokenClassStore*>(document->tokenClasses());
    ASSERT_NE(store, nullptr);
    ASSERT_NE(document->indentEngine(), nullptr);
    const auto marked = [store](int64_t position) {
        int64_t start = 0;
        int64_t end = 0;
        return (store->classRunAt(position, &start, &end) & Lang::TokenClassStore::ContinuationBit) != 0;
    };
    const int64_t length = document->length();
    const int64_t lastMark = length - pair.size() + 2;
    ASSERT_TRUE(marked(lastMark));

    // Every class forgotten and written again, the walk over the marks
    // stopped on its way (once it has marked the 2000th pair), as a keystroke
    // stops the pool's step: the lines after the stop are owed.
    document->stopBackgroundTasks();
    const int64_t watched = 2000 * pair.size() + 2;
    bool stopped = false;
    for (int attempt = 0; attempt < 50 && !stopped; ++attempt) {
        std::atomic<uint8_t> cancel{0};
        std::atomic<bool> returned{false};
        store->fillZero(0, length);
        store->lowerProgress(0);
        store->setEnd(length);
        std::thread stopper([&] {
            while (!returned.load() && !marked(watched)) {
            }
            cancel.store(1);
        });
        store->classify(cancel);
        returned.store(true);
        stopper.join();
        stopped = marked(watched) && !marked(lastMark);
    }
    ASSERT_TRUE(stopped) << "no walk was stopped on its way";
    const int64_t owed = store->marksOwedFrom();
    ASSERT_GT(owed, watched);
    ASSERT_LT(owed, length);
    // A mark before the stop taken away by hand: a walk that began again from
    // the top would put it back.
    const int64_t taken = 1000 * pair.size() + 2;
    store->store().fillRange(taken, 0x20, 2);

    // A keystroke at the end waits for the classes of its line: its step
    // marks its own line and leaves the owed walk for the pool.
    document->enterEditGroup();
    document->insertBytes(length, "y \\\n", 4);
    EXPECT_TRUE(document->waitForStylingBefore(document->length(), 30000));
    EXPECT_TRUE(marked(length + 2));
    EXPECT_FALSE(marked(lastMark));
    EXPECT_TRUE(store->prepare()) << "the pool has the rest to do";
    // Edits before the owed lines move them; the indentation pass a new line
    // waits for stops where they begin.
    document->insertBytes(0, "x \\\n", 4);
    document->deleteChars(4 + pair.size(), pair.size());
    document->flushPendingModification();
    EXPECT_EQ(store->marksOwedFrom(), owed - pair.size() + 4);
    document->waitForStylingAt(document->length(), 30000);
    EXPECT_LE(document->indentEngine()->progress(), store->marksOwedFrom());
    document->leaveEditGroup();

    // The pool's step walks on from the stop, and ends with the marks of a
    // fresh document but the one taken away.
    runLexerTaskNow(*document);
    auto fresh = fixture.document(language, document->textBytes(0, document->length()));
    auto* freshStore = dynamic_cast<Lang::TokenClassStore*>(fresh->tokenClasses());
    ASSERT_NE(freshStore, nullptr);
    EXPECT_FALSE(store->prepare());
    std::vector<int64_t> expected = markedPositions(*freshStore, fresh->length());
    const int64_t takenNow = taken + 4 - pair.size();
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [takenNow](int64_t p) { return p == takenNow || p == takenNow + 1; }),
                   expected.end());
    EXPECT_EQ(markedPositions(*store, document->length()), expected);
}

TEST(TokenClassStore, EmbeddedLanguagesGetTheirIndexAndLanguageRuns)
{
    FeatureFixture fixture;
    fixture.write("inner", "inner.lexer",
                  R"({"scopeName": "source.inner", "patterns": [{"match": "//.*", "name": "comment.line"}]})");
    fixture.write("outer", "outer.lexer", R"({"scopeName": "source.outer", "patterns": [
        {"begin": "<", "end": ">", "name": "meta.embedded", "patterns": [{"include": "source.inner"}]}]})");
    fixture.language("inner", "source.inner");
    Lang::Language* outer = fixture.language("outer", "source.outer");
    const QByteArray text = "ab<c//d\n>e";
    auto document = fixture.document(outer, text);
    ASSERT_TRUE(outer->embedsOtherLanguages());
    auto store = classified(outer, *document);
    // Only what an inner rule matched is the inner language's (index 1): "c" and the line end
    // stay in the outer rule.
    EXPECT_EQ(classBytes(*store, document->length()), "20 20 20 20 41 41 41 20 20 20");
    ASSERT_EQ(store->languageRunCount(), 3);
    EXPECT_EQ(store->classAt(1), 1);
    EXPECT_EQ(store->languageRunStart(1), 4);
    EXPECT_EQ(store->languageRunEnd(1), 7);
    EXPECT_EQ(store->languageIndexAt(0), 0);
}

} // namespace test_TokenClassStoreTest
