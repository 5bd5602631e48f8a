// The completion engine of a document: words found by the pass, kept across
// edits, cancelled passes, and the lists built at the caret.
#include "FeatureFixture.h"

#include "lang/features/DocumentComplete.h"
#include "lang/features/ParallelChunks.h"
#include "text/document/Document.h"
#include "text/document/UndoGroupGuard.h"
#include "testing/TestSupport.h"
#include "text/editor/CompletionItem.h"
#include "text/editor/CompletionItemList.h"
#include "widgets/FuzzyMatcher.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace test_DocumentCompleteTest {

const char* const kLexer = R"json({"scopeName": "source.t", "patterns": [
    {"match": "#.*", "name": "comment.line"},
    {"begin": "\"", "end": "\"", "name": "string.quoted"}]})json";

const char* const kRules = R"json({
    "repository": [{"name": "kw", "texts": ["while", "for", "return"]}],
    "regions": [
        {"match": "[A-Za-z_][A-Za-z_0-9]*", "scope": "source.t - (comment, string)", "icon": "word",
         "repository": [{"include": "#kw"}, {"texts": ["printf"], "append": "()"}],
         "triggers": [{"match": "(?<trigger>\\.)[A-Za-z_0-9]*"}, {"match": "\\b[A-Za-z_0-9]+"}]}
    ]})json";

const char* const kSnippets = R"json([
    {"trigger": "fore", "name": "for each", "template": "for (${1:x} : ${2:xs}) {\n\t$0\n}"},
    {"trigger": "whilst", "template": "while ($1)", "scope": "comment"}])json";

const char* const kWordLexer = R"json({"scopeName": "source.t", "patterns": [
    {"match": "#.*", "name": "comment.line"},
    {"begin": "\"", "end": "\"", "name": "string.quoted"},
    {"match": "\\w+", "name": "variable.t"}]})json";

struct CompleteText {
    explicit CompleteText(const QByteArray& text, const char* rules = kRules, const char* lexer = kLexer)
    {
        fixture.write("t", "t.lexer", lexer);
        fixture.write("t", "t.complete", rules);
        fixture.write("t", "t.snippet", kSnippets);
        language = fixture.language("t", "source.t");
        document = fixture.document(language, text);
        document->stopBackgroundTasks();
        engine = dynamic_cast<DocumentComplete*>(document->completeEngine());
        if (engine)
            runPass();
    }

    // Edits that leave the background passes stopped: the test runs the pass
    // itself.
    void insert(int64_t position, const QByteArray& text)
    {
        UndoGroupGuard hold(document.get(), "", UndoGroupGuard::NoUndoAction | UndoGroupGuard::HoldTasks);
        document->insertString(position, text.toStdString());
    }
    void erase(int64_t position, int64_t length)
    {
        UndoGroupGuard hold(document.get(), "", UndoGroupGuard::NoUndoAction | UndoGroupGuard::HoldTasks);
        document->deleteChars(position, length);
    }

    // Lexes what changed and runs the completion pass to its end.
    void runPass()
    {
        runLexerTaskNow(*document);
        // Lexing queues the completion pass: it is let finish, so that the
        // document's own pass is what the tests see; one stopped part way is
        // finished below.
        TestSupport::waitUntil([&] { return engine->progress() >= document->length() && !engine->pending(); }, 5000);
        document->stopBackgroundTasks();
        std::atomic<uint8_t> cancel{0};
        for (int i = 0; i < 1000 && (engine->update(document->length(), cancel) || engine->pending()); ++i) {
        }
    }

    QStringList words(bool onlyNew = false)
    {
        QStringList out;
        for (const auto& entry : engine->wordTable()) {
            if (!onlyNew || entry.second.isNew)
                out << QString::fromStdString(entry.first);
        }
        return out;
    }

    QStringList listAt(int64_t position, std::shared_ptr<CompletionItemList>* kept = nullptr)
    {
        QStringList out;
        auto list = engine->completionList(position);
        if (list) {
            for (const auto& item : list->items)
                out << item.displayText;
        }
        if (kept)
            *kept = list;
        return out;
    }

