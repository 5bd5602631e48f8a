/*
 * Checks the conversion between a position in a display row and its x in pixels, in both
 * directions. Expected x values come from a new layout measured from the row start, so widths the
 * geometry has stored are compared with a full measurement. Long rows are measured in chunks, and
 * the later tests count chunk reads to show that an edit leaves most stored widths in use. An edit
 * goes into the document first and is then reported to the geometry.
 */
#include "LineLayoutTestHost.h"

#include "text/document/CodecAdapter.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/WrapMeasurer.h"
#include "text/layout/LineLayout.h"
#include "text/layout/RowGeometry.h"

#include <gtest/gtest.h>

namespace test_RowGeometryTest {

namespace {

// Members are built in declaration order: the rows take the host's document and the geometry takes
// both, so reordering the fields would hand out objects not yet constructed.
struct Fixture {
    explicit Fixture(const std::string& text)
        : host(text)
        , rows(host.document())
        , geometry(rows, host)
    {
    }

    // A new LineLayout on each call keeps the expected value independent of anything the geometry
    // has stored.
    double fresh(int64_t from, int64_t to) { return LineLayout(host, false).measureRange(from, to, 0.0); }

    LineLayoutTestHost host;
    DisplayLineModel rows;
    RowGeometry geometry;
};

} // namespace

TEST(RowGeometry, BeyondTheRowEndAnswersVirtualSpaceRoundedToTheNearestColumn)
{
    Fixture f("abc\nnext");
    const double end = f.fresh(0, 3);
    const double space = f.host.spaceWidth();
    struct Case {
        double columns;
        int32_t virtualSpace;
    };
    // Half a column rounds up: 2.5 columns beyond the text becomes 3, while 0.2 falls back to the
    // text end.
    for (const Case& c : {Case{2.4, 2}, Case{2.5, 3}, Case{0.2, 0}}) {
        double x = end + c.columns * space;
        const LayoutPosition p = f.geometry.positionFromX(0, &x, RowGeometry::Nearest);
        EXPECT_EQ(p.position, 3) << c.columns;
        EXPECT_EQ(p.virtualSpace, c.virtualSpace) << c.columns;
        // The lookup writes the snapped x back through its pointer, so 2.4 columns going in come
        // out as exactly 2.
        EXPECT_DOUBLE_EQ(x, end + c.virtualSpace * space) << c.columns;
        EXPECT_DOUBLE_EQ(f.geometry.xFromPosition(p), x);
    }
    double past = 5.0;
    EXPECT_EQ(f.geometry.positionFromX(7, &past, 0).position, f.host.document()->length());
    EXPECT_EQ(f.geometry.xFromPosition(LayoutPosition{}), 0.0);
}

TEST(RowGeometry, LookupModesChooseASideOfTheCharacterUnderX)
{
    Fixture f("abcdef");
    const double w = f.fresh(0, 1);
    struct Case {
        double x;
        int32_t mode;
        int64_t position;
    };
    const Case cases[] = {
        // A boundary answers the position after the character in every mode.
        {2 * w, RowGeometry::CharStart, 2}, {2 * w, RowGeometry::CharEnd, 2}, {2 * w, RowGeometry::Nearest, 2},
        {2.2 * w, RowGeometry::CharStart, 2}, {2.8 * w, RowGeometry::CharStart, 2},
        {2.2 * w, RowGeometry::CharEnd, 3}, {2.8 * w, RowGeometry::CharEnd, 3},
        {2.2 * w, RowGeometry::Nearest, 2}, {2.8 * w, RowGeometry::Nearest, 3},
        {0.1 * w, RowGeometry::CharStart, 0},
    };
    for (const Case& c : cases) {
        f.geometry.clearXCache();
        double x = c.x;
        const LayoutPosition p = f.geometry.positionFromX(0, &x, c.mode);
        EXPECT_EQ(p.position, c.position) << c.x / w << " mode " << c.mode;
        // x comes back as the edge of the answered position: 2.8 widths with CharEnd give position
        // 3 and the x of 3.
        EXPECT_DOUBLE_EQ(x, f.fresh(0, p.position)) << c.x / w << " mode " << c.mode;
    }
}

TEST(RowGeometry, LongUnwrappedLineSumsChunkWidthsToTheSameAnswers)
{
    std::string text;
    // Every seventh piece brings a tab and a two-byte é, three bytes more than the others: 8000 *
    // 5 + 1143 * 3 = 43429 bytes.
    for (int i = 0; i < 8000; ++i)
        text += (i % 7 == 0) ? "\tword \xC3\xA9" : "word ";
    Fixture f(text + "\nshort");
    const int64_t lineEnd = int64_t(text.size());
    ASSERT_GT(lineEnd, 3 * RowGeometry::ChunkBytes);

    for (const int64_t position : {lineEnd, int64_t(25001), int64_t(3), lineEnd - 1}) {
        // The positions are plain byte offsets, so each is first moved off the inside of a
        // two-byte é; otherwise the round trip could not return it.
        const int64_t boundary = f.host.document()->codecAdapter()->movePositionOutsideChar(position, 1, true);
        f.geometry.clearXCache();
        const double x = f.geometry.xFromPosition(LayoutPosition{boundary, 0, false});
        EXPECT_NEAR(x, f.fresh(0, boundary), 1e-6) << boundary;
        f.geometry.clearXCache();
        double back = x;
        EXPECT_EQ(f.geometry.positionFromX(0, &back, RowGeometry::Nearest).position, boundary);
    }
    EXPECT_TRUE(f.geometry.hasChunkWidths());
    EXPECT_GT(f.geometry.storedChunkWidth(0), 0.0);
    EXPECT_EQ(f.geometry.knownChunkEnd(0), lineEnd);
}

TEST(RowGeometry, EqualChunksStaySeparateAndAnEditResetsItsChunkAndTheOneBefore)
{
    // Tabs from a whole-pixel stop make chunks of exactly equal width.
    Fixture f(std::string(5 * RowGeometry::ChunkBytes + 17, '\t'));
    const int64_t end = f.host.document()->length();
    f.geometry.xFromPosition(LayoutPosition{end, 0, false});
    const double first = f.geometry.storedChunkWidth(0);
    const double second = f.geometry.storedChunkWidth(RowGeometry::ChunkBytes);
    ASSERT_GT(first, 0.0);
    // Neighbouring chunks of equal text must remain distinguishable, so their stored widths
    // differ, yet by less than a thousandth.
    EXPECT_NE(first, second);
    EXPECT_NEAR(first, second, 1e-3);

    // The third chunk starts here, so the insertion falls exactly on a boundary and touches the
    // chunks on both sides of it.
    const int64_t third = 2 * RowGeometry::ChunkBytes;
    f.host.document()->insertString(third, "q");
    f.geometry.modified(third, 1, 0);
    EXPECT_EQ(f.geometry.storedChunkWidth(third), 0.0);
    EXPECT_EQ(f.geometry.storedChunkWidth(RowGeometry::ChunkBytes), 0.0); // UTF-8: the one before too
    EXPECT_GT(f.geometry.storedChunkWidth(0), 0.0);
    // The next chunk holds a tab, whose width the edit may change; the one after keeps its width.
    EXPECT_EQ(f.geometry.storedChunkWidth(3 * RowGeometry::ChunkBytes + 1), 0.0);
    // The inserted byte moved the later chunk starts along by one, hence the + 1.
    EXPECT_GT(f.geometry.storedChunkWidth(4 * RowGeometry::ChunkBytes + 1), 0.0);
    EXPECT_EQ(f.geometry.knownChunkEnd(0), RowGeometry::ChunkBytes);

    const double x = f.geometry.xFromPosition(LayoutPosition{end + 1, 0, false});
    EXPECT_NEAR(x, f.fresh(0, end + 1), 1e-3);
}

TEST(RowGeometry, AnEditInALongLineIsMeasuredAgainOnlyAroundItWhereverTheCaretGoes)
{
    // Forty chunks of words with accents, a tab in every fourth chunk: an edit
    // moves the x of the tab after it, which the chunks between do not hold.
    const int64_t chunks = 40;
    std::string line;
    while (int64_t(line.size()) < chunks * RowGeometry::ChunkBytes)
        line += "word \xC3\xA9t\xC3\xA9 ";
    // One byte replaces one byte, so the line keeps its length; k runs 3, 7, up to 39 and leaves
    // ten tabs.
    for (int64_t k = 3; k < chunks; k += 4)
        line[size_t(line.find(' ', size_t(k * RowGeometry::ChunkBytes + 5000)))] = '\t';
    const int64_t end = int64_t(line.size());
    struct Case {
        const char* name;
        int64_t at;
        std::string typed;
    };
    const Case cases[] = {
        {"at the end", end, "x"},
        {"in the middle", 10 * RowGeometry::ChunkBytes + 1, "x"},
        {"a tab in the middle", 21 * RowGeometry::ChunkBytes + 2, "\t"},
        {"at the start", 0, "\xC3\xA9z"},
    };
    for (const Case& c : cases) {
        Fixture f(line + "\nshort");
        f.geometry.xFromPosition(LayoutPosition{end, 0, false});
        // The line is built from 11-byte pieces and may run slightly past forty chunks, which
        // allows for one more read.
        EXPECT_LE(f.geometry.chunksRead(), chunks + 1) << c.name << ": the first conversion reads each chunk once";

        const auto typed = int64_t(c.typed.size());
        f.host.document()->insertString(c.at, c.typed);
        f.geometry.modified(c.at, typed, 0);
        const int64_t before = f.geometry.chunksRead();
        // The caret after the end, then the position at the screen's left edge.
        const double x = f.geometry.xFromPosition(LayoutPosition{end + typed, 0, false});
        double left = x - 800.0;
        const LayoutPosition first = f.geometry.positionFromX(0, &left, RowGeometry::CharStart);
        EXPECT_LE(f.geometry.chunksRead() - before, 3) << c.name;
        EXPECT_NEAR(x, f.fresh(0, end + typed), 1e-3) << c.name;
        EXPECT_NEAR(left, f.fresh(0, first.position), 1e-3) << c.name;
    }
}

TEST(RowGeometry, MeasuringAheadGoesAFewChunksAtATimeFromTheRowStart)
{
    std::string line;
    while (int64_t(line.size()) < 10 * RowGeometry::ChunkBytes)
        line += "word\t\xC3\xA9 ";
    Fixture f(line + "\nshort");
    const auto end = int64_t(line.size());
    EXPECT_TRUE(f.geometry.measureAhead(1, 3)) << "a short row has nothing to measure";
    // The count starts at one because the call that returns true also measures: 3 + 3 + 3 and a
    // last one or two chunks make four calls.
    int steps = 1;
    while (!f.geometry.measureAhead(0, 3))
        ++steps;
    EXPECT_EQ(steps, 4) << "ten or eleven chunks, three at a time";
    EXPECT_EQ(f.geometry.knownChunkEnd(0), end);
    const int64_t read = f.geometry.chunksRead();
    EXPECT_NEAR(f.geometry.xFromPosition(LayoutPosition{end, 0, false}), f.fresh(0, end), 1e-3);
    // With the whole row measured ahead, converting its end must not read a single chunk more.
    EXPECT_EQ(f.geometry.chunksRead(), read);
}

TEST(RowGeometry, ChunksNeverSplitACharacterOrACrLf)
{
    // The first byte of é is the last one inside the chunk size. The end has to move past both
    // two-byte characters, so it lands at ChunkBytes - 1 + 4.
    std::string text(RowGeometry::ChunkBytes - 1, 'a');
    text += "\xC3\xA9\xCC\x81tail"; // é then a combining acute across the 10000th byte
    Fixture f(text + std::string(RowGeometry::ChunkBytes, 'b'));
    EXPECT_EQ(f.geometry.chunkEnd(0, f.host.document()->length()), RowGeometry::ChunkBytes - 1 + 4);

    std::string crlf(RowGeometry::ChunkBytes - 1, 'a');
    Fixture g(crlf + "\r\n" + std::string(RowGeometry::ChunkBytes, 'b'));
    // The CR is the last byte within the chunk size and the LF the first beyond it, so the chunk
    // takes one byte extra to hold both.
    EXPECT_EQ(g.geometry.chunkEnd(0, g.host.document()->length()), RowGeometry::ChunkBytes + 1);
}

} // namespace test_RowGeometryTest
