#include "RecordingWatcher.h"

#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/MatchScanner.h"
#include "text/document/SciEvents.h"
#include "text/document/TaskRecord.h"
#include "text/document/UndoGroupGuard.h"
#include "text/regex/CodecDescriptor.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/RunStyles.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_ScannerTests {

namespace {

class ScannerTest : public ::testing::Test {
protected:
    DocumentRegex::Regex regex(const std::string& pattern)
    {
        std::string error;
        DocumentRegex::Regex compiled = DocumentRegex::compile(pattern, false, document->codecDescriptor(), &error);
        EXPECT_TRUE(compiled) << error;
        return compiled;
    }

    void type(int64_t position, const std::string& text)
    {
        UndoGroupGuard group(document.get(), "Insert Text", UndoGroupGuard::MayMerge);
        document->insertString(position, text);
    }

    bool scanned(int slot)
    {
        return TestSupport::waitUntil([&] { return document->matchScanner(slot)->progress() == document->length(); });
    }

    // (start, end) of every match run.
    std::vector<std::pair<int64_t, int64_t>> matches(int slot)
    {
        Uint8SkipRunStyles marks(0);
        document->matchScanner(slot)->copyMarks(0, document->length(), &marks);
        std::vector<std::pair<int64_t, int64_t>> out;
        for (int32_t run = 0; run < marks.runCount(); ++run) {
            if (((marks.valueOfRun(run) >> 4) & 3) == 2)
                out.emplace_back(marks.runStart(run), marks.runEnd(run));
        }
        return out;
    }

    std::shared_ptr<Document> document = std::make_shared<Document>();
};

} // namespace

TEST_F(ScannerTest, FindsEveryMatchAndKeepsAdjacentMatchesApart)
{
    document->insertString(0, "abab xab\nab");
    document->setMatchScannerPattern(2, regex("ab"), 0, -1, -1);
    ASSERT_TRUE(scanned(2));
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;
    EXPECT_EQ(matches(2), (Ranges{{0, 2}, {2, 4}, {6, 8}, {9, 11}}));
    EXPECT_EQ(document->matchScanner(2)->matchCount(2, 4, nullptr), (std::pair<int64_t, int64_t>(4, 2)));
    EXPECT_EQ(document->nextScannerMatch(2, 4), 6);
}

TEST_F(ScannerTest, EmptyMatchesNeverStopAPass)
{
    document->insertString(0, "xxaxx");
    document->setMatchScannerPattern(1, regex("a*"), 0, -1, -1);
    ASSERT_TRUE(scanned(1));
    EXPECT_EQ(matches(1), (std::vector<std::pair<int64_t, int64_t>>{{2, 3}}));
}

TEST_F(ScannerTest, AnEditRescansOnlyItsLineAndCompletesLiterals)
{
    // A large text, so that a rescan of the whole would show.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "some words and a needle here " + std::to_string(i) + "\n";
    document->insertString(0, text);
    std::string error;
    DocumentRegex::Regex literal = DocumentRegex::compileLiteral("needle", document->codecDescriptor(), &error);
    ASSERT_TRUE(literal) << error;
    document->setMatchScannerPattern(2, literal, 0, -1, -1);
    ASSERT_TRUE(scanned(2));
    EXPECT_EQ(document->matchScanner(2)->matchCount(-1, -1, nullptr).first, 20000);
    RecordingWatcher watcher(document);
    watcher.recordRangeEvents = true;
    // Typing "needl" + "e " completes a new (whole-word) match that begins before the edit.
    const int64_t line = 10000;
    const int64_t at = document->positionFromLine(line);
    type(at, "needl");
    ASSERT_TRUE(scanned(2));
    type(at + 5, "e ");
    ASSERT_TRUE(scanned(2));
    EXPECT_EQ(document->matchScanner(2)->matchCount(-1, -1, nullptr).first, 20001);
    // The scanner looked at the edited line only, not at the rest of the text.
    const auto ranges = watcher.decorationRanges();
    EXPECT_FALSE(ranges.empty());
    for (const auto& range : ranges) {
        EXPECT_GE(range.first, at);
        EXPECT_LE(range.second, document->positionFromLine(line + 1));
    }
}

