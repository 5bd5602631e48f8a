#include "StorageTestSupport.h"

#include "testing/TestSupport.h"
#include "text/storage/BasicStorageHost.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/FileChunkScanner.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/PackedDeltaReader.h"
#include "text/storage/PackedDeltaWriter.h"
#include "text/storage/TextChange.h"
#include "text/storage/ZstdStream.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace test_LineEndPiecesTest {

using namespace StorageTest;

namespace {
std::vector<int64_t> positionsOf(const QByteArray& list)
{
    std::vector<int64_t> positions;
    PackedDeltaReader reader(list);
    int64_t value = 0;
    while (reader.hasNext()) {
        value += static_cast<int64_t>(reader.next());
        positions.push_back(value);
    }
    return positions;
}

// Line ends of a span by a plain byte walk, as positions after them counted from start.
std::vector<int64_t> referenceEnds(const QByteArray& span, int64_t start)
{
    std::vector<int64_t> ends = lineStartsOf(span);
    ends.erase(ends.begin());
    for (int64_t& end : ends)
        end += start;
    return ends;
}

std::vector<LineEndScanner::Kernel> kernels()
{
    std::vector<LineEndScanner::Kernel> all;
    for (const LineEndScanner::Kernel kernel :
         {LineEndScanner::Kernel::Bytes, LineEndScanner::Kernel::Sse2, LineEndScanner::Kernel::Avx2})
        if (LineEndScanner::kernelAvailable(kernel))
            all.push_back(kernel);
    return all;
}

QByteArray repeated(const char* piece, int times)
{
    QByteArray bytes;
    for (int i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}
} // namespace

// A span fed in pieces gives the list of the whole span, whatever the piece
// borders split: CR LF pairs, CR runs, a CR at a 64-byte step's end.
TEST(LineEndPieces, EveryWayOfCuttingASpanGivesTheWholeSpansList)
{
    const QByteArray texts[] = {
        "\r\n\r\n",
        "a\rb\nc\r\nd",
        "\r\r\r\n\n\r",
        repeated("x", 63) + "\r\n" + repeated("y", 62) + "\r\r\n",
        repeated("line\r\n", 30) + "tail without end\r",
        repeated("\r", 130) + repeated("\n", 3),
    };
    for (const LineEndScanner::Kernel kernel : kernels()) {
        LineEndScanner scanner;
        ASSERT_TRUE(scanner.setKernel(kernel));
        for (const QByteArray& text : texts) {
            const std::vector<int64_t> expected = referenceEnds(text, 7);
            ASSERT_EQ(positionsOf(scanner.scan(7, text.constData(), text.size())), expected);
            // Two pieces cut at every byte, then three at every pair of bytes.
            for (int cut = 0; cut <= text.size(); ++cut) {
                scanner.begin(7, text.size());
                scanner.feed(text.constData(), cut);
                scanner.feed(text.constData() + cut, text.size() - cut);
                ASSERT_EQ(positionsOf(scanner.finish()), expected) << "cut " << cut << " kernel " << int(kernel);
                for (int second = cut; second <= text.size() && text.size() < 80; ++second) {
                    scanner.begin(7, text.size());
                    scanner.feed(text.constData(), cut);
                    scanner.feed(text.constData() + cut, second - cut);
                    scanner.feed(text.constData() + second, text.size() - second);
                    ASSERT_EQ(positionsOf(scanner.finish()), expected) << "cuts " << cut << ", " << second;
                }
            }
        }
    }
}

TEST(LineEndPieces, RandomTextsInRandomPiecesCompressedOrNot)
{
    std::mt19937 random(5);
    uint32_t seed = 11;
    for (int round = 0; round < 40; ++round) {
        const QByteArray text = randomText(seed, 1 + static_cast<int>(random() % 20000));
        const std::vector<int64_t> expected = referenceEnds(text, 0);
        for (const bool compress : {false, true}) {
            LineEndScanner scanner(compress);
            scanner.begin(0, text.size());
            for (int done = 0; done < text.size();) {
                const int n = std::min<int>(text.size() - done, static_cast<int>(random() % 700));
                scanner.feed(text.constData() + done, n);
                done += n;
            }
            QByteArray list = scanner.finish();
            if (compress) {
                ASSERT_TRUE(ZstdStream::decompressed(QByteArray(list), &list));
            }
            ASSERT_EQ(positionsOf(list), expected) << "round " << round;
        }
    }
}

// Summing eight one-byte differences at a time must stop exactly where a
// plain walk would first reach the limit, and never swallow a repeat count
// or a longer difference.
TEST(LineEndPieces, SumBelowAgreesWithAPlainWalk)
{
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        PackedDeltaWriter writer(true);
        int64_t value = 0;
        std::vector<int64_t> values;
        const int n = static_cast<int>(random() % 400);
        for (int i = 0; i < n; ++i) {
            const uint32_t kind = random() % 20;
            const int64_t d = kind == 0 ? 128 + random() % 100000 : kind == 1 ? 0 : 1 + random() % 127;
            // Runs of equal differences become repeat groups.
            const int times = kind == 2 ? 2 + static_cast<int>(random() % 5) : 1;
            for (int t = 0; t < times; ++t) {
                value += d;
                writer.append(value);
                values.push_back(value);
            }
        }
        writer.flush();
        const QByteArray list = writer.bytes();
        const int64_t step = 1 + static_cast<int64_t>(random() % 3000);
        PackedDeltaReader reader(list);
        int64_t sum = 0;
        size_t index = 0;
        int64_t limit = step;
        while (reader.hasNext()) {
            const int64_t taken = reader.sumBelow(sum, limit);
            index += static_cast<size_t>(taken);
            if (taken > 0) {
                ASSERT_EQ(sum, values[index - 1]);
                ASSERT_LT(sum, limit);
            }
            if (!reader.hasNext())
                break;
            sum += static_cast<int64_t>(reader.next());
            ASSERT_EQ(sum, values[index]);
            ++index;
            if (sum >= limit)
                limit = sum + step;
        }
        ASSERT_EQ(index, values.size()) << "round " << round;
    }
}