    FeatureFixture fixture;
    Lang::Language* language = nullptr;
    std::shared_ptr<Document> document;
    DocumentComplete* engine = nullptr;
};

TEST(DocumentComplete, WordHashIsTheBlockStepPerByteReduced)
{
    EXPECT_EQ(DocumentComplete::wordHash("abc", 3), 147727u);
    EXPECT_EQ(DocumentComplete::wordHash("", 0), 0u);
}

TEST(DocumentComplete, ThePassRecordsWordsOutsideCommentsAndFollowsEdits)
{
    CompleteText t("alpha beta alpha # gamma\n\"delta\" epsilon\n");
    ASSERT_TRUE(t.engine);
    EXPECT_EQ(t.words(), (QStringList{"alpha", "beta", "epsilon"}));

    // A new word is new until it is seen again outside a changed range.
    t.insert(t.document->length(), "zeta");
    t.runPass();
    EXPECT_TRUE(t.words(true).contains("zeta"));
    EXPECT_FALSE(t.words(true).contains("alpha"));

    // Deleting the last occurrence of a word removes it.
    t.erase(6, 5);
    t.runPass();
    EXPECT_EQ(t.words(), (QStringList{"alpha", "epsilon", "zeta"}));

    // An edit inside a token matches the whole token again.
    t.insert(2, "XY");
    t.runPass();
    EXPECT_TRUE(t.words().contains("alXYpha"));
    EXPECT_TRUE(t.words().contains("alpha")) << "the second alpha stays";

    t.erase(0, t.document->length());
    EXPECT_TRUE(t.words().isEmpty()) << "an empty text empties the table at once";
}

TEST(DocumentComplete, ACancelledPassKeepsItsProgressAndARerunGivesTheSameResult)
{
    QByteArray text;
    for (int i = 0; i < 6000; ++i)
        text += "word" + QByteArray::number(i % 997) + (i % 7 ? " " : " # note\n");
    CompleteText whole(text);
    ASSERT_TRUE(whole.engine);
    CompleteText cut(text);
    ASSERT_TRUE(cut.engine);
    // Start again from nothing, and stop the pass several times on the way.
    cut.engine->invalidate(0, cut.document->length());
    int cancelled = 0;
    for (int round = 0; round < 200; ++round) {
        std::atomic<uint8_t> cancel{0};
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            cancel.store(1);
        });
        const bool finished = cut.engine->update(cut.document->length(), cancel);
        stopper.join();
        if (!finished && cut.engine->pending())
            ++cancelled;
        if (finished && cut.engine->progress() >= cut.document->length() && !cut.engine->pending())
            break;
    }
    cut.runPass();
    EXPECT_EQ(cut.words(), whole.words());
    ASSERT_EQ(cut.engine->runCount(), whole.engine->runCount());
    for (int32_t run = 0; run < whole.engine->runCount(); ++run) {
        ASSERT_EQ(cut.engine->runStart(run), whole.engine->runStart(run));
        ASSERT_EQ(cut.engine->valueOfRun(run) & 0x3FE0u, whole.engine->valueOfRun(run) & 0x3FE0u) << run;
    }
    RecordProperty("cancelled", cancelled);
}

// A pass stopped before it scanned is pending. With the styled end still at
// the change there is nothing to scan: the next pass collects the words once,
// and the passes after it have nothing to do. Collecting again would find the
// word being typed with the changed range already cleared and offer it.
TEST(DocumentComplete, APendingCollectionRunsOnceAndTheTypedWordStaysNew)
{
    CompleteText t("alpha albatross beta\n");
    ASSERT_TRUE(t.engine);
    t.insert(t.document->length(), "al");
    t.runPass();
    ASSERT_TRUE(t.words(true).contains("al"));

    // The newline's run before the typed word: the changed range reaches the word.
    const int64_t newline = t.document->length() - 3;
    t.engine->invalidate(newline, newline);
    const std::atomic<uint8_t> stop{1};
    EXPECT_FALSE(t.engine->update(t.document->length(), stop));
    ASSERT_TRUE(t.engine->pending());

    const std::atomic<uint8_t> go{0};
    EXPECT_TRUE(t.engine->update(newline, go));
    EXPECT_FALSE(t.engine->pending());
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(t.engine->update(newline, go)) << "an idle pass collects nothing";
    EXPECT_TRUE(t.words(true).contains("al"));
    EXPECT_EQ(t.listAt(t.document->length()), (QStringList{"albatross", "alpha"}))
        << "the word being typed is not offered";
}

