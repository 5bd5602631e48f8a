#include "text/storage/LineEndScanner.h"
#include "text/storage/PackedDeltaReader.h"
#include "text/storage/PackedDeltaWriter.h"
#include "text/storage/PackedInteger.h"
#include "text/storage/ZstdStream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace test_PackedIntegerTest {

namespace {
std::vector<int64_t> valuesOf(const QByteArray& list)
{
    std::vector<int64_t> values;
    PackedDeltaReader reader(list);
    int64_t value = 0;
    while (reader.hasNext())
        values.push_back(value += static_cast<int64_t>(reader.next()));
    return values;
}

std::vector<int64_t> scan(const QByteArray& bytes, int64_t start = 0)
{
    LineEndScanner scanner;
    return valuesOf(scanner.scan(start, bytes.constData(), bytes.size()));
}

// The line ends as a plain walk over the bytes finds them.
std::vector<int64_t> byteWalk(const QByteArray& span)
{
    std::vector<int64_t> ends;
    for (int i = 0; i < span.size(); ++i) {
        if (span[i] == '\r' && i + 1 < span.size() && span[i + 1] == '\n')
            continue;
        if (span[i] == '\r' || span[i] == '\n')
            ends.push_back(i + 1);
    }
    return ends;
}
} // namespace

TEST(PackedInteger, SizesAndRoundTrip)
{
    const struct {
        uint64_t value;
        int size;
    } cases[] = {{0, 1}, {127, 1}, {128, 2}, {(uint64_t(1) << 56) - 1, 8}, {uint64_t(1) << 56, 9}, {~uint64_t(0), 9}};
    for (const auto& c : cases) {
        QByteArray bytes;
        appendPackedInteger(c.value, bytes);
        EXPECT_EQ(bytes.size(), c.size) << c.value;
        EXPECT_EQ(packedIntegerSize(c.value), c.size);
        int64_t offset = 0;
        EXPECT_EQ(readPackedInteger(bytes, offset), c.value);
        EXPECT_EQ(offset, c.size);
    }
    for (int64_t v : {int64_t(0), int64_t(-1), int64_t(1), int64_t(-1000000), INT64_MIN / 2}) {
        QByteArray bytes;
        appendPackedSigned(v, bytes);
        int64_t offset = 0;
        EXPECT_EQ(readPackedSigned(bytes, offset), v);
    }
}

TEST(PackedDeltaWriter, EqualDifferencesCollapse)
{
    PackedDeltaWriter writer(true);
    for (int v : {10, 20, 30, 40})
        writer.append(v);
    writer.flush();
    QByteArray expected;
    appendPackedInteger(10, expected);
    expected.append('\0');
    appendPackedInteger(4, expected);
    EXPECT_EQ(writer.bytes(), expected);
    EXPECT_EQ(valuesOf(writer.bytes()), (std::vector<int64_t>{10, 20, 30, 40}));
}

TEST(PackedDeltaList, TakeAndAddToFirst)
{
    PackedDeltaWriter writer(true);
    for (int v : {5, 10, 15, 17})
        writer.append(v);
    writer.flush();
    QByteArray list = writer.bytes();
    EXPECT_EQ(takeFirstDifference(list), 5u);
    EXPECT_EQ(valuesOf(list), (std::vector<int64_t>{5, 10, 12}));
    addToFirstDifference(list, 100);
    EXPECT_EQ(valuesOf(list), (std::vector<int64_t>{105, 110, 112}));
    QByteArray empty;
    EXPECT_EQ(takeFirstDifference(empty), 0u);
}

TEST(LineEndScanner, LineEndKinds)
{
    const struct {
        QByteArray text;
        std::vector<int64_t> ends;
    } cases[] = {
        {"ab\r", {3}},
        {"\r\n\r\n", {2, 4}},
        {"0123456789abcdefghij\r\n\r\n", {22, 24}},
        {QByteArray(15, 'x') + "\r\nyy", {17}},           // CR at 15, LF in the next block
        {QByteArray(15, 'x') + "\r", {16}},               // CR last byte of the span
        {QByteArray(15, 'x') + "\rz", {16}},              // lone CR at a block end
        {"a\nb\rc\r\nd\n\n", {2, 4, 7, 9, 10}},
        {QByteArray(40, 'q'), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scan(c.text), c.ends) << c.text.toStdString();
    EXPECT_EQ(scan("ab\ncd", 100), (std::vector<int64_t>{103}));
}

TEST(LineEndScanner, AgreesWithAByteWalkOnRandomText)
{
    uint32_t seed = 99;
    QByteArray text;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const unsigned r = seed >> 24;
        text.append(r < 20 ? '\r' : r < 40 ? '\n' : char('a' + r % 26));
    }
    for (int start : {0, 1, 7, 15, 16, 17})
        for (int length : {4, 5, 16, 31, 33, 4000})
            EXPECT_EQ(scan(text.mid(start, length)), byteWalk(text.mid(start, length))) << start << " " << length;
}

