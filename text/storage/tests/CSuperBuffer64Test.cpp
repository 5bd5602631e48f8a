#include "StorageTestSupport.h"

#include "testing/TestSupport.h"
#include "text/storage/BasicStorageHost.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/LinePartition.h"
#include "text/storage/PackedDeltaWriter.h"
#include "text/storage/RangeWriter.h"
#include "text/storage/UndoAction.h"
#include "text/storage/UndoReplayReader.h"
#include "text/storage/ZstdStream.h"
#include "text/storage/Snapshot.h"
#include "text/storage/TextArrayData.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace test_CSuperBuffer64Test {

using namespace StorageTest;

namespace {
// Appends one chunk of a file the way the file loader and the document do:
// the line ends travel compressed beside a placeholder of the chunk's length.
bool appendChunk(CSuperBufferBase& storage, uint64_t fileOffset, const QByteArray& bytes, bool giveBytes = false)
{
    LineEndScanner scanner(true);
    std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
    chunk->chunkStart = fileOffset;
    chunk->chunkEnd = fileOffset + static_cast<uint64_t>(bytes.size());
    chunk->firstByte = bytes.isEmpty() ? 0 : bytes.front();
    chunk->lastByte = bytes.isEmpty() ? 0 : bytes.back();
    chunk->compressedLineEnds = scanner.scan(0, bytes.constData(), bytes.size());
    storage.setPendingChunk(std::move(chunk));
    const QByteArray placeholder(bytes.size(), '?');
    const bool applied = edit(storage, storage.length(), 0, giveBytes ? bytes : placeholder);
    storage.clearPendingChunk();
    return applied;
}

// Appends a chunk whose packed line-end list is damaged, giving its bytes (or none).
bool appendDamagedChunk(CSuperBufferBase& storage, uint64_t fileOffset, const QByteArray& bytes, bool giveBytes)
{
    LineEndScanner scanner(true);
    std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
    chunk->chunkStart = fileOffset;
    chunk->chunkEnd = fileOffset + static_cast<uint64_t>(bytes.size());
    chunk->firstByte = bytes.front();
    chunk->lastByte = bytes.back();
    chunk->compressedLineEnds = scanner.scan(0, bytes.constData(), bytes.size());
    // A flipped byte inside the frame: the unpacker refuses it.
    chunk->compressedLineEnds[chunk->compressedLineEnds.size() / 2] =
        static_cast<char>(chunk->compressedLineEnds[chunk->compressedLineEnds.size() / 2] ^ 0x5A);
    chunk->compressedLineEnds.chop(1);
    storage.setPendingChunk(std::move(chunk));
    const TextChange change =
        storage.describeChange(storage.length(), giveBytes ? bytes.constData() : nullptr, bytes.size(), 0);
    const bool applied = storage.applyChange(change);
    storage.clearPendingChunk();
    return applied;
}

// Sizes of the memory blocks of a storage.
std::vector<int64_t> memoryBlockSizes(const TextArrayData& data)
{
    std::vector<int64_t> sizes;
    for (int32_t block = 0; block < data.blockCount(); ++block) {
        const TextArrayData::Kind kind = TextArrayData::kindOf(data.blockValue(block));
        const int64_t end = block + 1 < data.blockCount() ? data.blockStart(block + 1) : data.length();
        if (kind == TextArrayData::SmallBlock || kind == TextArrayData::LargeBlock)
            sizes.push_back(end - data.blockStart(block));
    }
    return sizes;
}

bool loadFile(CSuperBufferBase& storage, const QString& path, int chunkSize)
{
    storage.attachFile(path);
    const QByteArray bytes = TestSupport::readFile(path);
    for (int offset = 0; offset < bytes.size(); offset += chunkSize)
        if (!appendChunk(storage, static_cast<uint64_t>(offset), bytes.mid(offset, chunkSize)))
            return false;
    return true;
}

struct FileText : ::testing::Test {
    QTemporaryDir dir;
    QString path;
    QByteArray text;
    BasicStorageHost host;
    CSuperBuffer64 storage{&host};

