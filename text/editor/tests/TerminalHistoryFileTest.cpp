// A terminal's scrollback without a line limit past the memory it may keep:
// the oldest lines move to a temporary file and stay readable, searchable and
// selectable. The budget is set small so that a few hundred kilobytes of
// output show what a long session does.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/MatchScanner.h"
#include "text/document/LexingDriver.h"
#include "text/document/SciEvents.h"
#include "text/editor/CopiedText.h"
#include "text/editor/PausedSearch.h"
#include "text/editor/SearchRequest.h"
#include "text/editor/TerminalSnapshot.h"
#include "text/layout/ViewStyle.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/CSuperBuffer64.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace test_TerminalHistoryFileTest {

namespace {

constexpr int64_t kBudget = 64 * 1024;

// The descriptors of this process that lead into folder, with their modes.
std::vector<mode_t> openFilesIn(const QString& folder)
{
    std::vector<mode_t> modes;
    const QString canonical = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
        if (!QFile::symLinkTarget(entry.filePath()).startsWith(canonical))
            continue;
        struct stat info;
        if (::stat(QFile::encodeName(entry.filePath()).constData(), &info) == 0)
            modes.push_back(info.st_mode & 0777);
    }
    return modes;
}

// Numbered lines, as a long-running command prints them.
std::string numberedLines(int first, int count)
{
    std::string text;
    char line[32];
    for (int n = first; n < first + count; ++n) {
        std::snprintf(line, sizeof line, "output line %06d\n", n);
        text += line;
    }
    return text;
}

// Styles on from where styling stopped, each line apart from its neighbours
// (1 and 2 by turns): a run per line, as numbered output gets.
class AlternatingLexer : public LexingDriver {
public:
    explicit AlternatingLexer(Document& document) : LexingDriver(document.length()), document_(document) {}
    void run(int64_t end, const std::atomic<uint8_t>&) override
    {
        SpinLockGuard guard(lock());
        for (int64_t line = document_.lineFromPosition(styledPosition()); line < document_.lineCount(); ++line) {
            const int64_t start = document_.positionFromLine(line);
            const int64_t next = std::min(end, document_.positionFromLine(line + 1));
            if (next > start)
                styles().fillRange(start, 1 + uint32_t(line % 2), next - start);
        }
        setStyledPosition(end);
    }

private:
    Document& document_;
};

class AlternatingLanguage : public DocumentLanguage {
public:
    std::unique_ptr<LexingDriver> createLexer(Document& document) override
    {
        return std::make_unique<AlternatingLexer>(document);
    }
};

struct HistoryFixture : ::testing::Test {
    HistoryFixture() : window(Window::Rectangle{0, 0, 100, 100}), editor(std::make_unique<TestEditor>())
    {
        editor->setMainWindow(&window);
        editor->viewStyle().lineHeight = 10;
        editor->applyContentKind(Editor::TerminalContent);
    }
    Document& doc() { return *editor->document(); }
    // Scrolls count numbered lines off a one-line screen that shows a prompt.
    void scroll(int first, int count) { scrollText(numberedLines(first, count), count); }
    void scrollText(const std::string& lines, int count)
    {
        TerminalSnapshot snapshot(0);
        snapshot.lineCount = 1;
        snapshot.mainLineCount = 1;
        snapshot.scrolledLineCount = count;
        snapshot.scrolledText = QByteArray::fromStdString(lines);
        auto block = std::make_unique<SnapshotBlock>(0);
        block->lineCount = 1;
        block->text = "$ ";
        snapshot.blocks.push_back(std::move(block));
        editor->terminalSnapshotText(snapshot);
    }
    // Goes on with a paused find off the GUI thread, as the view does, and
    // waits for its answer (-100 when none came).
    int64_t answerOffTheGuiThread(const PausedSearch& paused)
    {
        std::atomic<int64_t> answer{-100};
        doc().searchInBackground(paused.end, paused.start, paused.range, paused.regex,
                                 [&answer](int64_t found) { answer.store(found); });
        QElapsedTimer clock;
        clock.start();
        while (answer.load() == -100 && clock.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return answer.load();
    }
    int64_t historyInMemory()
    {
        auto* storage = dynamic_cast<CSuperBuffer64*>(doc().storage());
        return storage ? storage->memoryBytesBefore(doc().length()) : doc().length();
    }

    QTemporaryDir folder;
    RecordingWindow window;
    std::unique_ptr<TestEditor> editor;
};

} // namespace