// The next edit stops a collection within a few thousand words: a huge
// file's word table is indexed looking at the stop byte.
TEST(DocumentComplete, AStoppedCollectionLetsGoWithinAFewOfTheWordsItWouldIndex)
{
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "w" + QByteArray::number(i) + (i % 8 != 7 ? " " : "\n");
    CompleteText t(text);
    ASSERT_TRUE(t.engine);
    ASSERT_GE(t.words().size(), 20000);
    const int64_t end = t.document->length() - 1;
    t.engine->invalidate(end, end);
    const std::atomic<uint8_t> stop{1};
    EXPECT_FALSE(t.engine->update(t.document->length(), stop));
    EXPECT_FALSE(t.engine->update(end, stop));
    ASSERT_TRUE(t.engine->pending());
    EXPECT_LE(t.engine->wordsIndexedLastPass(), 4096u);
    t.runPass();
    EXPECT_EQ(t.words().size(), 20000);
}

TEST(DocumentComplete, EqualTokensSideBySideAreOneWordHoweverOftenCollected)
{
    CompleteText t("abab x abab\n", R"json({"regions": [{"match": "ab"}]})json");
    ASSERT_TRUE(t.engine);
    for (int i = 0; i < 3; ++i) {
        t.insert(t.document->length(), " ");
        t.runPass();
    }
    EXPECT_EQ(t.words(), (QStringList{"abab"}));
    EXPECT_EQ(t.words(true), QStringList()) << "seen again outside the changes: no longer new";
}

TEST(DocumentComplete, ARegionThatCouldMatchEmptyTextNeverStallsThePass)
{
    CompleteText t("abc xyz\n", R"json({"regions": [{"match": "x*"}]})json");
    ASSERT_TRUE(t.engine);
    EXPECT_EQ(t.engine->progress(), t.document->length());
    EXPECT_EQ(t.words(), (QStringList{"x"}));
}

