/*
 * Checks how a Document works with the language attached to it: which lexer, engines and token
 * classes setLanguage creates or drops, and what the hooks answer with and without one. Small
 * fakes stand in for real languages. TestLanguage hands the document a LineLexer and a
 * FixedIndentEngine, whose results are simple enough to predict by hand, and RangeWatcher notes
 * the events that reach it. Styling can run in the background, so a test that needs finished
 * styles or progress waits for them or settles the tasks first.
 */
#include "RecordingWatcher.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/DocumentTokenClasses.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingDriver.h"
#include "text/document/SciEvents.h"
#include "text/document/TaskRecord.h"
#include "text/document/UndoGroupGuard.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/RunStyles.h"

#include <QEvent>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace test_LanguageTests {

namespace {

// Styles everything at once: "#" lines get style 5, the rest 0.
class LineLexer : public LexingDriver {
public:
    explicit LineLexer(Document& document)
        : LexingDriver(document.length())
        , document_(document)
    {
    }
    // Walks the document's lines rather than the text up to end, and looks just at each line's
    // first character. The cancel flag is ignored, so a started run finishes.
    void run(int64_t end, const std::atomic<uint8_t>&) override
    {
        // Held until the styled position is set, so a thread that takes the same lock never sees a
        // position ahead of the styles behind it.
        SpinLockGuard guard(lock());
        for (int64_t line = 0; line < document_.lineCount(); ++line) {
            const int64_t start = document_.positionFromLine(line);
            // The last line has no following start to measure against, so it reaches to end.
            const int64_t next = line + 1 < document_.lineCount() ? document_.positionFromLine(line + 1) : end;
            styles().fillRange(start, document_.charAt(start) == '#' ? 5 : 0, next - start);
        }
        setStyledPosition(end);
    }

private:
    // Held by reference, so the document must outlive the lexer.
    Document& document_;
};

// An engine whose answers depend on nothing but the line number and the tab width, so a test can
// tell them from the 0 a document without a language gives.
class FixedIndentEngine : public LanguageEngine {
public:
    // Does no analysis: reporting end as the progress is the whole pass. Progress below a position
    // thus means that no pass has got there since the last edit before it.
    void pass(int64_t end, const std::atomic<uint8_t>&) override { setProgress(end); }
    // An edit undoes the pass's work from where it changed the text.
    void applyLengthChange(int64_t position, int64_t) override { lowerProgress(position); }
    int indentationOfLine(int64_t line, int tabSize, int, int) override { return int(line) * tabSize; }
};

// A language that builds the engines named in its set.
class TestLanguage : public DocumentLanguage {
public:
    std::unique_ptr<LexingDriver> createLexer(Document& document) override
    {
        return withLexer ? std::make_unique<LineLexer>(document) : nullptr;
    }
    // A kind missing from the set yields null, which is how a language says it has no such engine.
    // Both parameters for the document's own data go unused.
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document&, DocumentTokenClasses*) override
    {
        if (!engines.count(kind))
            return nullptr;
        return std::make_unique<FixedIndentEngine>();
    }
    // Gives the index into the language's embedded list: "#" lines carry style 5 and map to entry
    // 1, other styles to entry 0.
    int embeddedIndexOfStyle(uint32_t style) const override { return style == 5 ? 1 : 0; }
    bool withLexer = true;
    std::set<EngineKind> engines;
};

// Keeps the range events of the GUI thread with their ranges.
class RangeWatcher : public RecordingWatcher {
public:
    // Notes the event's type number, followed by its range if it is a scheme change, as in "1039
    // 0..16". Other events leave the bare number.
    void rangeEvent(const QSharedPointer<QEvent>& event) override
    {
        QString line = QString::number(int(event->type()));
        if (const auto* scheme = dynamic_cast<const SciSchemeChangeEvent*>(event.data()))
            line += QStringLiteral(" %1..%2").arg(scheme->start).arg(scheme->end);
        seen << line;
    }
    QStringList seen;
};

} // namespace

