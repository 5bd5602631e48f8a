#include "RecordingWatcher.h"

#include "testing/FileBackedText.h"
#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/EncodedPattern.h"
#include "text/document/MatchScanner.h"
#include "text/document/SciEvents.h"
#include "text/document/TaskRecord.h"
#include "text/storage/CSuperBufferBase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace test_ReadErrorTests {

namespace {

// A huge text whose bytes stay in its file, loaded the way the file loader
// does it: chunk by chunk, each with its packed line ends beside it.
class FileBackedDocument : public ::testing::Test {
protected:
    void load(const QByteArray& bytes, int chunkSize)
    {
        path = dir.filePath("huge.txt");
        ASSERT_TRUE(TestSupport::loadFileBacked(*document, path, bytes, chunkSize));
    }

    // Another program cuts the file short underneath the text.
    void truncateFile(int64_t size) { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0); }

    int readErrorNotices() const
    {
        const std::vector<int> types = watcher.rangeEventTypes();
        return static_cast<int>(std::count(types.begin(), types.end(), int(SciEventType::ReadError)));
    }

    QTemporaryDir dir;
    QString path;
    std::shared_ptr<Document> document = std::make_shared<Document>();
    RecordingWatcher watcher{document};
};

// Larger than the storage's read buffers, so that the searches below read
// parts of the file that no buffer held before it was cut.
const QByteArray kLines = QByteArray("0123456789\n").repeated(1900000);
constexpr int kChunk = 1 << 20;
constexpr int64_t kUnread = 5000000;

} // namespace

TEST_F(FileBackedDocument, ReadsIntactFileWithoutError)
{
    load(kLines, kChunk);
    EXPECT_EQ(document->length(), kLines.size());
    EXPECT_EQ(document->findBytes(0, document->length(), EncodedPattern::create("9\n0", true)), 9);
    EXPECT_TRUE(document->readError().isEmpty());
    EXPECT_FALSE(document->isReadOnly());
}

TEST_F(FileBackedDocument, SearchesOverAVanishedTailReportTheErrorNotZeros)
{
    load(kLines, kChunk);
    truncateFile(10);
    std::string error;
    const DocumentRegex::Regex zeros = DocumentRegex::compile("\\x00+", false, document->codecDescriptor(), &error);
    ASSERT_TRUE(zeros) << error;
    // Each search below would find zeros (or miss the text) if it trusted the bytes.
    EXPECT_EQ(document->findBytes(kUnread, document->length(), EncodedPattern::create(QByteArray(4, '\0'), true)),
              DocumentRegex::kReadError);
    EXPECT_EQ(document->searchPattern(document->length(), kUnread, document->length(), zeros), DocumentRegex::kReadError);
    EXPECT_EQ(document->matchPatternAt(kUnread + 1000, document->length(), zeros), DocumentRegex::kReadError);
    EXPECT_FALSE(document->readError().isEmpty());
    EXPECT_EQ(readErrorNotices(), 1);
}

TEST_F(FileBackedDocument, AReadErrorMakesTheTextReadOnlyAndRefusesSavesUntilReloaded)
{
    load(kLines, kChunk);
    truncateFile(10);
    const QString copy = dir.filePath("copy.txt");
    EXPECT_FALSE(document->writeFile(copy, false, nullptr, 0, document->length()).isEmpty());
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(document->isReadOnly());
    EXPECT_FALSE(document->insertString(0, "x"));
    EXPECT_FALSE(document->appendLoadedChunk(document->length(), true, true, "more", QByteArray()))
        << "a load goes no further than the file can be read";
    EXPECT_EQ(readErrorNotices(), 1);
    // Loading the file again starts from a fresh storage.
    document->setStorageKind(true);
    EXPECT_TRUE(document->readError().isEmpty());
    EXPECT_FALSE(document->isReadOnly());
    EXPECT_TRUE(document->insertString(0, "x"));
}

TEST_F(FileBackedDocument, ScannerReportsNoMatchesFromUnreadableBytes)
{
    load(kLines, kChunk);
    truncateFile(10);
    std::string error;
    const DocumentRegex::Regex zero = DocumentRegex::compile("\\x00", false, document->codecDescriptor(), &error);
    ASSERT_TRUE(zero) << error;
    document->setMatchScannerPattern(2, zero, 0, -1, -1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !document->readError().isEmpty(); }, 20000))
        << document->matchScanner(2)->progress() << " " << document->storage()->readError().toStdString();
    document->stopBackgroundTasks();
    EXPECT_EQ(document->nextScannerMatch(2, 0), -1);
    EXPECT_EQ(document->matchScanner(2)->matchCount(-1, -1, nullptr), (std::pair<int64_t, int64_t>(0, -1)));
    EXPECT_EQ(readErrorNotices(), 1);
}

TEST_F(FileBackedDocument, ADeletionWhoseBytesCannotBeReadDropsTheUndoHistoryFirst)
{
    load(kLines, kChunk);
    ASSERT_TRUE(document->insertString(0, "x"));
    ASSERT_TRUE(document->canUndo());
    truncateFile(10);
    // The deletion is what first reads the vanished bytes: an undo entry made
    // from them would put zeros back.
    EXPECT_TRUE(document->deleteChars(kUnread, 100));
    EXPECT_TRUE(document->undoHistoryDropped());
    EXPECT_FALSE(document->canUndo());
    EXPECT_EQ(document->length(), kLines.size() + 1 - 100);
    EXPECT_FALSE(document->readError().isEmpty());
    EXPECT_TRUE(document->isReadOnly());
}

} // namespace test_ReadErrorTests