TEST(DocumentComplete, ListsAtTheCaret)
{
    CompleteText t("alpha albatross beta printf\nobj.first obj.second\n");
    ASSERT_TRUE(t.engine);

    t.insert(t.document->length(), "al");
    t.runPass();
    std::shared_ptr<CompletionItemList> list;
    EXPECT_EQ(t.listAt(t.document->length(), &list), (QStringList{"albatross", "alpha"}))
        << "the word being typed is not offered";
    ASSERT_TRUE(list);
    EXPECT_EQ(list->prefixLength, 2);
    EXPECT_EQ(list->prefix, QByteArray("al"));
    EXPECT_EQ(list->items.front().key, QByteArray("word")) << "the region's icon";

    EXPECT_EQ(t.listAt(t.document->positionFromLine(1)), QStringList()) << "nothing at column 0";

    // A member trigger offers what followed the same name and dot elsewhere.
    t.insert(t.document->length(), "\nobj.");
    t.runPass();
    EXPECT_EQ(t.listAt(t.document->length(), &list), (QStringList{"first", "second"}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->prefixLength, 0);
    t.insert(t.document->length(), "se");
    t.runPass();
    EXPECT_EQ(t.listAt(t.document->length()), (QStringList{"second"}));

    // A decorated list word replaces the document word of the same text; a
    // snippet and a keyword of the same letters are items of their own.
    t.insert(t.document->length(), "\npri");
    t.runPass();
    EXPECT_EQ(t.listAt(t.document->length(), &list), (QStringList{"printf"}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items.front().insertText, QByteArray("printf()"));
    t.insert(t.document->length(), "\nfor");
    t.runPass();
    EXPECT_EQ(t.listAt(t.document->length(), &list), (QStringList{"for", "fore"}));
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->items[0].isSnippet());
    EXPECT_TRUE(list->items[1].isSnippet());
    EXPECT_EQ(list->items[1].detail, QByteArray("for each"));
    EXPECT_TRUE(list->items[1].insertText.startsWith("for (${1:x}"));
    EXPECT_FALSE(t.listAt(t.document->length()).contains("whilst")) << "a snippet scoped to comments";
}

// Of two words that match alike, the one used near the caret ranks higher:
// the far one lies past the thousand words around the caret that ranking reads.
TEST(DocumentComplete, AWordNearTheCaretRanksAboveOneMatchedAlikeFarAway)
{
    QByteArray text = "alphanum\n";
    for (int i = 0; i < 1500; ++i)
        text += "zz" + QByteArray::number(i) + (i % 10 == 9 ? "\n" : " ");
    CompleteText t(text + "alphabet\nal");
    ASSERT_TRUE(t.engine);
    t.runPass();
    std::shared_ptr<CompletionItemList> list;
    t.listAt(t.document->length(), &list);
    ASSERT_TRUE(list);
    const auto valueOf = [&list](const char* word) {
        for (const CompletionItem& item : list->items) {
            if (item.displayText == QLatin1String(word))
                return item.matchValue();
        }
        return -1;
    };
    ASSERT_GT(valueOf("alphanum"), 0);
    EXPECT_GT(valueOf("alphabet"), valueOf("alphanum"));
}

TEST(DocumentComplete, ListsFollowTheWordsOfEachPass)
{
    CompleteText t("alpha albatross beta\n");
    ASSERT_TRUE(t.engine);
    t.insert(t.document->length(), "al");
    t.runPass();
    EXPECT_EQ(t.listAt(t.document->length()), (QStringList{"albatross", "alpha"}));

    // Between two lists a pass drops a word and adds others: the next list
    // shows the table as it is now, whatever case the letters are in.
    t.erase(6, 10);
    t.insert(0, "ALGAE a_l_b bela ");
    t.runPass();
    EXPECT_EQ(t.listAt(t.document->length()), (QStringList{"a_l_b", "ALGAE", "alpha"}));
}

// A member trigger predicts what followed the same token elsewhere: the list
// reads the runs of that token, wherever an edit left the run table's gap,
// not each of the text's runs one by one.
TEST(DocumentComplete, APredictedListReadsOnlyTheRunsOfTheTokenBeforeTheDot)
{
    QByteArray text = "obj.first ";
    for (int i = 0; i < 2000; ++i)
        text += "w" + QByteArray::number(i) + (i % 10 ? " " : "\n");
    CompleteText t(text + "obj.second\nobj.");
    ASSERT_TRUE(t.engine);
    ASSERT_GT(t.engine->runCount(), 4000);
    const int64_t before = t.engine->predictionRunsRead();
    EXPECT_EQ(t.listAt(t.document->length()), (QStringList{"first", "second"}));
    EXPECT_LE(t.engine->predictionRunsRead() - before, 3) << "the three runs of obj";

    t.insert(text.indexOf('\n', text.size() / 2) + 1, "obj.middle ");
    t.runPass();
    EXPECT_EQ(t.listAt(t.document->length()), (QStringList{"first", "middle", "second"}));
}

// Every word the matcher accepts for the typed letters is offered, whether
// the first letter starts a part of it or is followed by the second, and the
// list is in the candidates' order: without case, then with case.
TEST(DocumentComplete, ListsHoldEveryMatchingWordInOrder)
{
    const QStringList words = {"xab",  "x_a_b", "xAb", "xAB",  "XaB",  "a1b",  "acb",   "xacb",  "x_acb",
                               "Abc",  "ABC",   "abc", "_ab",  "zzab", "b_a",  "aXb",   "xaXb",  "caab",
                               "a_B",  "A_b",   "bA",  "xbxa", "QbA",  "a9",   "yz",    "Ab_c",  "abC"};
    const QStringList fromRules = {"while", "for", "return", "printf", "fore"};
    for (const char* typed : {"ab", "AB", "Ab", "ba", "b", "a_"}) {
        CompleteText t(words.join(' ').toUtf8() + "\n" + typed);
        ASSERT_TRUE(t.engine);
        FuzzyMatcher matcher(typed, FuzzyMatcher::FuzzyAnchored);
        QStringList expected;
        for (const QString& word : words + fromRules) {
            if (matcher.match(word.toStdString()) >= matcher.weight(5))
                expected << word;
        }
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a.compare(b, Qt::CaseSensitive) < 0;
        });
        EXPECT_EQ(t.listAt(t.document->length()), expected) << typed;
    }
}