    void load(const QByteArray& bytes, int chunkSize)
    {
        path = dir.filePath("text.txt");
        text = bytes;
        ASSERT_TRUE(TestSupport::writeFile(path, bytes));
        ASSERT_TRUE(loadFile(storage, path, chunkSize));
    }
};
} // namespace

TEST_F(FileText, ChunksReferToTheFileAndKeepTheLineIndexExact)
{
    uint32_t seed = 8;
    // Chunk boundaries fall between CR and LF on purpose.
    QByteArray bytes = randomText(seed, 40000);
    bytes[999] = '\r';
    bytes[1000] = '\n';
    load(bytes, 1000);
    EXPECT_TRUE(matches(storage, text, &host));
    EXPECT_LE(storage.data().blockCount(), 2 * (40000 / 1000) + 1);
    EXPECT_TRUE(storage.readError().isEmpty());
}

TEST_F(FileText, AChunkAfterTheFirstBecomesAFileBlockAndOneMemoryByte)
{
    const int mebibyte = 1 << 20;
    QByteArray bytes(5 * mebibyte, 'x');
    for (int i = 100; i < bytes.size(); i += 997)
        bytes[i] = '\n';
    path = dir.filePath("big.txt");
    ASSERT_TRUE(TestSupport::writeFile(path, bytes));
    storage.attachFile(path);
    ASSERT_TRUE(appendChunk(storage, 0, bytes.left(mebibyte)));
    ASSERT_TRUE(appendChunk(storage, mebibyte, bytes.mid(mebibyte)));
    const TextArrayData& data = storage.data();
    // The first chunk is one file block plus its last byte; the second continues
    // nothing (a memory byte lies between) and adds the same pair.
    ASSERT_EQ(data.blockCount(), 4);
    EXPECT_EQ(TextArrayData::kindOf(data.blockValue(2)), TextArrayData::FileBlock);
    EXPECT_EQ(TextArrayData::kindOf(data.blockValue(3)), TextArrayData::SmallBlock);
    EXPECT_TRUE(matches(storage, bytes));
}

TEST_F(FileText, RandomEditsAndSnapshotsOverFileBlocks)
{
    uint32_t seed = 21;
    load(randomText(seed, 30000), 4096);
    std::mt19937 random(4);
    QByteArray model = text;
    std::unique_ptr<Snapshot> snapshot = storage.createSnapshot();
    const QByteArray atSnapshot = model;
    for (int step = 0; step < 1500; ++step) {
        const int64_t position = random() % (model.size() + 1);
        const int64_t deleted = random() % 2 ? std::min<int64_t>(random() % (step % 40 ? 30 : 9000), model.size() - position) : 0;
        const QByteArray inserted = randomText(seed, static_cast<int>(random() % (step % 50 ? 20 : 3000)));
        if (!deleted && inserted.isEmpty())
            continue;
        ASSERT_TRUE(edit(storage, position, deleted, inserted));
        model.replace(static_cast<int>(position), static_cast<int>(deleted), inserted);
        if (step % 100 == 0) {
            ASSERT_TRUE(matches(storage, model, &host)) << step;
        }
    }
    EXPECT_TRUE(matches(storage, model, &host));
    EXPECT_EQ(QByteArray(snapshot->rangePointer(0, snapshot->length()), static_cast<int>(snapshot->length())), atSnapshot);
    host.suppressSnapshots = true;
    EXPECT_EQ(storage.createSnapshot(), nullptr);
}

