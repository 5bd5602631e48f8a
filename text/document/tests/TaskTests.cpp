#include "RecordingWatcher.h"

#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingDriver.h"
#include "text/document/TaskLeftovers.h"
#include "text/document/TaskRecord.h"
#include "text/document/TaskRunner.h"
#include "text/document/UndoGroupGuard.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace test_TaskTests {

namespace {

// Styles in small steps, slowly enough that an edit meets it running.
class SlowLexer : public LexingDriver {
public:
    explicit SlowLexer(int64_t length)
        : LexingDriver(length)
    {
    }
    void run(int64_t end, const std::atomic<uint8_t>& cancel) override
    {
        int64_t p = styledPosition();
        {
            QMutexLocker lock(&mutex);
            starts.push_back(p);
        }
        while (p < end) {
            if (cancel.load()) {
                if (onStop)
                    onStop();
                return;
            }
            QThread::usleep(50);
            p = std::min(end, p + 64);
            setStyledPosition(p);
        }
    }
    std::vector<int64_t> takeStarts()
    {
        QMutexLocker lock(&mutex);
        std::vector<int64_t> out;
        out.swap(starts);
        return out;
    }
    QMutex mutex;
    std::vector<int64_t> starts;
    std::function<void()> onStop;
};

class CountingEngine : public LanguageEngine {
public:
    void pass(int64_t end, const std::atomic<uint8_t>&) override
    {
        passes.fetch_add(1);
        setProgress(end);
    }
    void applyLengthChange(int64_t, int64_t) override {}
    std::atomic<int> passes{0};
};

class TestLanguage : public DocumentLanguage {
public:
    std::unique_ptr<LexingDriver> createLexer(Document& document) override
    {
        auto lexer = std::make_unique<SlowLexer>(document.length());
        lexer->onStop = onLexerStop;
        this->lexer = lexer.get();
        return lexer;
    }
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document&, DocumentTokenClasses*) override
    {
        if (kind != FoldEngine)
            return nullptr;
        auto engine = std::make_unique<CountingEngine>();
        fold = engine.get();
        return engine;
    }
    SlowLexer* lexer = nullptr;
    CountingEngine* fold = nullptr;
    std::function<void()> onLexerStop;
};

// A list whose freeing takes until the test lets it go (or, so that a stop
// that waits for it cannot hang the test, a long deadline passes); it notes
// which of the two ended it.
struct SlowToFree {
    enum Ending { NotFreed, LetGo, TimedOut };
    SlowToFree(std::atomic<bool>& letGo, std::atomic<int>& ending)
        : letGo(letGo), ending(ending)
    {
    }
    ~SlowToFree()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!letGo.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ending.store(letGo.load() ? LetGo : TimedOut);
    }
    std::atomic<bool>& letGo;
    std::atomic<int>& ending;
};

std::shared_ptr<Document> documentOfLines(int lines)
{
    auto document = std::make_shared<Document>();
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "a line of some text " + std::to_string(i) + "\n";
    document->insertString(0, text);
    return document;
}

} // namespace

TEST(DocumentTasks, EditStopsTheLexerAndItResumesAtTheChangedLine)
{
    auto document = documentOfLines(400);
    TestLanguage language;
    language.tabSize = 8;
    language.indentSize = 0;
    document->setLanguage(&language);
    EXPECT_TRUE(document->languagePassesOn());
    EXPECT_EQ(document->tabSize(), 8);
    EXPECT_EQ(document->indentSize(), 8);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return language.fold->passes.load() > 0; }));
    language.lexer->takeStarts();

    // Start a restyle from the top, then type in the middle while it runs.
    document->restyleRange(0, 1);
    document->clearLexingMarks(0, document->lineCount());
    document->setLineStateBits(0, 4, 0, 1);
    language.lexer->setStyledPosition(0);
    document->restartMatchScanners();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return language.lexer->styledPosition() > 0; }));
    RecordingWatcher watcher(document);
    int runningAtChange = -1;
    watcher.onChanged = [&](const ChangeRecord&) { runningAtChange = document->runningTasks(); };
    const int64_t line = 200;
    const int64_t position = document->positionFromLine(line) + 3;
    {
        UndoGroupGuard group(document.get(), "Insert Text", UndoGroupGuard::MayMerge);
        document->insertString(position, "x");
    }
    EXPECT_EQ(runningAtChange, 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }));
    const std::vector<int64_t> starts = language.lexer->takeStarts();
    ASSERT_FALSE(starts.empty());
    // The first run after the restart resumes where styling had come, never
    // past the changed line, and the changed line is restyled.
    EXPECT_LE(starts.front(), document->positionFromLine(line));
    EXPECT_FALSE(document->lineStateNeedsLexing(line));
    document->setLanguage(nullptr);
    EXPECT_FALSE(document->languagePassesOn());
}