// A long table is matched on several threads: the list is the one a single
// thread makes, item for item, with the same values, whichever slice a word,
// its matches in other regions or a word that is not ASCII falls in.
TEST(DocumentComplete, ListsMatchedOnSeveralThreadsAreTheListsOfOne)
{
    QByteArray text;
    const char* const parts[] = {"ab", "Ab", "b_a", "x", "AB", "cab", "\xC3\xA4" "b", "a9b", "_"};
    for (int i = 0; i < 3000; ++i)
        text += QByteArray(parts[i % 9]) + parts[(i / 9) % 9] + parts[(i / 81) % 9] + (i % 5 ? " " : "\n");
    CompleteText t(text + "\n", R"json({"regions": [{"match": "[^ \\n]+", "icon": "word",
        "triggers": [{"match": "(?<![^ \\n])[^ \\n]+"}]}]})json");
    ASSERT_TRUE(t.engine);
    ASSERT_GT(t.engine->wordTable().size(), 500u);
    auto itemsAt = [&](const QByteArray& typed, size_t chunkWords, size_t helpers) {
        t.engine->setMatchChunks(chunkWords, helpers);
        const int64_t at = t.document->length();
        t.insert(at, typed);
        t.runPass();
        QStringList out;
        if (auto list = t.engine->completionList(t.document->length())) {
            for (const auto& item : list->items)
                out << item.displayText + ' ' + QString::number(item.flags) + ' ' + item.key;
        }
        t.erase(at, typed.size());
        t.runPass();
        return out;
    };
    for (const char* typed : {"ab", "ba", "a", "xab", "\xC3\xA4"}) {
        const QStringList one = itemsAt(typed, 1u << 30, 0);
        EXPECT_GT(one.size(), 1) << typed;
        EXPECT_EQ(itemsAt(typed, 7, 3), one) << typed;
    }
}

// Typing changes a word or two of the table per pass (the word typed so far
// goes, the one with the next letter comes, a word seen again is no longer
// new): the next list makes those changes to its laid-out words instead of
// laying out every word again, and offers what a fresh engine offers.
TEST(DocumentComplete, TypingChangesTheLaidOutWordsInPlace)
{
    CompleteText t("alpha albatross beta alto\nALPHA al_x Beta\nbeta\n");
    ASSERT_TRUE(t.engine);
    EXPECT_FALSE(t.listAt(t.document->length() - 1).isEmpty());
    const int64_t layouts = t.engine->flatLayouts();
    auto step = [&](const char* what) {
        t.runPass();
        CompleteText fresh(QByteArray::fromStdString(t.document->textRange(0, t.document->length())));
        EXPECT_EQ(t.listAt(t.document->length()), fresh.listAt(fresh.document->length())) << what;
    };
    for (const char* letter : {"a", "l", "b", "a"}) {
        t.insert(t.document->length(), letter);
        step(letter);
    }
    t.erase(t.document->length() - 4, 4);
    t.erase(t.document->length() - 5, 5);
    t.erase(21, 4);
    t.insert(t.document->length(), "be");
    step("beta gone, Beta kept");
    t.insert(t.document->length(), " ");
    t.insert(t.document->length(), "alb");
    step("be seen again");
    EXPECT_EQ(t.engine->flatLayouts(), layouts) << "no list laid out every word again";
}