struct ChunkFile : ::testing::Test {
    QTemporaryDir dir;
    QString path;
    QByteArray text;

    void write(const QByteArray& bytes)
    {
        path = dir.filePath("chunks.txt");
        text = bytes;
        ASSERT_TRUE(TestSupport::writeFile(path, bytes));
    }
};

// A chunk read in pieces gives its own line ends counted from its first
// byte, its first and last byte, and says where the file ends.
TEST_F(ChunkFile, ChunksOfAFileKnowTheirLineEndsAndWhereTheFileEnds)
{
    const int64_t piece = FileChunkScanner::kPieceBytes;
    QByteArray bytes = repeated("ab\r\ncd\ref\n", static_cast<int>(3 * piece / 10));
    // A CR LF across a piece border, a CR ending a piece, and no final line end.
    bytes[static_cast<int>(piece - 1)] = '\r';
    bytes[static_cast<int>(piece)] = '\n';
    bytes[static_cast<int>(2 * piece - 1)] = '\r';
    bytes[static_cast<int>(2 * piece)] = 'z';
    bytes += "last line";
    write(bytes);
    const int64_t chunk = 2 * piece + 5000;
    FileChunkScanner scanner(path);
    for (int64_t offset = 0; offset <= text.size(); offset += chunk) {
        ChunkLineEnds ends;
        QString error;
        const int64_t read = scanner.scan(offset, chunk, &ends, &error);
        const QByteArray span = text.mid(static_cast<int>(offset), static_cast<int>(chunk));
        ASSERT_EQ(read, span.size()) << error.toStdString();
        if (read == 0)
            break;
        EXPECT_EQ(ends.chunkStart, static_cast<uint64_t>(offset));
        EXPECT_EQ(ends.chunkEnd, static_cast<uint64_t>(offset + read));
        EXPECT_EQ(ends.firstByte, span.front());
        EXPECT_EQ(ends.lastByte, span.back());
        QByteArray list;
        ASSERT_TRUE(ZstdStream::decompressed(ends.compressedLineEnds, &list));
        EXPECT_EQ(positionsOf(list), referenceEnds(span, 0)) << "chunk at " << offset;
    }
    ChunkLineEnds past;
    QString error;
    EXPECT_EQ(scanner.scan(text.size() + 10, chunk, &past, &error), 0);

    FileChunkScanner missing(dir.filePath("no such file"));
    EXPECT_EQ(missing.scan(0, chunk, &past, &error), -1);
    EXPECT_FALSE(error.isEmpty());
}

// The loader's way end to end: chunks scanned on several threads, appended
// in order to huge storage by reference. Enough short lines to pack the line
// index, CR, LF and CR LF ends, a CR LF split by a chunk border, a line of
// more than a chunk, and no final line end: every line start must match.
TEST_F(ChunkFile, ChunksScannedOnThreadsIndexTheWholeFile)
{
    const int chunk = 1 << 20;
    uint32_t seed = 21;
    QByteArray bytes;
    std::mt19937 random(9);
    const char* ends[] = {"\n", "\r\n", "\r"};
    while (bytes.size() < 5 * chunk) {
        bytes += QByteArray(static_cast<int>(random() % 6), 'w');
        bytes += ends[random() % 3];
    }
    bytes[chunk - 1] = '\r';
    bytes[chunk] = '\n';
    bytes.insert(2 * chunk + 100, QByteArray(chunk + chunk / 2, 'h'));
    bytes += randomText(seed, 3000);
    bytes += "no final line end";
    write(bytes);

    const int chunks = (text.size() + chunk - 1) / chunk;
    std::vector<ChunkLineEnds> scanned(static_cast<size_t>(chunks));
    std::vector<int64_t> reads(static_cast<size_t>(chunks), -2);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            FileChunkScanner scanner(path);
            QString error;
            for (int k; (k = next++) < chunks;)
                reads[static_cast<size_t>(k)] =
                    scanner.scan(int64_t(k) * chunk, chunk, &scanned[static_cast<size_t>(k)], &error);
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    BasicStorageHost host;
    CSuperBuffer64 storage(&host);
    storage.attachFile(path);
    const QByteArray placeholder(chunk, '\0');
    for (int k = 0; k < chunks; ++k) {
        const int64_t length = std::min<int64_t>(chunk, text.size() - int64_t(k) * chunk);
        ASSERT_EQ(reads[static_cast<size_t>(k)], length);
        storage.setPendingChunk(std::unique_ptr<ChunkLineEnds>(new ChunkLineEnds(scanned[static_cast<size_t>(k)])));
        ASSERT_TRUE(storage.applyChange(storage.describeChange(storage.length(), placeholder.constData(), length, 0)));
        storage.clearPendingChunk();
    }
    EXPECT_GT(storage.lineCount(), 1024000); // the index went packed on the way
    EXPECT_TRUE(matches(storage, text, &host));
    EXPECT_TRUE(storage.readError().isEmpty());
}

} // namespace test_LineEndPiecesTest