// File bytes are read a page at a time as readers ask for them, so reads in
// any order must meet pages filled, unfilled and half the way to a buffer's end.
TEST_F(FileText, ReadsInAnyOrderGiveTheFileBytesAcrossPagesAndBuffers)
{
    const int64_t page = TextArrayData::kReadPageSize;
    // Three read buffers, the last one ending inside a page.
    const int size = static_cast<int>(2 * TextArrayData::kReadBufferSize + 5 * page + 777);
    std::mt19937 random(9);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = random() % 61 ? static_cast<char>('a' + random() % 26) : '\n';
    load(bytes, 1 << 20);
    const TextArrayData& data = storage.data();
    // Most reads begin near a page's edge, where filled and unfilled pages meet.
    auto somewhere = [&]() -> int64_t {
        const int64_t edge = static_cast<int64_t>(random() % static_cast<uint32_t>(size / page + 1)) * page;
        return std::clamp<int64_t>(edge + static_cast<int64_t>(random() % 64) - 32, 0, size - 1);
    };
    std::vector<char> buffer(static_cast<size_t>(3 * page));
    for (int step = 0; step < 3000; ++step) {
        const int64_t at = somewhere();
        const int64_t count = std::min<int64_t>(size - at, 1 + random() % (3 * page));
        switch (step % 5) {
        case 0:
            ASSERT_EQ(data.charAt(at), text[static_cast<int>(at)]) << step;
            break;
        case 1:
            ASSERT_EQ(data.getCharRange(buffer.data(), at, count), count) << step;
            ASSERT_EQ(std::memcmp(buffer.data(), text.constData() + at, static_cast<size_t>(count)), 0) << step;
            break;
        case 2: {
            int64_t start = 0;
            int64_t end = 0;
            const char* bytes = data.rangePointer(at, &start, &end);
            ASSERT_TRUE(start <= at && at < end) << step;
            ASSERT_EQ(std::memcmp(bytes, text.constData() + start, static_cast<size_t>(end - start)), 0) << step;
            break;
        }
        case 3: {
            char scratch[16];
            const char* bytes = data.block16At(at, scratch);
            const int64_t n = std::min<int64_t>(16, size - at);
            ASSERT_EQ(QByteArray(bytes, static_cast<int>(n)), text.mid(static_cast<int>(at), static_cast<int>(n))) << step;
            break;
        }
        default:
            ASSERT_TRUE(data.matchesText(text.constData() + at, at, at + count)) << step;
            break;
        }
    }
    EXPECT_TRUE(storage.readError().isEmpty());
}

TEST_F(FileText, MemoryBlocksWidenAndShrink)
{
    CSuperBuffer64 memory(nullptr);
    edit(memory, 0, 0, QByteArray(2000, 'a'));
    EXPECT_EQ(TextArrayData::kindOf(memory.data().blockValue(0)), TextArrayData::SmallBlock);
    edit(memory, 1000, 0, QByteArray(100, 'b'));
    EXPECT_EQ(memory.data().blockCount(), 1);
    EXPECT_EQ(TextArrayData::kindOf(memory.data().blockValue(0)), TextArrayData::LargeBlock);
    edit(memory, 0, 1100, "");
    EXPECT_EQ(TextArrayData::kindOf(memory.data().blockValue(0)), TextArrayData::SmallBlock);
    EXPECT_EQ(contents(memory), QByteArray(1000, 'a'));
}

TEST_F(FileText, AFileChangedUnderneathIsAReadErrorNotZeros)
{
    load(QByteArray("0123456789\n").repeated(2000), 5000);
    ASSERT_TRUE(edit(storage, 0, 0, "typed"));
    std::unique_ptr<Snapshot> snapshot = storage.createSnapshot();
    char bytes[64];
    ASSERT_TRUE(storage.readCharRange(bytes, 100, 64));
    EXPECT_TRUE(storage.rangeReadable(100, 164));
    EXPECT_FALSE(storage.readCharRange(bytes, storage.length() - 10, 64)) << "past the end";

    // Another program rewrites the file in place with other bytes and length.
    ASSERT_TRUE(TestSupport::writeFile(path, QByteArray("short")));
    EXPECT_FALSE(storage.readCharRange(bytes, 15000, 20));
    EXPECT_FALSE(storage.rangeReadable(15000, 15020));
    EXPECT_FALSE(storage.readError().isEmpty());
    // Bytes that live in memory are still the text's own.
    ASSERT_TRUE(storage.readCharRange(bytes, 0, 5));
    EXPECT_EQ(QByteArray(bytes, 5), QByteArray("typed"));
    // Worker threads read through snapshots and learn it the same way.
    snapshot->rangePointer(12000, 12100);
    EXPECT_FALSE(snapshot->readError().isEmpty());
    EXPECT_FALSE(snapshot->rangeReadable(12000, 12100));
    EXPECT_TRUE(snapshot->rangeReadable(0, 5));
    // Nor does an undo replay keep zeros as the text it removed.
    UndoAction action;
    UndoReplayReader replay(storage, action, false);
    EXPECT_FALSE(replay.collectRemovedText(15000, 20));
    EXPECT_TRUE(replay.collectRemovedText(0, 5));
    // And such a text is never saved.
    RangeWriter writer(storage, nullptr);
    EXPECT_FALSE(writer.write(dir.filePath("copy.txt"), false, nullptr, 0, storage.length()).isEmpty());
}