// One more typed letter narrows the list: only the words the last list could
// offer, and those the pass added since, go to the matcher, and the list is
// the one a fresh engine makes. The words with the letters that the last
// pattern did not match (l_a_p) are not matched again.
TEST(DocumentComplete, TypingOneMoreLetterMatchesOnlyTheWordsOfTheLastList)
{
    QByteArray text = "alpha ALPS al_pine alto lap\n";
    for (int i = 0; i < 200; ++i)
        text += "l_a_p" + QByteArray::number(i) + (i % 10 ? " " : "\n");
    // Words styled one by one, as in a real language: a pass after a key
    // collects the words around it only.
    CompleteText t(text + "albatross\n", kRules, kWordLexer);
    ASSERT_TRUE(t.engine);
    int64_t held = -1;
    auto step = [&](const char* letter, int64_t added) {
        t.insert(t.document->length(), letter);
        t.runPass();
        const int64_t before = t.engine->wordsMatched();
        const QStringList list = t.listAt(t.document->length());
        CompleteText fresh(QByteArray::fromStdString(t.document->textRange(0, t.document->length())));
        EXPECT_EQ(list, fresh.listAt(fresh.document->length())) << letter;
        if (held >= 0) {
            EXPECT_LE(t.engine->wordsMatched() - before, held + added) << letter;
        }
        held = list.size() + 1;
    };
    // A single letter is no start of two: the list after it matches afresh.
    t.insert(t.document->length(), "a");
    step("l", 0);
    step("p", 1);
    step("i", 1);
    // A word the pass adds between two lists may match the longer pattern.
    t.insert(text.size(), "alpines ");
    step("n", 2);
    EXPECT_EQ(t.listAt(t.document->length()), (QStringList{"al_pine", "alpines"}));
}

// A list in a comment, whose region takes no code words, narrows no list in
// code: the code list after the same letters plus one still offers the code
// words.
TEST(DocumentComplete, TypingOnInAnotherRegionMatchesTheWholeTableAgain)
{
    const char* const rules = R"json({"regions": [
        {"match": "[A-Za-z_]+", "scope": "source.t - (comment, string)",
         "triggers": [{"match": "\\b[A-Za-z_]+", "scope": "source.t - (comment, string)"}]},
        {"scope": "comment", "pull": null, "repository": [{"texts": ["alder"]}],
         "triggers": [{"match": "\\b[A-Za-z_]+", "scope": "comment"}]}]})json";
    CompleteText t("alpha albatross alpine\n", rules);
    ASSERT_TRUE(t.engine);
    t.insert(t.document->length(), "# al");
    t.runPass();
    EXPECT_EQ(t.listAt(t.document->length()), QStringList{"alder"});
    t.insert(t.document->length(), "\nalp");
    t.runPass();
    CompleteText fresh(QByteArray::fromStdString(t.document->textRange(0, t.document->length())), rules);
    const QStringList list = t.listAt(t.document->length());
    EXPECT_EQ(list, fresh.listAt(fresh.document->length()));
    EXPECT_EQ(list, (QStringList{"alpha", "alpine"}));
}