TEST_F(HistoryFixture, OldHistoryMovesToAnUnnamedPrivateFileAndStaysReadableSearchableAndSelectable)
{
    ASSERT_TRUE(doc().keepHistoryInFile([this] { return folder.path(); }, kBudget));
    const int total = 40000; // 760,000 bytes: more than eleven budgets
    const std::string expected = numberedLines(0, total) + "$ ";
    for (int first = 0; first < total; first += 400) {
        scroll(first, 400);
        ASSERT_LE(historyInMemory(), kBudget) << "after line " << first;
    }
    EXPECT_EQ(doc().countedLines(), total);
    EXPECT_EQ(doc().textRange(0, doc().length()), expected);
    EXPECT_EQ(doc().lineText(123), QByteArray("output line 000123"));
    EXPECT_TRUE(doc().readError().isEmpty());

    // The file has no name in the folder, only a descriptor, which this user alone may read.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    const std::vector<mode_t> modes = openFilesIn(folder.path());
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0], mode_t(0600));

    // Find reaches the moved lines, plainly and by pattern, both ways.
    const int64_t early = static_cast<int64_t>(expected.find("output line 000777"));
    editor->setSelection(SelectionPosition(doc().length()), SelectionPosition(doc().length()), 1);
    SearchRequest back(QStringLiteral("output line 000777"), SearchRequest::CaseSensitive);
    back.kind = SearchRequest::FindPrevious;
    EXPECT_EQ(editor->runSearchNext(back), early);
    editor->setSelection(SelectionPosition(0), SelectionPosition(0), 1);
    SearchRequest pattern(QStringLiteral("line 0007[7]7$"), SearchRequest::CaseSensitive | SearchRequest::RegularExpression);
    pattern.kind = SearchRequest::FindNext;
    EXPECT_EQ(editor->runSearchNext(pattern), early + 7);

    // A selection from the file into the lines still in memory copies whole.
    const int64_t from = early + 3;
    const int64_t to = doc().length() - 5;
    editor->setSelection(SelectionPosition(from), SelectionPosition(to), 1);
    CopiedText copied;
    editor->copySelectionText(&copied, QByteArray(), false);
    EXPECT_EQ(copied.bytes.toStdString(), expected.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));

    // Clearing the scrollback and closing the tab leave nothing behind.
    editor->clearScrollback();
    EXPECT_EQ(doc().textRange(0, doc().length()), "$ ");
    editor.reset();
    EXPECT_TRUE(openFilesIn(folder.path()).empty());
}

TEST_F(HistoryFixture, TheFoundCountTakesInTheMatchesInTheFile)
{
    ASSERT_TRUE(doc().keepHistoryInFile([this] { return folder.path(); }, kBudget));
    // Numbers as a counting command prints them, with one longer number that
    // holds the one looked for; all of it well past what memory keeps.
    const auto numbers = [](int first, int count) {
        std::string text;
        for (int n = first; n < first + count; ++n)
            text += std::to_string(n) + '\n';
        return text;
    };
    for (int first = 9800000; first < 9900000; first += 1000)
        scrollText(numbers(first, 1000), 1000);
    scrollText("99876543\n", 1);
    for (int first = 9900000; first < 9950000; first += 1000)
        scrollText(numbers(first, 1000), 1000);
    const int64_t line = static_cast<int64_t>(numbers(9800000, 76543).size());
    ASSERT_LE(historyInMemory(), kBudget);
    ASSERT_GT(doc().length() - line, 4 * kBudget) << "the line is in the file";
    ASSERT_EQ(doc().textRange(line, line + 8), "9876543\n");

    struct Case {
        const char* text;
        int32_t options;
        int64_t found;
    } cases[] = {
        {"^9876543$", SearchRequest::RegularExpression, 1},
        {"9876543", 0, 2}, // 99876543 holds it too
    };
    for (const Case& c : cases) {
        const std::shared_ptr<DeluxeRegex> regex =
            SearchRequest(QString::fromLatin1(c.text), c.options).compiledPattern(doc().textCodec(), doc().codecDescriptor());
        ASSERT_TRUE(regex) << c.text;
        editor->setSelection(SelectionPosition(line), SelectionPosition(line + 7), 1);
        editor->highlightSearchResults(regex, false);
        // Until the scan has been through the file the count is not known,
        // and says so rather than "none".
        doc().stopBackgroundTasks();
        doc().matchScanner(2)->lowerProgress(0);
        EXPECT_EQ(editor->foundMatchAt() >> 32, -1) << c.text;
        doc().restartMatchScanners();
        doc().threadPool()->waitForDone();
        ASSERT_FALSE(editor->isHighlightBusy());
        const int64_t answer = editor->foundMatchAt();
        EXPECT_EQ(answer >> 32, c.found) << c.text;
        EXPECT_GE(answer & 0xFFFFFFFF, 1) << c.text << ": the selected line is one of them";
    }
}