TEST_F(FileText, ATruncatedFileCannotFaultTheReader)
{
    load(QByteArray(3 << 20, 'z'), 1 << 20);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 10), 0);
    for (int64_t position = 0; position < storage.length(); position += 65536)
        storage.charAt(position);
    EXPECT_FALSE(storage.readError().isEmpty());
}

TEST_F(FileText, AVanishedFileStillReadsTheOriginalBytes)
{
    load(QByteArray("line one\nline two\n").repeated(500), 3000);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(matches(storage, text));
    EXPECT_TRUE(storage.readError().isEmpty());
}

TEST_F(FileText, RebindsOnlyToAnExactCopyOfItself)
{
    load(QByteArray("abc\ndef\n").repeated(1000), 2000);
    edit(storage, 0, 3, "XYZW");
    text.replace(0, 3, "XYZW");
    // A save that added something (here a mark in front) is no exact copy: the
    // text keeps its source, even though the file was replaced.
    ASSERT_TRUE(TestSupport::writeFile(path + ".new", "\xEF\xBB\xBF" + text));
    ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    storage.noteSaved(path, false);
    storage.rebindToFile();
    EXPECT_TRUE(matches(storage, text));
    EXPECT_TRUE(storage.readError().isEmpty());

    // An exact copy becomes the source; every file block then lies at its own position.
    ASSERT_TRUE(TestSupport::writeFile(path + ".new", text));
    ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    storage.noteSaved(path, true);
    storage.rebindToFile();
    EXPECT_TRUE(matches(storage, text));
    const TextArrayData& data = storage.data();
    for (int32_t block = 0; block < data.blockCount(); ++block) {
        const uint64_t value = data.blockValue(block);
        if (TextArrayData::kindOf(value) == TextArrayData::FileBlock) {
            EXPECT_EQ(static_cast<int64_t>(value >> 16), data.blockStart(block)) << block;
        }
    }
    // Later edits read the new file.
    edit(storage, 10, 5, "");
    text.remove(10, 5);
    EXPECT_TRUE(matches(storage, text));
}

TEST(CSuperBuffer64Huge, TextsAbove4GiBWork)
{
    QTemporaryDir dir;
    struct statvfs info;
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &info), 0);
    const int64_t size = (int64_t(5) << 30) + 123;
    if (static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize) < (int64_t(1) << 30))
        GTEST_SKIP() << "less than 1 GiB free beside the temporary folder: the sparse 5 GiB file may not fit";
    const QString path = dir.filePath("huge.txt");
    // A sparse file: zeros everywhere but a few line ends, no disk space used.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    const std::vector<int64_t> ends = {10, int64_t(1) << 31, (int64_t(1) << 32) + 7, size - 2};
    for (int64_t at : ends) {
        ASSERT_TRUE(file.seek(at));
        ASSERT_EQ(file.write("\n", 1), 1);
    }
    file.close();

    BasicStorageHost host;
    CSuperBuffer64 storage(&host);
    storage.attachFile(path);
    // Two chunks, their line ends listed without reading the zeros.
    const int64_t half = size / 2;
    for (int64_t chunkStart : {int64_t(0), half}) {
        const int64_t chunkEnd = chunkStart == 0 ? half : size;
        PackedDeltaWriter list(true);
        for (int64_t at : ends)
            if (at >= chunkStart && at < chunkEnd)
                list.append(at - chunkStart + 1);
        list.flush();
        std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
        chunk->chunkStart = static_cast<uint64_t>(chunkStart);
        chunk->chunkEnd = static_cast<uint64_t>(chunkEnd);
        chunk->firstByte = 0;
        chunk->lastByte = 0;
        chunk->compressedLineEnds = ZstdStream::compressed(list.bytes());
        storage.setPendingChunk(std::move(chunk));
        TextChange change = storage.describeChange(storage.length(), nullptr, chunkEnd - chunkStart, 0);
        ASSERT_TRUE(storage.applyChange(change));
        storage.clearPendingChunk();
    }
    ASSERT_EQ(storage.length(), size);
    ASSERT_EQ(storage.lineCount(), 5);
    EXPECT_EQ(storage.positionFromLine(3), (int64_t(1) << 32) + 8);
    EXPECT_EQ(storage.lineFromPosition((int64_t(1) << 32) + 100), 3);
    EXPECT_EQ(storage.charAt((int64_t(1) << 32) + 7), '\n');
    // An edit beyond 4 GiB moves everything after it.
    ASSERT_TRUE(edit(storage, (int64_t(1) << 32) + 2, 0, "ab\ncd"));
    EXPECT_EQ(storage.lineCount(), 6);
    EXPECT_EQ(storage.positionFromLine(4), (int64_t(1) << 32) + 13);
    EXPECT_EQ(storage.charAt(size + 5 - 2), '\n');
    EXPECT_EQ(storage.lineFromPosition(size + 4), 5);
    EXPECT_TRUE(storage.readError().isEmpty());
}