// Typing on one long line with many matches rescans the line: its marks go
// back to unscanned in one pass over their runs, the ends cut at the edit's
// line; the matches found again are those a fresh scan of the text finds.
TEST_F(ScannerTest, EditsOnALineOfManyMatchesFindWhatAFreshScanFinds)
{
    std::string line;
    for (int i = 0; i < 3000; ++i)
        line += i % 3 ? "ab;" : "x=ab+";
    document->insertString(0, "ab head\n" + line + "\nab tail ab\n");
    document->setMatchScannerPattern(2, regex("ab"), 0, -1, -1);
    ASSERT_TRUE(scanned(2));
    const int64_t lineStart = document->positionFromLine(1);
    for (const auto& [offset, text] : std::vector<std::pair<int64_t, std::string>>{
             {0, "a"}, {5, "b"}, {int64_t(line.size() / 2), "ab"}, {int64_t(line.size()), "a"}, {1, "b;"}}) {
        type(lineStart + offset, text);
        ASSERT_TRUE(scanned(2));
    }
    auto fresh = std::make_shared<Document>();
    fresh->insertString(0, document->textRange(0, document->length()));
    fresh->setMatchScannerPattern(2, regex("ab"), 0, -1, -1);
    std::swap(document, fresh);
    ASSERT_TRUE(scanned(2));
    const auto expected = matches(2);
    std::swap(document, fresh);
    EXPECT_EQ(matches(2), expected);
    EXPECT_GT(expected.size(), 3000u);
}

TEST_F(ScannerTest, SecondPatternKeepsTheMatchesOfTheFirst)
{
    document->insertString(0, "cat dog cat bird");
    MatchScanner* scanner = document->matchScanner(1);
    document->setMatchScannerPattern(1, regex("cat"), 0, -1, -1);
    ASSERT_TRUE(scanned(1));
    document->stopBackgroundTasks();
    scanner->addPattern(regex("dog"), 0);
    document->restartMatchScanners();
    ASSERT_TRUE(scanned(1));
    EXPECT_EQ(matches(1).size(), 3u);
    document->stopBackgroundTasks();
    scanner->removePatterns(-1);
    Uint8SkipRunStyles marks(0);
    scanner->copyMarks(0, document->length(), &marks);
    EXPECT_EQ(marks.runCount(), 1);
    EXPECT_EQ(scanner->matchCount(-1, -1, nullptr), (std::pair<int64_t, int64_t>(0, -1)));
}

TEST_F(ScannerTest, PatternIdsGoUpToFifteenAndWrapToOne)
{
    // One letter per pattern, so the mark over each letter names its pattern.
    const std::string letters = "abcdefghijklmnop";
    document->insertString(0, letters);
    MatchScanner* scanner = document->matchScanner(1);
    document->setMatchScannerPattern(1, regex("a"), 0, -1, -1);
    document->stopBackgroundTasks();
    for (size_t i = 1; i < letters.size(); ++i)
        scanner->addPattern(regex(std::string(1, letters[i])), 0);
    EXPECT_EQ(scanner->patternCount(), 16u);
    document->restartMatchScanners();
    ASSERT_TRUE(scanned(1));
    for (size_t i = 0; i < letters.size(); ++i) {
        const uint8_t mark = scanner->markAt(static_cast<int64_t>(i));
        EXPECT_EQ((mark >> 4) & 3, 2) << letters[i];
        EXPECT_EQ(mark & 0x0F, static_cast<int>(i % 15 + 1)) << letters[i];
    }
}

namespace {
// Counts the range events it gets, and those that come after it was removed.
class LeavingWatcher : public RecordingWatcher {
public:
    explicit LeavingWatcher(std::atomic<int>* late)
        : late_(late)
    {
    }
    void rangeEvent(const QSharedPointer<QEvent>&) override
    {
        if (removed.load())
            late_->fetch_add(1);
        calls.fetch_add(1);
    }
    std::atomic<bool> removed{false};
    std::atomic<int> calls{0};

private:
    std::atomic<int>* late_;
};
} // namespace

TEST_F(ScannerTest, RemovedWatchersAreNeverCalledByRunningScanners)
{
    // Matches far apart, so that a scan reports in many small steps.
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "needle" + std::string(200, '.') + "\n";
    document->insertString(0, text);
    std::atomic<int> late{0};
    std::vector<std::unique_ptr<LeavingWatcher>> gone;
    // Whole rescans on every edit keep the scanners reporting.
    document->setMatchScannerPattern(2, regex("needle"), -1, -1, -1);
    document->setMatchScannerPattern(1, regex("n.e"), -1, -1, -1);
    for (int round = 0; round < 60; ++round) {
        auto watcher = std::make_unique<LeavingWatcher>(&late);
        ASSERT_TRUE(document->addWatcher(watcher.get()));
        type(0, "x");
        TestSupport::waitUntil([&] { return watcher->calls.load() > 0; }, 2000);
        ASSERT_TRUE(document->removeWatcher(watcher.get()));
        watcher->removed.store(true);
        gone.push_back(std::move(watcher));
    }
    ASSERT_TRUE(scanned(2));
    ASSERT_TRUE(scanned(1));
    document->stopBackgroundTasks();
    EXPECT_EQ(late.load(), 0);
}