TEST_F(HistoryFixture, TheStringAMatchNeedsIsLookedForOncePerScanOfTheFile)
{
    ASSERT_TRUE(doc().keepHistoryInFile([this] { return folder.path(); }, kBudget));
    // The line looked for comes early: past it the string every match needs
    // occurs no more, which no step of the scan may look up to the end again.
    for (int first = 9876000; first < 9876000 + 1000000; first += 1000) {
        std::string text;
        for (int n = first; n < first + 1000; ++n)
            text += std::to_string(n) + '\n';
        scrollText(text, 1000);
    }
    const int64_t length = doc().length();
    ASSERT_GT(length, 40 * MatchScanner::kStep);
    const std::shared_ptr<DeluxeRegex> regex = SearchRequest(QStringLiteral("^9876543$"), SearchRequest::RegularExpression)
                                                   .compiledPattern(doc().textCodec(), doc().codecDescriptor());
    ASSERT_TRUE(regex);
    doc().setMatchScannerPattern(2, regex, 0, -1, -1);
    doc().threadPool()->waitForDone();
    MatchScanner* scanner = doc().matchScanner(2);
    ASSERT_EQ(scanner->progress(), length);
    EXPECT_EQ(scanner->matchCount(-1, -1, nullptr).first, 1);
    EXPECT_LE(scanner->literalBytesScanned(), 2 * length) << "of " << length;
}

TEST_F(HistoryFixture, AFindFarBackThroughTheFilePausesToLeaveTheGuiThread)
{
    ASSERT_TRUE(doc().keepHistoryInFile([this] { return folder.path(); }, kBudget));
    // The line looked for is the oldest: a find from the prompt backward
    // passes over megabytes of history without a match (or a candidate).
    scrollText("9876543\n", 1);
    for (int first = 0; first < 200000; first += 4000)
        scroll(first, 4000);
    ASSERT_GT(doc().length(), 3 * 1024 * 1024);
    SearchRequest request(QStringLiteral("^9876543$"), SearchRequest::RegularExpression);
    request.kind = SearchRequest::FindPrevious;
    request.mayPause = true;
    request.pauseSteps = 1000; // the GUI thread's share: some 64 KB of such text
    editor->setSelection(SelectionPosition(doc().length()), SelectionPosition(doc().length()), 1);
    EXPECT_EQ(editor->runSearchNext(request), -1);
    ASSERT_TRUE(request.status & SearchRequest::Paused);
    const PausedSearch* paused = editor->pausedSearch();
    ASSERT_NE(paused, nullptr);

    // Off the GUI thread the search goes on to the line, and the find that
    // resumes takes its answer.
    EXPECT_EQ(answerOffTheGuiThread(*paused), 0);
    request.status = 0;
    EXPECT_EQ(editor->runSearchNext(request), 0);
    EXPECT_EQ(editor->selection().mainRange().endPosition(), 7);
}