TEST_F(FileText, InsertsJoinAMemoryBlockBeforeAndBlock16CrossesBlocks)
{
    uint32_t seed = 31;
    load(randomText(seed, 9000), 3000);
    // Each chunk is a file block and a one-byte memory block: 16 bytes read
    // five bytes before a chunk's end cross into the next blocks.
    for (int64_t at : {2995, 2999, 5990})
        EXPECT_EQ(QByteArray(storage.block16At(at), 16), text.mid(static_cast<int>(at), 16)) << at;
    const int32_t blocks = storage.data().blockCount();
    // Typing at the start of the block after a memory block joins that memory block.
    edit(storage, 3000, 0, "typed");
    text.insert(3000, "typed");
    EXPECT_EQ(storage.data().blockCount(), blocks);
    EXPECT_TRUE(matches(storage, text, &host));
}

TEST(CSuperBuffer64Blocks, InsertionsNeverGrowAMemoryBlockPastItsLimit)
{
    // The real limit is a gibibyte; a small one shows the same paths.
    const int64_t limit = 4096;
    struct Case {
        const char* name;
        int64_t position; // -1: at the end
        int size;
    };
    const Case cases[] = {
        {"a small block that would outgrow the limit", 1000, 3000},
        {"a large block that would outgrow the limit", 2500, 2000},
        {"one insertion of several limits at once", 10, 3 * 4096 + 5},
        {"appending to a full block", -1, 4000},
        {"at the start of a block after a memory block", 0, 4096},
    };
    uint32_t seed = 5;
    BasicStorageHost host;
    CSuperBuffer64 storage(&host, limit);
    QByteArray model = randomText(seed, 2000);
    ASSERT_TRUE(edit(storage, 0, 0, model));
    for (const Case& c : cases) {
        const QByteArray text = randomText(seed, c.size);
        const int64_t position = c.position < 0 ? model.size() : c.position;
        ASSERT_TRUE(edit(storage, position, 0, text)) << c.name;
        model.insert(static_cast<int>(position), text);
        for (int64_t size : memoryBlockSizes(storage.data()))
            EXPECT_LE(size, limit) << c.name;
        EXPECT_TRUE(matches(storage, model, &host)) << c.name;
    }
    // Deleting between two full blocks does not join them past the limit either.
    ASSERT_TRUE(edit(storage, 4000, 200, ""));
    model.remove(4000, 200);
    for (int64_t size : memoryBlockSizes(storage.data()))
        EXPECT_LE(size, limit);
    EXPECT_TRUE(matches(storage, model, &host));
}