// What narrowing rests on: a text that a pattern of two letters or more
// matches is matched by every start of it of two letters or more.
TEST(DocumentComplete, ATextMatchedByAPatternIsMatchedByItsStarts)
{
    std::mt19937 random(7);
    const std::string letters = "abAB_x1 ";
    FuzzyMatcher longer(std::string(), FuzzyMatcher::FuzzyAnchored);
    FuzzyMatcher shorter(std::string(), FuzzyMatcher::FuzzyAnchored);
    const int32_t least = longer.weight(5);
    int matched = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const size_t length = 1 + random() % (i % 50 ? 24 : 160);
        for (size_t k = 0; k < length; ++k)
            text += letters[random() % letters.size()];
        std::string pattern;
        for (size_t k = 0, n = 2 + random() % 3; k < n; ++k)
            pattern += letters[random() % 6];
        longer.setPattern(pattern);
        if (longer.match(text) < least)
            continue;
        ++matched;
        for (size_t k = 2; k < pattern.size(); ++k) {
            shorter.setPattern(pattern.substr(0, k));
            EXPECT_GE(shorter.match(text), least) << pattern << " in " << text;
        }
    }
    EXPECT_GT(matched, 1000);
}

// Laying out every word of a big table stalls the GUI thread: the pass lays
// them out on its own thread when it ends, after opening and after more
// changes than are made in place, and the list only takes its layout.
TEST(DocumentComplete, ThePassLaysOutTheWordsForTheList)
{
    QByteArray text;
    for (int i = 0; i < 400; ++i)
        text += "word" + QByteArray::number(i) + ' ';
    text += "\nwo";
    CompleteText t(text);
    ASSERT_TRUE(t.engine);
    EXPECT_GE(t.listAt(t.document->length()).size(), 400);
    EXPECT_EQ(t.engine->flatLayouts(), 0) << "the first list after opening";

    QByteArray more;
    for (int i = 0; i < 600; ++i)
        more += "wolf" + QByteArray::number(i) + ' ';
    t.insert(0, more);
    t.erase(more.size(), 200);
    t.runPass();
    CompleteText fresh(QByteArray::fromStdString(t.document->textRange(0, t.document->length())));
    const QStringList list = t.listAt(t.document->length());
    EXPECT_GE(list.size(), 600);
    EXPECT_EQ(list, fresh.listAt(fresh.document->length()));
    EXPECT_EQ(t.engine->flatLayouts(), 0) << "the first list after a pass of many changes";
}

TEST(DocumentComplete, SnippetListsForTheWordBeforeThePosition)
{
    CompleteText t("x fo\n");
    ASSERT_TRUE(t.engine);
    auto list = t.engine->snippetList(4, false);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(list->items[0].displayText, QString("fore"));
    EXPECT_TRUE(list->items[0].isSnippet());
    EXPECT_EQ(list->prefixLength, 2);
    EXPECT_FALSE(t.engine->snippetList(4, true)) << "fo is no trigger of its own";
    // Through the editor's door: the engine's list first, its snippets for an exact word.
    t.insert(4, "re");
    t.runPass();
    list = CompletionItemList::fromLanguage(*t.document, true, 6);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items[0].insertText.left(5), QByteArray("for ("));
}

TEST(DocumentComplete, KnownWordsAndAcceptedWords)
{
    CompleteText t("abc alphabet for\n");
    ASSERT_TRUE(t.engine);
    EXPECT_FALSE(t.engine->isWord(0, 3)) << "three bytes known only from the text";
    EXPECT_TRUE(t.engine->isWord(4, 12));
    EXPECT_TRUE(t.engine->isWord(13, 16)) << "a keyword of a list";

    for (int i = 0; i < 31; ++i)
        t.engine->recordAcceptedWord(QStringLiteral("w%1").arg(i));
    const auto accepted = t.engine->acceptedWords();
    EXPECT_EQ(accepted.size(), 30u);
    EXPECT_TRUE(accepted.count(QStringLiteral("w30")));
}

// A list made in a process held to one processor (taskset, a container's
// share) matches its words on the calling thread alone: helpers counted from
// the machine's processors would take turns with it on that one and the
// list would wait for all of them.
TEST(DocumentComplete, ListHelpersFollowTheProcessorsTheProcessMayUse)
{
    const TestSupport::OneProcessor one;
    ASSERT_TRUE(one.held());
    EXPECT_EQ(ParallelChunks::helpersFor(64, 8), 0u);
}

} // namespace test_DocumentCompleteTest