TEST(DocumentLanguages, EnginesFollowTheRulesAndDroppingRestylesEverything)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "one\n# two\nthree\n");
    TestLanguage lexerOnly;
    ASSERT_TRUE(document->setLanguage(&lexerOnly));
    // A grammar without rule sets keeps its lexer and needs no token classes.
    EXPECT_TRUE(document->hasLexer());
    // Token classes come with engines: a lexer alone leaves them null, and the indenting language
    // below brings them.
    EXPECT_EQ(document->tokenClasses(), nullptr);
    EXPECT_TRUE(document->languagePassesOn());

    TestLanguage indenting;
    indenting.engines = {DocumentLanguage::IndentEngine};
    document->setLanguage(&indenting);
    EXPECT_NE(document->tokenClasses(), nullptr);
    EXPECT_NE(document->indentEngine(), nullptr);
    EXPECT_EQ(document->foldEngine(), nullptr);
    // The engine exists, so the document has indentation rules, though the
    // language at a given position defines none.
    EXPECT_TRUE(document->hasIndentRulesAt(-1));
    EXPECT_FALSE(document->hasIndentRulesAt(0));
    EXPECT_EQ(document->indentationForLine(2), 8);

    RangeWatcher watcher;
    // Added after both languages were set, so that the list holds just what dropping the language
    // sends.
    document->addWatcher(&watcher);
    document->setLanguage(nullptr);
    const QString whole = QStringLiteral("1039 0..%1").arg(document->length());
    // The order counts too: first the restyling of the whole text, 0..16 here, then three events
    // whose range is -1..-1.
    EXPECT_EQ(watcher.seen, QStringList({whole, "1038 -1..-1", "1036 -1..-1", "1037 -1..-1"}));
    EXPECT_FALSE(document->hasLexer());
    EXPECT_EQ(document->tokenClasses(), nullptr);
    EXPECT_EQ(document->indentEngine(), nullptr);
    EXPECT_FALSE(document->languagePassesOn());
    EXPECT_EQ(document->language(), nullptr);
    // The watcher is destroyed before the document, which must not keep a pointer to it.
    document->removeWatcher(&watcher);
}

TEST(DocumentLanguages, SettingsEmbeddedLanguagesAndContinuations)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "a = 1 + \\\n  2\n# note\n");
    TestLanguage embeddedLanguage;
    TestLanguage language;
    language.tabSize = 8;
    language.indentSize = 0;
    language.continuationCharacter = '\\';
    language.hasEmbeddedLanguages = true;
    // Entry 0 is the language itself and entry 1 the embedded one, matching what
    // embeddedIndexOfStyle returns.
    language.embedded = {&language, &embeddedLanguage};
    document->setLanguage(&language);

    // Indentation size 0: the indentation follows the tab width, also later.
    EXPECT_EQ(document->tabSize(), 8);
    EXPECT_EQ(document->indentSize(), 8);
    // A fixed indentation size would have stayed at 8 here.
    document->setTabSize(3);
    EXPECT_EQ(document->indentSize(), 3);

    EXPECT_EQ(document->languageByIndex(1), &embeddedLanguage);
    // An index beyond the list falls back to the document's own language, but once the language is
    // gone even index 1 gives null.
    EXPECT_EQ(document->languageByIndex(7), &language);
    EXPECT_EQ(document->languageIndex(&embeddedLanguage), 1);
    // Style 5 ("#" lines) maps to the embedded language once styling got there.
    const int64_t note = document->positionFromLine(2);
    EXPECT_EQ(document->languageAt(note, 2000), &embeddedLanguage);
    EXPECT_EQ(document->languageIndexAt(note, 2000), 1);
    EXPECT_EQ(document->languageAt(0, 2000), &language);

    EXPECT_TRUE(document->lineEndsWithContinuation(0));
    EXPECT_FALSE(document->lineEndsWithContinuation(1));
    EXPECT_FALSE(document->lineEndsWithContinuation(-1));

    document->setLanguage(nullptr);
    EXPECT_EQ(document->languageByIndex(1), nullptr);
    EXPECT_FALSE(document->lineEndsWithContinuation(0));
}