TEST_F(ScannerTest, HostilePatternDoesNotHoldTheGuiThread)
{
    document->insertString(0, std::string(200000, 'a'));
    // No string that every match needs, whose absence would end the search at once.
    const DocumentRegex::Regex hostile = regex("(a*)*[bc]");
    // The search ends, with no match or with its limit reported.
    const int64_t found = document->searchPattern(document->length(), 0, document->length(), hostile);
    EXPECT_TRUE(found == -1 || found == DocumentRegex::kLimitExceeded) << found;
    // A scanner running it is stopped by the next keystroke, which then lands.
    document->setMatchScannerPattern(0, hostile, 0, -1, -1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return document->scannerTask(0)->running.load() != 0; }));
    type(0, "x");
    EXPECT_EQ(document->charAt(0), 'x');
    EXPECT_LT(document->matchScanner(0)->progress(), document->length());
}

TEST_F(ScannerTest, PriorityRangeIsScannedFirst)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "filler words with a needle " + std::to_string(i) + "\n";
    document->insertString(0, text);
    RecordingWatcher watcher(document);
    const int64_t start = document->positionFromLine(19000);
    const int64_t end = document->positionFromLine(19010);
    document->setMatchScannerPattern(2, regex("needle"), 0, start, end);
    ASSERT_TRUE(scanned(2));
    // After the reports of the whole text that a pattern change makes, the
    // first marks reported are those of the priority range.
    auto ranges = watcher.decorationRanges();
    const std::pair<int64_t, int64_t> whole(0, document->length());
    ranges.erase(std::remove(ranges.begin(), ranges.end(), whole), ranges.end());
    ASSERT_FALSE(ranges.empty());
    EXPECT_GE(ranges.front().first, start);
    EXPECT_LE(ranges.front().second, end + 64);
    EXPECT_EQ(document->matchScanner(2)->matchCount(-1, -1, nullptr).first, 20000);
}

TEST_F(ScannerTest, NothingMatchesInsideTheTailRegion)
{
    document->insertString(0, "needle\nneedle\nneedle\nneedle\n");
    document->setTailLines(3);
    document->setMatchScannerPattern(2, regex("needle|\\n\\n"), 0, -1, -1);
    ASSERT_TRUE(scanned(2));
    // The tail's line ends stay, its other bytes read as 0.
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;
    EXPECT_EQ(matches(2), (Ranges{{0, 6}, {7, 13}}));
    // Lines that leave the tail are scanned as they are.
    document->setTailLines(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return matches(2).size() == 4; }, 10000))
        << "the lines that left the tail were not scanned";
    EXPECT_EQ(matches(2), (Ranges{{0, 6}, {7, 13}, {14, 20}, {21, 27}}));
}

TEST_F(ScannerTest, LineStatesTailAndCodecChangeWhileScannersRun)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "a needle in line " + std::to_string(i) + "\n";
    document->insertString(0, text);
    document->setMatchScannerPattern(2, regex("needle"), -1, -1, -1);
    for (int round = 0; round < 40; ++round) {
        // Each edit starts a whole rescan that the changes below meet running.
        type(document->length(), "x");
        document->setSavePoint();
        document->setLineStateBits(0, LineStateFlags::Changed, 0, document->lineCount());
        document->setTailLines(round % 2 ? 100 : 0);
        document->setCodecDescriptor(round % 2 ? &CodecIso8859_1 : &CodecUtf8);
    }
    document->setTailLines(0);
    ASSERT_TRUE(scanned(2));
    EXPECT_EQ(document->matchScanner(2)->matchCount(-1, -1, nullptr).first, 2000);
}

TEST_F(ScannerTest, StorageIsSwappedWhileScannersAreStopped)
{
    document->setMatchScannerPattern(2, regex("needle"), -1, -1, -1);
    for (int round = 0; round < 40; ++round) {
        document->restartMatchScanners();
        document->setStorageKind(round % 2 == 0);
        document->restartMatchScanners();
        document->resetLineIndex();
    }
    type(0, "needle");
    ASSERT_TRUE(scanned(2));
    EXPECT_EQ(document->matchScanner(2)->matchCount(-1, -1, nullptr).first, 1);
}

} // namespace test_ScannerTests