// Every kernel steps 64 bytes at a time and packs a batch every 4 KiB: line
// ends on both sides of those edges, a CR LF split by one, a CR that is the
// span's last byte, and runs dense enough to fill a step or a whole batch.
TEST(LineEndScanner, EveryKernelAgreesAtStepAndBatchEdges)
{
    std::vector<QByteArray> texts;
    for (int edge : {16, 63, 64, 65, 128, 4032, 4095, 4096, 4097, 8192}) {
        // The bytes placed so that the first of them lies `before` bytes ahead of the edge.
        auto around = [&](const char* bytes, int before = 1) {
            QByteArray text(edge + 70, 'x');
            text.replace(edge - before, static_cast<int>(std::strlen(bytes)), bytes);
            return text;
        };
        texts.push_back(around("\r\n"));       // the pair split by the edge
        texts.push_back(around("\r\r\n", 2)); // a lone CR, then the pair split by the edge
        texts.push_back(around("\r\r\n"));    // a lone CR before the edge, the pair after it
        texts.push_back(around("\rx"));       // a lone CR at the last byte before the edge
        texts.push_back(around("\n\r"));      // LF before, lone CR after
        texts.push_back(QByteArray(edge - 1, 'x') + '\r'); // CR ends the span at the edge
        texts.push_back(QByteArray(edge - 1, 'x') + '\n');
        texts.push_back(QByteArray(edge, 'x') + '\r');
    }
    texts.push_back(QByteArray(9000, '\n'));
    texts.push_back(QByteArray(9000, '\r'));
    texts.push_back(QByteArray("\r\n").repeated(4500));
    texts.push_back(QByteArray("\n\r").repeated(4500));
    texts.push_back(QByteArray("\n\nx\r\n\r").repeated(1500)); // repeated and changing differences
    // Differences of every packed width: the first one carries the span's start.
    QByteArray gaps;
    for (int gap : {1, 127, 128, 300, 16383, 16384, 70000})
        gaps += QByteArray(gap - 1, 'x') + '\n';
    for (auto kernel : {LineEndScanner::Kernel::Bytes, LineEndScanner::Kernel::Sse2, LineEndScanner::Kernel::Avx2}) {
        LineEndScanner scanner;
        if (!scanner.setKernel(kernel)) {
            EXPECT_FALSE(LineEndScanner::kernelAvailable(kernel));
            continue;
        }
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(valuesOf(scanner.scan(0, texts[i].constData(), texts[i].size())), byteWalk(texts[i]))
                << "kernel " << static_cast<int>(kernel) << ", text " << i << " of " << texts[i].size() << " bytes";
        for (int64_t start : {int64_t(0), int64_t(1) << 40, int64_t(1) << 55}) {
            std::vector<int64_t> expected = byteWalk(gaps);
            for (int64_t& end : expected)
                end += start;
            EXPECT_EQ(valuesOf(scanner.scan(start, gaps.constData(), gaps.size())), expected)
                << "kernel " << static_cast<int>(kernel) << ", start " << start;
        }
    }
}

TEST(ZstdStream, CompressedListsRoundTrip)
{
    LineEndScanner compressing(true);
    const QByteArray text = QByteArray("line\n").repeated(100000);
    const QByteArray packed = compressing.scan(0, text.constData(), text.size());
    QByteArray list;
    ASSERT_TRUE(ZstdStream::decompressed(packed, &list));
    const std::vector<int64_t> ends = valuesOf(list);
    ASSERT_EQ(ends.size(), 100000u);
    EXPECT_EQ(ends.back(), text.size());

    const QByteArray empty = compressing.scan(0, "abc", 3);
    QByteArray inflated;
    EXPECT_TRUE(ZstdStream::decompressed(empty, &inflated));
    EXPECT_TRUE(inflated.isEmpty());
}

TEST(ZstdStream, DamagedOrTruncatedInputIsAnError)
{
    const QByteArray packed = ZstdStream::compressed(QByteArray("abcdefgh").repeated(1000));
    QByteArray out;
    EXPECT_FALSE(ZstdStream::decompressed(packed.left(packed.size() / 2), &out));
    QByteArray damaged = packed;
    damaged[0] = char(damaged[0] ^ 0x5a);
    EXPECT_FALSE(ZstdStream::decompressed(damaged, &out));
}

// Finished streams leave their contexts to later ones on the same thread: a
// stream dropped halfway through a frame, or after an error, must not leave
// anything behind that the next one reads or writes.
TEST(ZstdStream, StreamsDroppedHalfwayOrBrokenLeaveNothingToTheNext)
{
    const QByteArray first = QByteArray("the first stream's text ").repeated(5000);
    const QByteArray second = QByteArray("another text, for the second stream ").repeated(4000);
    const QByteArray packedFirst = ZstdStream::compressed(first);
    const QByteArray packedSecond = ZstdStream::compressed(second);
    QByteArray damaged = packedFirst;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
    for (int round = 0; round < 3; ++round) {
        {
            ZstdStream unfinished(ZstdStream::Compress);
            unfinished.compress(first);
            ZstdStream halfRead(ZstdStream::Decompress);
            halfRead.decompress(packedFirst.left(packedFirst.size() / 2));
            ZstdStream broken(ZstdStream::Decompress);
            broken.decompress(damaged);
            ZstdStream alsoHalfRead(ZstdStream::Decompress);
            alsoHalfRead.decompress(packedSecond.left(packedSecond.size() / 3));
        }
        QByteArray out;
        ASSERT_TRUE(ZstdStream::decompressed(packedSecond, &out)) << round;
        EXPECT_EQ(out, second) << round;
        ASSERT_TRUE(ZstdStream::decompressed(packedFirst, &out)) << round;
        EXPECT_EQ(out, first) << round;
        EXPECT_EQ(ZstdStream::compressed(second), packedSecond) << round;
    }
}

} // namespace test_PackedIntegerTest