TEST(DocumentLanguages, HooksAnswerTheirDefaultsWithoutALanguage)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "alpha beta\ngamma\n");
    const int64_t length = document->length();
    EXPECT_EQ(document->styleAt(3), 0u);
    EXPECT_EQ(document->styleRunEnd(0), length);
    // With no lexer to wait for, the whole text counts as styled.
    EXPECT_EQ(document->styledEnd(), length);
    RegionsAt regions;
    // Filled with values that can't be the answer, as is fold.start below, so the checks prove
    // that the call overwrites its output and doesn't just leave it alone.
    regions.kind = 9;
    regions.regions.push_back(RegionRecord());
    document->regionsAt(2, &regions);
    EXPECT_EQ(regions.kind, 2);
    EXPECT_TRUE(regions.regions.empty());
    EXPECT_EQ(document->pairPartner(2, true).start, -1);
    EXPECT_EQ(document->indentationForLine(1), 0);
    EXPECT_FALSE(document->autoFormatAt(3));
    EXPECT_FALSE(document->autoFormatLines(0, 1, 10));
    EXPECT_EQ(document->tokenBlockEnd(2), length);
    EXPECT_TRUE(document->isTokenBoundary(3));
    FoldRange fold;
    fold.start = 4;
    document->foldRangeAt(2, &fold, 0);
    EXPECT_EQ(fold.start, -1);
    EXPECT_EQ(document->outlineModel(), nullptr);
    EXPECT_EQ(document->completionWordsAt(2), nullptr);
    EXPECT_FALSE(document->isCompletionWord(0, 5));
    EXPECT_FALSE(document->hasIndentRulesAt(-1));
}

TEST(DocumentLanguages, CopiedStylesStartAtZero)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "one\n# two\nthree\n");
    TestLanguage language;
    document->setLanguage(&language);
    ASSERT_TRUE(document->waitForStyling(document->length(), 30000));
    Uint32RunStyles copied;
    // The copy covers positions 2 up to but not including 9, and index i in it stands for position
    // 2 + i: index 2 is the "#" at 4 and index 6 the "o" at 8.
    document->copyStyles(2, 9, &copied);
    ASSERT_EQ(copied.length(), 7);
    // "e\n" unstyled, "# two" (positions 4..8) style 5.
    EXPECT_EQ(copied.valueAt(0), 0u);
    EXPECT_EQ(copied.valueAt(2), 5u);
    EXPECT_EQ(copied.valueAt(6), 5u);
    // Starts with a length of 4 to show that an empty range shrinks the target to 0 and keeps no
    // old runs.
    Uint32RunStyles empty(4);
    document->copyStyles(5, 5, &empty);
    EXPECT_EQ(empty.length(), 0);
}

TEST(DocumentLanguages, AWidthAskedInsideAnEditIsLexedOnTheAskingThreadThoughThePoolIsBusy)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "one\n# two\nthree\n");
    TestLanguage indenting;
    indenting.engines = {DocumentLanguage::IndentEngine};
    document->setLanguage(&indenting);
    // Settles the first styling before the pool is blocked. The cancel flag is set back to 0
    // between the stop and the new run, so that the run isn't taken for a cancelled one.
    document->stopBackgroundTasks();
    document->lexerTask()->cancel.store(0);
    document->runLexerTask();
    document->stopBackgroundTasks();
    // Every thread of the document's pool is held, as on a machine busy with other work.
    QThreadPool& pool = *document->threadPool();
    QSemaphore release;
    std::atomic<int> held{0};
    for (int i = 0; i < pool.maxThreadCount(); ++i) {
        pool.start([&] {
            ++held;
            release.acquire();
        });
    }
    // Goes on once each thread is known to be held. A thread still free could do the lexing and
    // hide a wait on the pool.
    while (held.load() < pool.maxThreadCount())
        std::this_thread::yield();
    {
        // The new line and its width, as the editor's Enter and auto format ask them.
        UndoGroupGuard group(document.get(), "Typing", UndoGroupGuard::NoUndoAction);
        document->insertString(0, "zero\n");
        // The engine must hear of the insertion before it is asked. Its progress then drops to 0,
        // the place of the edit.
        document->flushPendingModification();
        ASSERT_LT(document->indentEngine()->progress(), document->positionFromLine(3));
        // Asked while the undo group is still open and no pool thread can help, so the answer of 3
        // tab widths needs a pass on this thread.
        EXPECT_EQ(document->indentationForLine(3), 3 * document->tabSize());
    }
    // The held tasks use release and held by reference, so they must be let go and finished before
    // those locals end.
    release.release(pool.maxThreadCount());
    pool.waitForDone();
}

} // namespace test_LanguageTests