TEST(ChunkAppend, AChunkWithoutItsBytesIsRefusedUnlessTheFileHoldsThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("text.txt");
    const QByteArray bytes("one\ntwo\nthree\n");
    ASSERT_TRUE(TestSupport::writeFile(path, bytes));
    struct Case {
        const char* name;
        bool huge;
        bool attach;
        int claimed; // bytes the change says it inserts
        bool accepted;
    };
    const Case cases[] = {
        {"in-memory storage", false, false, bytes.size(), false},
        {"huge storage with no file", true, false, bytes.size(), false},
        {"huge storage, change longer than the chunk", true, true, bytes.size() + 3, false},
        {"huge storage reading the chunk from its file", true, true, bytes.size(), true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSuperBufferBase> storage;
        if (c.huge)
            storage.reset(new CSuperBuffer64(nullptr));
        else
            storage.reset(new CSuperBuffer32(nullptr));
        if (c.attach)
            storage->attachFile(path);
        LineEndScanner scanner(true);
        std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
        chunk->chunkEnd = static_cast<uint64_t>(bytes.size());
        chunk->firstByte = bytes.front();
        chunk->lastByte = bytes.back();
        chunk->compressedLineEnds = scanner.scan(0, bytes.constData(), bytes.size());
        storage->setPendingChunk(std::move(chunk));
        const TextChange change = storage->describeChange(0, nullptr, c.claimed, 0);
        EXPECT_EQ(storage->checkChange(change).isEmpty(), c.accepted) << c.name;
        EXPECT_EQ(storage->applyChange(change), c.accepted) << c.name;
        storage->clearPendingChunk();
        if (c.accepted) {
            EXPECT_TRUE(matches(*storage, bytes)) << c.name;
        } else {
            EXPECT_EQ(storage->length(), 0) << c.name;
            EXPECT_EQ(storage->lineCount(), 1) << c.name;
        }
    }
}

TEST(ChunkAppend, ADamagedLineEndListIsFoundAgainInTheBytes)
{
    // The second chunk starts with the LF of a CR LF pair split by the boundary.
    const QByteArray first("alpha\r\nbeta\r");
    const QByteArray second("\ngamma\rdelta\n\nend");
    for (bool huge : {false, true}) {
        BasicStorageHost host;
        std::unique_ptr<CSuperBufferBase> storage;
        if (huge)
            storage.reset(new CSuperBuffer64(&host));
        else
            storage.reset(new CSuperBuffer32(&host));
        ASSERT_TRUE(appendChunk(*storage, 0, first, true));
        ASSERT_TRUE(appendDamagedChunk(*storage, static_cast<uint64_t>(first.size()), second, true));
        EXPECT_TRUE(matches(*storage, first + second, &host)) << huge;
    }
}

TEST_F(FileText, ADamagedLineEndListWithoutBytesIsRefusedWithAReason)
{
    load(QByteArray("first\nchunk\n"), 100);
    const QByteArray more("second\nchunk\n");
    ASSERT_TRUE(TestSupport::writeFile(path, text + more));
    storage.attachFile(path);
    EXPECT_FALSE(appendDamagedChunk(storage, static_cast<uint64_t>(text.size()), more, false));
    EXPECT_EQ(storage.length(), text.size());
    EXPECT_EQ(storage.lineCount(), 3);
}

TEST_F(FileText, AFileBlockPastTheEndOfItsFileIsAReadError)
{
    // The loader claims more bytes than the file has: they cannot be read.
    path = dir.filePath("text.txt");
    ASSERT_TRUE(TestSupport::writeFile(path, QByteArray(100, 'a')));
    storage.attachFile(path);
    ASSERT_TRUE(appendChunk(storage, 0, QByteArray(300, 'a')));
    char bytes[50];
    EXPECT_FALSE(storage.readCharRange(bytes, 200, 50));
    EXPECT_FALSE(storage.readError().isEmpty());
}

TEST_F(FileText, APackedLineIndexIsNotRebuiltFromZeros)
{
    // 1,050,000 lines of 8 bytes make the line index pack its lines into blocks
    // of 10,240 bytes; the chunk boundary at 4 MiB lies inside such a block.
    const int64_t mebibytes4 = int64_t(4) << 20;
    path = dir.filePath("lines.txt");
    text = QByteArray("abcdefg\n").repeated(1050000);
    ASSERT_TRUE(TestSupport::writeFile(path, text));
    storage.attachFile(path);
    ASSERT_TRUE(appendChunk(storage, 0, text.left(static_cast<int>(mebibytes4))));
    ASSERT_TRUE(appendChunk(storage, static_cast<uint64_t>(mebibytes4), text.mid(static_cast<int>(mebibytes4))));
    ASSERT_TRUE(storage.lines().isSparse());
    const int64_t blocks = storage.lines().blockCount();
    // The read buffer after the boundary holds good bytes; the file then changes,
    // so the bytes before the boundary read as zeros.
    EXPECT_EQ(storage.charAt(mebibytes4 + 7), '\n');
    ASSERT_TRUE(TestSupport::writeFile(path, QByteArray("gone")));
    const int64_t line = mebibytes4 / 8 - 500;
    const int64_t start = storage.positionFromLine(line);
    EXPECT_FALSE(storage.readError().isEmpty());
    // The block stays packed: its first line answers, never a start after the line's own.
    EXPECT_LE(start, line * 8);
    EXPECT_EQ(storage.lines().blockCount(), blocks);
    EXPECT_EQ(storage.lineCount(), 1050001);
}

} // namespace test_CSuperBuffer64Test

