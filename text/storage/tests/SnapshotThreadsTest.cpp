/*
 * Checks that snapshots keep their text while the storage they came from is edited, once for
 * CSuperBuffer32 filled by one edit and once for CSuperBuffer64 filled chunk by chunk from a file.
 * Both tests hand the loaded storage and its text to one helper, which alternates between starting
 * a reader on a new snapshot and editing the storage. Readers share only two atomic counters with
 * the editing thread, which asserts on them after joining.
 */
#include "StorageTestSupport.h"

#include "testing/TestSupport.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/Snapshot.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <random>
#include <thread>

namespace test_SnapshotThreadsTest {

using namespace StorageTest;

namespace {
// Readers on threads of their own (plain threads, as the document's pool uses) check their snapshots byte by byte, again and
// again, while this thread keeps editing and taking new snapshots.
void editWhileReadersRead(CSuperBufferBase& storage, QByteArray model)
{
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    std::mt19937 random(9);
    uint32_t seed = 3;
    for (int round = 0; round < 8; ++round) {
        // Shared ownership lets the reader's lambda keep the snapshot alive after this round's
        // local pointer is gone.
        std::shared_ptr<Snapshot> snapshot(storage.createSnapshot().release());
        // QByteArray copies on write, so the later model.replace calls leave this copy as it was
        // when the snapshot was taken.
        const QByteArray expected = model;
        readers.emplace_back([snapshot, expected, &mismatches, &reads] {
            for (int pass = 0; pass < 4; ++pass) {
                if (snapshot->length() != expected.size())
                    ++mismatches;
                // Single bytes are sampled every 97 positions; the rangePointer comparison below
                // covers the whole text.
                for (int64_t p = 0; p < snapshot->length(); p += 97)
                    if (snapshot->charAt(p) != expected[static_cast<int>(p)])
                        ++mismatches;
                const int64_t end = snapshot->length();
                if (QByteArray(snapshot->rangePointer(0, end), static_cast<int>(end)) != expected)
                    ++mismatches;
                ++reads;
            }
        });
        for (int step = 0; step < 40; ++step) {
            const int64_t position = random() % (model.size() + 1);
            // The cap keeps the deletion inside the text; at position == size it is 0, a pure
            // append.
            const int64_t deleted = std::min<int64_t>(random() % 50, model.size() - position);
            const QByteArray text = randomText(seed, static_cast<int>(random() % 60));
            if (!deleted && text.isEmpty())
                continue;
            ASSERT_TRUE(edit(storage, position, deleted, text));
            model.replace(static_cast<int>(position), static_cast<int>(deleted), text);
        }
    }
    // The readers hold references to the counters, so they must end before the totals are read and
    // before this function returns.
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Eight rounds start one reader each, with four passes, so 32 shows that no pass was skipped.
    EXPECT_EQ(reads.load(), 8 * 4);
    EXPECT_TRUE(matches(storage, model));
}
} // namespace

TEST(SnapshotThreads, GapTextReadersSeeOneConsistentText)
{
    uint32_t seed = 1;
    CSuperBuffer32 storage(nullptr);
    const QByteArray text = randomText(seed, 200000);
    edit(storage, 0, 0, text);
    editWhileReadersRead(storage, text);
}

TEST(SnapshotThreads, BlockTextReadersSeeOneConsistentText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("file.txt");
    uint32_t seed = 2;
    const QByteArray text = randomText(seed, 300000);
    ASSERT_TRUE(TestSupport::writeFile(path, text));
    CSuperBuffer64 storage(nullptr);
    storage.attachFile(path);
    LineEndScanner scanner(true);
    const int chunkSize = 65536;
    // The 300000 bytes make five chunks, the last one of 37856 bytes.
    for (int offset = 0; offset < text.size(); offset += chunkSize) {
        const QByteArray chunkBytes = text.mid(offset, chunkSize);
        std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
        chunk->chunkStart = static_cast<uint64_t>(offset);
        chunk->chunkEnd = static_cast<uint64_t>(offset + chunkBytes.size());
        chunk->firstByte = chunkBytes.front();
        chunk->lastByte = chunkBytes.back();
        chunk->compressedLineEnds = scanner.scan(0, chunkBytes.constData(), chunkBytes.size());
        // The chunk is pending only for the edit that appends its own bytes, so it has to be set
        // before and cleared after.
        storage.setPendingChunk(std::move(chunk));
        ASSERT_TRUE(edit(storage, storage.length(), 0, chunkBytes));
        storage.clearPendingChunk();
    }
    editWhileReadersRead(storage, text);
}

} // namespace test_SnapshotThreadsTest
