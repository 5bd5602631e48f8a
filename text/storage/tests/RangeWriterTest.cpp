#include "StorageTestSupport.h"

#include "testing/TestSupport.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/HugeFileThreshold.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/RangeWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextCodec>

using namespace StorageTest;

namespace {
QTextCodec* codec(const char* name)
{
    return QTextCodec::codecForName(name);
}
} // namespace

TEST(RangeWriter, ConvertsWithAMarkAndAcrossPieceBoundaries)
{
    QTemporaryDir dir;
    CSuperBuffer32 storage(nullptr);
    // A three-byte character straddles the first piece boundary.
    QByteArray text(static_cast<int>(RangeWriter::kPieceSize) - 1, 'a');
    text += "\xE2\x82\xAC tail";
    edit(storage, 0, 0, text);
    RangeWriter writer(storage, codec("UTF-8"));
    const QString path = dir.filePath("out.txt");
    ASSERT_EQ(writer.write(path, true, codec("UTF-16LE"), 0, storage.length()), QString());
    const QByteArray saved = TestSupport::readFile(path);
    EXPECT_TRUE(saved.startsWith("\xFF\xFE"));
    EXPECT_EQ(codec("UTF-16LE")->toUnicode(saved.mid(2)), QString::fromUtf8(text));

    ASSERT_EQ(writer.write(path, true, nullptr, 5, 5), QString());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(byteOrderMarkForCodec("utf-32be"), QByteArray("\x00\x00\xFE\xFF", 4));
    EXPECT_TRUE(byteOrderMarkForCodec("ISO-8859-1").isEmpty());
}

TEST(RangeWriter, RefusesBadRangesAndUnwritableTargets)
{
    QTemporaryDir dir;
    CSuperBuffer32 storage(nullptr);
    edit(storage, 0, 0, "hello");
    RangeWriter writer(storage, codec("UTF-8"));
    const QString path = dir.filePath("kept.txt");
    TestSupport::writeFile(path, "old");
    EXPECT_FALSE(writer.write(path, false, nullptr, 2, 9).isEmpty());
    EXPECT_FALSE(writer.write(path, false, nullptr, -1, 2).isEmpty());
    EXPECT_FALSE(writer.write(dir.filePath("missing/folder/x.txt"), false, nullptr, 0, 5).isEmpty());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("old"));
}

TEST(RangeWriter, SavingOverItsOwnFileKeepsTheTextReadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("own.txt");
    QByteArray text = QByteArray("0123456789abcdef\n").repeated(4000);
    ASSERT_TRUE(TestSupport::writeFile(path, text));
    CSuperBuffer64 storage(nullptr);
    storage.attachFile(path);
    // One file block for the whole file, as the loader would append it.
    LineEndScanner scanner(true);
    std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
    chunk->chunkEnd = static_cast<uint64_t>(text.size());
    chunk->lastByte = '\n';
    chunk->compressedLineEnds = scanner.scan(0, text.constData(), text.size());
    storage.setPendingChunk(std::move(chunk));
    ASSERT_TRUE(edit(storage, 0, 0, QByteArray(text.size(), '?')));
    storage.clearPendingChunk();
    edit(storage, 3, 2, "<edit>");
    text.replace(3, 2, "<edit>");

    // With a mark the file is no exact copy: the text keeps its old source.
    RangeWriter writer(storage, codec("UTF-8"));
    ASSERT_EQ(writer.write(path, true, nullptr, 0, storage.length()), QString());
    storage.rebindToFile();
    EXPECT_TRUE(matches(storage, text));
    // An exact save is rebound, and the text reads the same from the new file.
    ASSERT_EQ(writer.write(path, false, nullptr, 0, storage.length()), QString());
    storage.rebindToFile();
    EXPECT_TRUE(matches(storage, text));
    EXPECT_EQ(TestSupport::readFile(path), text);
    EXPECT_TRUE(storage.readError().isEmpty());
}

TEST(RangeWriter, NeverWritesATextWhoseFileChangedUnderneath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("source.txt");
    const QByteArray text = QByteArray("abcdefgh\n").repeated(1000);
    ASSERT_TRUE(TestSupport::writeFile(path, text));
    CSuperBuffer64 storage(nullptr);
    storage.attachFile(path);
    std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
    chunk->chunkEnd = static_cast<uint64_t>(text.size());
    chunk->lastByte = '\n';
    storage.setPendingChunk(std::move(chunk));
    ASSERT_TRUE(edit(storage, 0, 0, QByteArray(text.size(), '?')));
    storage.clearPendingChunk();
    ASSERT_TRUE(TestSupport::writeFile(path, "truncated by someone else"));
    const QString target = dir.filePath("copy.txt");
    TestSupport::writeFile(target, "previous copy");
    RangeWriter writer(storage, codec("UTF-8"));
    EXPECT_FALSE(writer.write(target, false, nullptr, 0, storage.length()).isEmpty());
    EXPECT_EQ(TestSupport::readFile(target), QByteArray("previous copy"));
}

TEST(HugeFileThreshold, IsRaisedAndCappedWithAReason)
{
    QString refusal;
    EXPECT_EQ(hugeFileThresholdBytes(0, &refusal), 20 * 1024 * 1024);
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_EQ(hugeFileThresholdBytes(100, &refusal), 100 * 1024 * 1024);
    EXPECT_EQ(hugeFileThresholdBytes(4096, &refusal), INT32_MAX - 1);
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(hugeFileThresholdBytes(-5, &refusal), 20 * 1024 * 1024);
}