namespace test_CSuperBuffer64Test {

namespace {
// The disk bytes and the size of the one file of this process in folder.
bool scratchFileUse(const QString& folder, int64_t* diskBytes, int64_t* size)
{
    const QString canonical = QDir(folder).canonicalPath() + QLatin1Char('/');
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
        struct stat info;
        if (QFile::symLinkTarget(entry.filePath()).startsWith(canonical) &&
            ::stat(QFile::encodeName(entry.filePath()).constData(), &info) == 0) {
            *diskBytes = static_cast<int64_t>(info.st_blocks) * 512;
            *size = static_cast<int64_t>(info.st_size);
            return true;
        }
    }
    return false;
}
} // namespace

TEST(ScratchFile, MovedTextReadsBackWhileTheFileGrowsAndAnOlderSnapshotKeepsItsBytes)
{
    QTemporaryDir dir;
    BasicStorageHost host;
    CSuperBuffer64 storage(&host, 4096);
    uint32_t seed = 9;
    QByteArray model;
    std::unique_ptr<Snapshot> early;
    QByteArray earlyText;
    for (int round = 0; round < 60; ++round) {
        const QByteArray text = randomText(seed, 3000);
        ASSERT_TRUE(edit(storage, storage.length(), 0, text));
        model += text;
        // The last bytes stand for a screen that stays in memory.
        const int64_t end = storage.length() - 100;
        QString error;
        ASSERT_TRUE(storage.moveToScratchFile(end, 8192, dir.path(), &error)) << error.toStdString();
        ASSERT_LE(storage.memoryBytesBefore(end), 8192);
        if (round == 10) {
            early = storage.createSnapshot();
            earlyText = model;
        }
        // From round 20 on a line limit drops the oldest text.
        if (round >= 20) {
            ASSERT_TRUE(edit(storage, 0, 2500, ""));
            model.remove(0, 2500);
        }
        ASSERT_TRUE(matches(storage, model, &host)) << "round " << round;
    }
    // A worker's snapshot reads what it saw, although that text is gone from
    // the storage and the file grew past it.
    QByteArray read;
    std::thread worker([&] {
        for (int64_t at = 0; at < early->length(); ++at)
            read += early->charAt(at);
    });
    worker.join();
    EXPECT_EQ(read, earlyText);
    EXPECT_TRUE(early->readError().isEmpty());

    // Once no copy can read it, the file's start gives its disk space back.
    int64_t diskBefore = 0, size = 0;
    ASSERT_TRUE(scratchFileUse(dir.path(), &diskBefore, &size));
    early.reset();
    ASSERT_TRUE(edit(storage, 0, 100, ""));
    model.remove(0, 100);
    int64_t diskAfter = 0;
    ASSERT_TRUE(scratchFileUse(dir.path(), &diskAfter, &size));
    EXPECT_LT(diskAfter, diskBefore);
    EXPECT_LT(diskAfter, size / 2);
    EXPECT_TRUE(matches(storage, model, &host));
}

} // namespace test_CSuperBuffer64Test