TEST(DocumentTasks, WaitForStylingQuickModeAndTimedWait)
{
    auto document = documentOfLines(10);
    TestLanguage language;
    document->setLanguage(&language);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }));
    document->stopBackgroundTasks();
    language.lexer->setStyledPosition(0);
    language.lexer->takeStarts();
    // Quick mode gives up on a position far ahead without letting the lexer run.
    EXPECT_FALSE(document->waitForStyling(5000000, 100));
    EXPECT_TRUE(language.lexer->takeStarts().empty());
    EXPECT_EQ(document->lexerTask()->running.load(), 0);
    EXPECT_FALSE(document->waitForStyling(10, 0));
    EXPECT_TRUE(document->waitForStyling(0, 1));
    // A position past the end is never reached, however long the wait.
    EXPECT_FALSE(document->waitForStyling(document->length() + 100, 30));
}

TEST(DocumentTasks, RunnerQueuedBeforeAStopDoesNothing)
{
    auto document = documentOfLines(10);
    TaskRunner stale(document.get(), document->lexerTask(), document->changeCounter());
    document->stopBackgroundTasks();
    document->lexerTask()->cancel.store(0);
    const int before = document->runningTasks();
    stale.run();
    EXPECT_EQ(document->runningTasks(), before);
    EXPECT_EQ(document->lexerTask()->running.load(), 0);
}

TEST(DocumentTasks, InsideAGroupWaitingLetsTheLexerRunAndStopsItAgain)
{
    auto document = documentOfLines(50);
    TestLanguage language;
    document->setLanguage(&language);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }));
    UndoGroupGuard group(document.get(), "Typing", UndoGroupGuard::MayMerge);
    document->insertString(0, "abc\n");
    EXPECT_LT(document->styledEnd(), document->length());
    EXPECT_TRUE(document->waitForStyling(document->length(), 30000));
    // Stopped again for the rest of the group.
    EXPECT_EQ(document->runningTasks(), 0);
    EXPECT_EQ(document->lexerTask()->running.load(), 0);
}

TEST(DocumentTasks, QueueingARunningTaskMakesNoSecondRunner)
{
    auto document = documentOfLines(3000);
    TestLanguage language;
    document->setLanguage(&language);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return language.lexer->styledPosition() > 0; }));
    ASSERT_LT(language.lexer->styledPosition(), document->length());
    for (int i = 0; i < 5; ++i)
        document->queueTask(document->lexerTask());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }));
    document->threadPool()->waitForDone();
    EXPECT_EQ(language.lexer->takeStarts().size(), 1u);
}

// The keystroke that stops a pass waits for it to notice the stop, not for
// the lists it lets go of to be freed: those go after the stop has returned.
TEST(DocumentTasks, AStopReturnsWhileAStoppedPassStillFreesItsLists)
{
    auto document = documentOfLines(3000);
    std::atomic<bool> letGo{false};
    std::atomic<int> ending{SlowToFree::NotFreed};
    TestLanguage language;
    language.onLexerStop = [&] { TaskLeftovers::release(std::make_shared<SlowToFree>(letGo, ending)); };
    document->setLanguage(&language);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return language.lexer->styledPosition() > 0; }));
    ASSERT_LT(language.lexer->styledPosition(), document->length());
    document->stopBackgroundTasks();
    const int endingAtStop = ending.load();
    letGo.store(true);
    EXPECT_EQ(endingAtStop, SlowToFree::NotFreed);
    // Still freed, on the pass's thread, once let go.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ending.load() != SlowToFree::NotFreed; }));
    EXPECT_EQ(ending.load(), SlowToFree::LetGo);
    document->setLanguage(nullptr);
    document->threadPool()->waitForDone();
}

// Off a runner (a pass the GUI thread runs itself) what is let go of is freed at once.
TEST(DocumentTasks, LeftoversOffARunnerAreFreedAtOnce)
{
    std::atomic<bool> letGo{true};
    std::atomic<int> ending{SlowToFree::NotFreed};
    TaskLeftovers::release(std::make_shared<SlowToFree>(letGo, ending));
    EXPECT_EQ(ending.load(), SlowToFree::LetGo);
}

} // namespace test_TaskTests