// A find that wraps around searches twice; each leg that pauses is answered
// off the GUI thread, and the find resumed takes both answers. It took only
// the last, so the two legs paused in turn for ever.
TEST_F(HistoryFixture, AWrappingFindThatPausesInBothLegsEnds)
{
    ASSERT_TRUE(doc().keepHistoryInFile([this] { return folder.path(); }, kBudget));
    for (int first = 0; first < 200000; first += 4000)
        scroll(first, 4000);
    SearchRequest request(QStringLiteral("^987654321$"), SearchRequest::RegularExpression | SearchRequest::WrapAround);
    request.kind = SearchRequest::FindPrevious;
    request.mayPause = true;
    request.pauseSteps = 1000;
    const int64_t middle = doc().length() / 2;
    editor->setSelection(SelectionPosition(middle), SelectionPosition(middle), 1);
    int resumes = 0;
    int64_t found = editor->runSearchNext(request);
    while ((request.status & SearchRequest::Paused) && resumes < 10) {
        const PausedSearch* paused = editor->pausedSearch();
        ASSERT_NE(paused, nullptr);
        answerOffTheGuiThread(*paused);
        ++resumes;
        request.status = 0;
        found = editor->runSearchNext(request);
    }
    EXPECT_FALSE(request.status & SearchRequest::Paused) << resumes << " resumes";
    EXPECT_EQ(found, -1);
    EXPECT_LE(resumes, 2);
}

TEST_F(HistoryFixture, StylesOfOldHistoryAreForgottenAndStylingGoesOnAtTheEnd)
{
    ASSERT_TRUE(doc().keepHistoryInFile([this] { return folder.path(); }, kBudget));
    AlternatingLanguage language;
    doc().setLanguage(&language);
    LexingDriver& lexer = *doc().lexer();
    const auto styledToEnd = [&] {
        // The output rests for a tick: the view's tick queues the passes again.
        editor->tick();
        editor->tick();
        QElapsedTimer clock;
        clock.start();
        while (lexer.styledPosition() < doc().length() && clock.elapsed() < 20000) {
            QCoreApplication::processEvents();
            std::this_thread::yield();
        }
        return lexer.styledPosition() >= doc().length();
    };
    const int total = 150000; // a style run per line: twice as many runs as are ever kept
    for (int first = 0; first < total; first += 1000) {
        scroll(first, 1000);
        ASSERT_TRUE(styledToEnd());
    }
    int32_t runs;
    uint32_t oldest, latest, beforeLatest;
    {
        SpinLockGuard guard(lexer.lock());
        runs = lexer.styles().runCount();
        oldest = lexer.styles().valueAt(doc().positionFromLine(10));
        latest = lexer.styles().valueAt(doc().positionFromLine(total - 1));
        beforeLatest = lexer.styles().valueAt(doc().positionFromLine(total - 2));
    }
    EXPECT_LT(runs, 70000);
    EXPECT_EQ(oldest, 0u) << "the oldest history is plain text";
    EXPECT_NE(latest, 0u) << "the latest history keeps its styles";
    EXPECT_NE(latest, beforeLatest);
    EXPECT_EQ(doc().textRange(0, doc().length()), numberedLines(0, total) + "$ ");
    doc().setLanguage(nullptr);
}

TEST_F(HistoryFixture, AFolderThatTakesNoFileKeepsTheHistoryInMemoryAndSaysSo)
{
    const QString missing = folder.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(doc().keepHistoryInFile([missing] { return missing; }, kBudget));
    for (int first = 0; first < 20000; first += 1000)
        scroll(first, 1000);
    EXPECT_EQ(doc().textRange(0, doc().length()), numberedLines(0, 20000) + "$ ");
    int notices = 0;
    for (const QSharedPointer<QEvent>& event : editor->events) {
        if (event->type() == static_cast<QEvent::Type>(SciEventType::HistoryInMemory)) {
            ++notices;
            EXPECT_TRUE(static_cast<SciDocumentNoticeEvent*>(event.data())->message.contains(missing));
        }
    }
    EXPECT_EQ(notices, 1) << "said once, not at every refresh";
    // A document with text cannot change where it keeps it.
    EXPECT_FALSE(doc().keepHistoryInFile([this] { return folder.path(); }, kBudget));
}

} // namespace test_TerminalHistoryFileTest
