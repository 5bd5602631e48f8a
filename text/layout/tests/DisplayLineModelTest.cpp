#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/MonospaceWrapMeasurer.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace test_DisplayLineModelTest {

namespace {

constexpr double kCell = 10.0;

std::unique_ptr<DisplayLineModel> modelOf(Document& document)
{
    return std::make_unique<DisplayLineModel>(&document, std::make_unique<MonospaceWrapMeasurer>(kCell, 4));
}

void wrapAll(DisplayLineModel& model, int32_t mode, int32_t width)
{
    model.setWrapMode(mode);
    model.setWrapWidth(width);
    model.applyWrapSettings();
    int64_t first = 0;
    int64_t count = 0;
    model.wrapLines(first, count);
}

std::vector<int64_t> rowStarts(const DisplayLineModel& model)
{
    std::vector<int64_t> starts;
    for (int64_t row = 0; row < model.displayLineCount(); ++row)
        starts.push_back(model.positionFromDisplayLine(row));
    return starts;
}

// Typing into the model's document as the editor does: change, then tell the model.
void insert(Document& document, DisplayLineModel& model, int64_t position, const std::string& text)
{
    document.insertString(position, text);
    model.modified(position, static_cast<int64_t>(text.size()), 0);
}

void remove(Document& document, DisplayLineModel& model, int64_t position, int64_t length)
{
    document.deleteChars(position, length);
    model.modified(position, 0, length);
}

} // namespace

TEST(DisplayLineModel, RowsAreDocumentLinesUntilWrappedOrHidden)
{
    Document document;
    auto model = modelOf(document);
    EXPECT_EQ(model->displayLineCount(), 1);
    EXPECT_EQ(model->positionFromDisplayLine(0), 0);
    EXPECT_EQ(model->displayLineEnd(0), 0);
    document.insertString(0, "ab\r\ncd\nef\rgh");
    model->modified(0, 12, 0);
    EXPECT_FALSE(model->hasRowTable());
    EXPECT_EQ(model->displayLineCount(), 4);
    EXPECT_EQ(model->displayLineFromDocLine(-3), 0);
    EXPECT_EQ(model->displayLineFromDocLine(9), 4);
    EXPECT_EQ(model->docLineFromDisplayLine(9), 4);
    EXPECT_EQ(model->docLineFromDisplayLine(-1), 0);
}

TEST(DisplayLineModel, RowEndsStopBeforeTheLineEndWithTheRowTable)
{
    Document document;
    document.insertString(0, "ab\r\ncd\nef\rgh");
    auto model = modelOf(document);
    wrapAll(*model, DisplayLineModel::CharWrap, 1000);
    ASSERT_TRUE(model->hasRowTable());
    const struct {
        int64_t row, start, end;
    } cases[] = {{0, 0, 2}, {1, 4, 6}, {2, 7, 9}, {3, 10, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(model->positionFromDisplayLine(c.row), c.start) << c.row;
        EXPECT_EQ(model->displayLineEnd(c.row), c.end) << c.row;
    }
}

TEST(DisplayLineModel, FixedWidthRowsComeFromTheLength)
{
    const struct {
        int length;
        int64_t rows, lastStart;
    } cases[] = {{0, 1, 0}, {15, 1, 0}, {16, 2, 16}, {17, 2, 16}, {32, 3, 32}};
    for (const auto& c : cases) {
        Document document;
        document.insertString(0, std::string(static_cast<size_t>(c.length), 'x'));
        auto model = modelOf(document);
        model->setFixedWidthColumns(16);
        EXPECT_EQ(model->displayLineCount(), c.rows) << c.length;
        EXPECT_EQ(model->positionFromDisplayLine(c.rows - 1), c.lastStart) << c.length;
        EXPECT_EQ(model->displayLineEnd(c.rows - 1), c.length) << c.length;
    }
    Document document;
    document.insertString(0, std::string(20, 'x'));
    auto model = modelOf(document);
    model->setFixedWidthColumns(16);
    EXPECT_EQ(model->displayLineFromPosition(LayoutPosition{16, 0, true}), 0);
    EXPECT_EQ(model->displayLineFromPosition(LayoutPosition{16, 0, false}), 1);
}

TEST(DisplayLineModel, WrapBreaksAtTheOverflowingCharacter)
{
    // Cells of 10 pixels; the width decides how many fit on a row.
    const struct {
        const char* text;
        int32_t mode;
        int32_t width;
        std::vector<int64_t> starts;
    } cases[] = {
        {"abcd", DisplayLineModel::CharWrap, 40, {0}},            // exactly full: not split
        {"abcdef", DisplayLineModel::CharWrap, 40, {0, 4}},       // break after the character that fills it
        {"abcdef", DisplayLineModel::CharWrap, 45, {0, 4}},       // break before the one that overflows
        {"abcdef", DisplayLineModel::CharWrap, 5, {0, 1, 2, 3, 4, 5}}, // wider than the row: alone
        {"ab cdef", DisplayLineModel::WordWrap, 50, {0, 3}},      // word wrap breaks after the space
        {"ab cdef", DisplayLineModel::CharWrap, 50, {0, 5}},
        {"abcdefgh", DisplayLineModel::WordWrap, 50, {0, 5}},     // one long word breaks inside
        {"\xc3\xa9\xc3\xa9\xc3\xa9", DisplayLineModel::WordWrap, 25, {0, 4}}, // after any multi-byte character
        {"ab\nabcdef", DisplayLineModel::CharWrap, 40, {0, 3, 7}},
    };
    for (const auto& c : cases) {
        Document document;
        document.insertString(0, c.text);
        auto model = modelOf(document);
        wrapAll(*model, c.mode, c.width);
        EXPECT_EQ(rowStarts(*model), c.starts) << c.text << " at " << c.width;
        EXPECT_TRUE(model->isWrapComplete()) << c.text;
    }
}

TEST(DisplayLineModel, WrapPointPositionsBelongToTheUpperRowWhenFlagged)
{
    Document document;
    document.insertString(0, "abcdef\nxy");
    auto model = modelOf(document);
    wrapAll(*model, DisplayLineModel::CharWrap, 45);
    ASSERT_EQ(rowStarts(*model), (std::vector<int64_t>{0, 4, 7}));
    EXPECT_EQ(model->displayLineFromPosition(LayoutPosition{4, 0, true}), 0);
    EXPECT_EQ(model->displayLineFromPosition(LayoutPosition{4, 0, false}), 1);
    EXPECT_EQ(model->displayLineFromPosition(LayoutPosition{7, 0, true}), 2);
    EXPECT_FALSE(model->endsDocumentLine(0));
    EXPECT_TRUE(model->endsDocumentLine(1));
    EXPECT_EQ(model->docLineFromDisplayLine(1), 0);
}

TEST(DisplayLineModel, EditsAtWrapPointsLeaveNoEmptyRows)
{
    Document document;
    document.insertString(0, "abcdefgh");
    auto model = modelOf(document);
    wrapAll(*model, DisplayLineModel::CharWrap, 45);
    ASSERT_EQ(rowStarts(*model), (std::vector<int64_t>{0, 4}));
    insert(document, *model, 4, "\n");
    int64_t first = 0, count = 0;
    model->wrapLines(first, count);
    EXPECT_EQ(rowStarts(*model), (std::vector<int64_t>{0, 5}));
    EXPECT_TRUE(model->endsDocumentLine(0));
    // Shrinking the text merges the continuation back.
    remove(document, *model, 4, 1);
    remove(document, *model, 0, 4);
    first = 0, count = 0;
    model->wrapLines(first, count);
    EXPECT_EQ(rowStarts(*model), (std::vector<int64_t>{0}));
}

TEST(DisplayLineModel, CrLfPairsStayOneLineEndThroughEdits)
{
    Document document;
    document.insertString(0, "a\rb");
    auto model = modelOf(document);
    wrapAll(*model, DisplayLineModel::CharWrap, 1000);
    ASSERT_EQ(rowStarts(*model), (std::vector<int64_t>{0, 2}));
    insert(document, *model, 2, "\n"); // joins the CR
    EXPECT_EQ(rowStarts(*model), (std::vector<int64_t>{0, 3}));
    insert(document, *model, 2, "x"); // splits the pair again: two line ends
    EXPECT_EQ(rowStarts(*model), (std::vector<int64_t>{0, 2, 4}));
    remove(document, *model, 2, 1);
    EXPECT_EQ(rowStarts(*model), (std::vector<int64_t>{0, 3}));
    remove(document, *model, 2, 1); // a lone CR is left
    EXPECT_EQ(rowStarts(*model), (std::vector<int64_t>{0, 2}));
}

TEST(DisplayLineModel, BackgroundSlicesFinishAndReportCompletion)
{
    Document document;
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "word word word word word word\n";
    document.insertString(0, text);
    auto model = modelOf(document);
    model->setWrapMode(DisplayLineModel::WordWrap);
    model->setWrapWidth(100);
    model->applyWrapSettings();
    EXPECT_FALSE(model->isWrapComplete());
    int slices = 0;
    while (!model->isWrapComplete() && slices < 10000) {
        model->wrapLines();
        ++slices;
    }
    EXPECT_TRUE(model->isWrapComplete());
    EXPECT_EQ(model->displayLineCount(), 3000 * 3 + 1);
    EXPECT_TRUE(Document().length() == 0);
    Document empty;
    auto emptyModel = modelOf(empty);
    wrapAll(*emptyModel, DisplayLineModel::WordWrap, 100);
    EXPECT_TRUE(emptyModel->isWrapComplete());
}

TEST(DisplayLineModel, HidingCollapsesRowsAndExpandingRestoresThem)
{
    Document document;
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line" + std::to_string(i) + "\n";
    document.insertString(0, text);
    auto model = modelOf(document);
    const int64_t from = document.lineEnd(10);
    const int64_t to = document.lineEnd(20);
    ASSERT_TRUE(model->hideRegions({HiddenRegion{from, to, 1u << 5}}));
    EXPECT_EQ(model->displayLineCount(), 31 - 10);
    EXPECT_EQ(model->displayLineEnd(10), to);
    EXPECT_EQ(model->docLineFromDisplayLine(11), 21);
    EXPECT_TRUE(model->isPositionHidden(from + 1));
    EXPECT_FALSE(model->isPositionHidden(from));
    EXPECT_EQ(model->hiddenRegionAt(from).kind, (1u << 5) | 0x4000u);
    EXPECT_FALSE(model->revealPositionRegions(2)); // a visible position changes nothing
    ASSERT_TRUE(model->expandRegionsOfKind(0, document.length(), 1u << 5));
    EXPECT_EQ(model->displayLineCount(), 31);
    EXPECT_FALSE(model->hasHideLayers());
    EXPECT_FALSE(model->hasRowTable());
}

TEST(DisplayLineModel, NeighbouringAndNestedRegionsStayApart)
{
    Document document;
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "ln" + std::to_string(i) + "\n";
    document.insertString(0, text); // every line 4 bytes
    auto model = modelOf(document);
    model->hideRegions({HiddenRegion{3, 11, 0}, HiddenRegion{11, 19, 0}});
    EXPECT_EQ(model->displayLineCount(), 11 - 4);
    EXPECT_TRUE(model->expandRegionExactly(3, 11));
    EXPECT_TRUE(model->isPositionHidden(12));
    EXPECT_EQ(model->displayLineCount(), 11 - 2);
    model->revealAll();
    // Inner region inside an outer one: expanding the inner changes no rows.
    model->hideRegions({HiddenRegion{11, 15, 0}});
    model->hideRegions({HiddenRegion{3, 31, 0}});
    EXPECT_EQ(model->displayLineCount(), 11 - 7);
    EXPECT_TRUE(model->expandRegionExactly(11, 15));
    EXPECT_EQ(model->displayLineCount(), 11 - 7);
    model->hideRegions({HiddenRegion{11, 15, 0}});
    EXPECT_TRUE(model->expandRegionExactly(3, 31));
    EXPECT_EQ(model->displayLineCount(), 11 - 1);
}

// Fold All hands over every region of the document in one call: nested,
// overlapping, side by side or repeated, in any order, on top of regions
// already hidden. One call must hide what the regions hid one call at a time,
// keep each region a run of its own (so it unfolds exactly), and give nested
// regions one layer per depth.
TEST(DisplayLineModel, RegionsHiddenInOneCallHideWhatTheyHidOneByOne)
{
    using Regions = std::vector<HiddenRegion>;
    auto nested = [](int depth, bool innerFirst) {
        Regions regions;
        for (int i = 0; i < depth; ++i)
            regions.push_back(HiddenRegion{3 + 4 * i, 4 * 2 * depth - 1 - 4 * i, static_cast<uint32_t>(i % 2) << 5});
        if (innerFirst)
            std::reverse(regions.begin(), regions.end());
        return regions;
    };
    std::mt19937 rng(165);
    Regions random;
    for (int i = 0; i < 60; ++i) {
        const int64_t start = 4 * static_cast<int64_t>(rng() % 75) + 3;
        random.push_back(HiddenRegion{start, start + 4 * (1 + static_cast<int64_t>(rng() % 20)), 0});
    }
    const struct {
        const char* name;
        Regions before; // hidden by earlier calls
        Regions regions;
        int layers;     // expected layer count after the call, or -1
    } cases[] = {
        {"nested, outer first", {}, nested(40, false), 40},
        {"nested, inner first", {}, nested(40, true), 40},
        {"overlapping chain", {}, {{3, 23, 0}, {11, 31, 0}, {19, 39, 0}, {27, 47, 0}}, 3},
        {"side by side, one kind", {}, {{3, 11, 0}, {11, 19, 0}, {19, 27, 0}, {27, 35, 0}}, 1},
        {"repeated", {}, {{3, 31, 0}, {3, 31, 0}, {11, 15, 0}, {11, 15, 0}}, 4},
        {"inside and around older folds", {{11, 15, 0}, {43, 63, 0}}, {{3, 31, 0}, {7, 27, 0}, {35, 71, 0}, {47, 55, 0}}, -1},
        {"random", {{19, 27, 0}}, random, -1},
    };
    Document document;
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "l" + std::to_string(i % 100 / 10) + std::to_string(i % 10) + "\n";
    document.insertString(0, text); // every line 4 bytes
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto batch = modelOf(document);
        auto single = modelOf(document);
        for (const HiddenRegion& region : c.before) {
            batch->hideRegions({region});
            single->hideRegions({region});
        }
        batch->hideRegions(c.regions);
        for (const HiddenRegion& region : c.regions)
            single->hideRegions({region});
        for (int64_t p = 0; p <= document.length(); ++p) {
            bool inside = false;
            for (const Regions* set : {&c.before, &c.regions}) {
                for (const HiddenRegion& region : *set)
                    inside = inside || (region.start < p && p < region.end);
            }
            ASSERT_EQ(batch->isPositionHidden(p), inside) << p;
            ASSERT_EQ(single->isPositionHidden(p), inside) << p;
        }
        EXPECT_EQ(rowStarts(*batch), rowStarts(*single));
        if (c.layers >= 0)
            EXPECT_EQ(batch->hideLayerCount(), c.layers);
        for (const Regions* set : {&c.regions, &c.before}) {
            for (const HiddenRegion& region : *set)
                EXPECT_TRUE(batch->expandRegionExactly(region.start, region.end)) << region.start << "-" << region.end;
        }
        EXPECT_FALSE(batch->hasHideLayers());
        EXPECT_EQ(batch->displayLineCount(), document.lineCount());
    }
}

TEST(DisplayLineModel, TextTypedAtARegionStartStaysVisible)
{
    Document document;
    document.insertString(0, "aa\nbb\ncc\ndd\n");
    auto model = modelOf(document);
    model->hideRegions({HiddenRegion{2, 8, 0}});
    insert(document, *model, 2, "X\n");
    EXPECT_FALSE(model->isPositionHidden(3));
    EXPECT_EQ(rowStarts(*model), (std::vector<int64_t>{0, 4, 11, 14}));
    insert(document, *model, 6, "Y\n");
    EXPECT_TRUE(model->isPositionHidden(7));
    EXPECT_EQ(model->displayLineCount(), 4);
}

namespace {

// The rows a fresh start gives: one per line start outside hidden text, each
// line cut into rows of `perRow` visible characters (ASCII text, no tabs,
// hidden text takes no room).
std::vector<int64_t> naiveRows(const Document& document, const DisplayLineModel& model, int64_t perRow)
{
    std::vector<int64_t> lineRows;
    for (int64_t line = 0; line < document.lineCount(); ++line) {
        const int64_t start = document.positionFromLine(line);
        if (line == 0 || !model.isPositionHidden(start))
            lineRows.push_back(start);
    }
    std::vector<int64_t> rows;
    for (size_t i = 0; i < lineRows.size(); ++i) {
        const int64_t start = lineRows[i];
        const int64_t next = i + 1 < lineRows.size() ? lineRows[i + 1] : document.length();
        rows.push_back(start);
        if (perRow <= 0)
            continue;
        // A row ends before its last line's line end; line ends inside it are text.
        const int64_t end = next > start ? document.lineEnd(document.lineFromPosition(next - 1)) : start;
        const int64_t rowEnd = i + 1 < lineRows.size() ? std::max(start, end) : document.length();
        int64_t visible = 0;
        for (int64_t p = start; p < rowEnd; ++p) {
            if (model.hiddenRegionAt(p).kind != 0)
                continue;
            if (visible > 0 && visible % perRow == 0)
                rows.push_back(p);
            ++visible;
        }
    }
    return rows;
}

} // namespace

TEST(DisplayLineModel, RowTableMatchesARecomputationAfterRandomScripts)
{
    const char* pieces[] = {"a", "bc", "\n", "\r", "\r\n", "word ", "xxxxxxxxxxxxxxx", "\n\n", "q\rw"};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        Document document;
        auto model = modelOf(document);
        bool wrapping = seed % 2 == 0;
        int32_t width = 45;
        if (wrapping) {
            model->setWrapMode(DisplayLineModel::CharWrap);
            model->setWrapWidth(width);
            model->applyWrapSettings();
        }
        for (int step = 0; step < 120; ++step) {
            const int64_t length = document.length();
            const int action = static_cast<int>(rng() % 10);
            if (action < 4 || length == 0) {
                const int64_t at = length ? static_cast<int64_t>(rng() % static_cast<uint32_t>(length + 1)) : 0;
                insert(document, *model, at, pieces[rng() % (sizeof pieces / sizeof *pieces)]);
            } else if (action < 6) {
                const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(length));
                const int64_t n = std::min<int64_t>(length - at, 1 + static_cast<int64_t>(rng() % 6));
                remove(document, *model, at, n);
            } else if (action == 6) {
                const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(length));
                const int64_t n = std::min<int64_t>(length - at, 1 + static_cast<int64_t>(rng() % 12));
                model->hideRegions({HiddenRegion{at, at + n, static_cast<uint32_t>(rng() % 3) << 5}});
            } else if (action == 7) {
                const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(length));
                model->revealPositionRegions(at);
            } else if (action == 8) {
                width = 25 + 10 * static_cast<int32_t>(rng() % 6);
                if (wrapping) {
                    model->setWrapWidth(width);
                    model->applyWrapSettings();
                }
            } else {
                wrapping = !wrapping;
                model->setWrapMode(wrapping ? DisplayLineModel::CharWrap : DisplayLineModel::NoWrap);
                model->setWrapWidth(wrapping ? width : 0);
                model->applyWrapSettings();
            }
            int64_t first = 0, count = 0;
            model->wrapLines(first, count);
            const int64_t perRow = wrapping ? width / static_cast<int64_t>(kCell) : 0;
            ASSERT_EQ(rowStarts(*model), naiveRows(document, *model, perRow))
                << "seed " << seed << " step " << step << " action " << action << " text "
                << ::testing::PrintToString(std::string(document.textBytes(0, document.length()).constData()));
        }
    }
}

// Background slices start at the wrap front and see behind it only the rows
// that edits left unwrapped there; the rows on screen are wrapped on their own
// in between. Whatever is left behind the front shows as a row table that
// differs from a fresh one; so does a hidden line end that text deleted up to
// a wrap point once took for the end of a row.
TEST(DisplayLineModel, BackgroundSlicesAfterEditsBehindTheFrontMatchARecomputation)
{
    const char* pieces[] = {"a", "bc", "\n", "\r\n", "xxxxxxxxxxxxxxx", "\n\n", "q\rw", "yyyyyyyyyyyy\nzz"};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        Document document;
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += std::string(static_cast<size_t>(rng() % 14), 'm') + "\n";
        document.insertString(0, text);
        auto model = modelOf(document);
        model->setWrapMode(DisplayLineModel::CharWrap);
        model->setWrapWidth(45);
        model->applyWrapSettings();
        const auto anyRow = [&] {
            return static_cast<int64_t>(rng() % static_cast<uint32_t>(model->displayLineCount()));
        };
        for (int step = 0; step < 80; ++step) {
            // The rows on screen, wrapped ahead of the front or behind it.
            int64_t first = anyRow();
            int64_t count = 1 + static_cast<int64_t>(rng() % 8);
            model->wrapLines(first, count);
            const int64_t length = document.length();
            const int action = static_cast<int>(rng() % 8);
            if (action < 4 || length == 0) {
                const int64_t at = length ? static_cast<int64_t>(rng() % static_cast<uint32_t>(length + 1)) : 0;
                insert(document, *model, at, pieces[rng() % (sizeof pieces / sizeof *pieces)]);
            } else if (action < 6) {
                const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(length));
                remove(document, *model, at, std::min<int64_t>(length - at, 1 + static_cast<int64_t>(rng() % 20)));
            } else if (action == 6) {
                const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(length));
                model->hideRegions({HiddenRegion{at, std::min(length, at + 1 + static_cast<int64_t>(rng() % 12)), 0}});
            } else {
                const int64_t row = anyRow();
                model->invalidateWrap(row, row + static_cast<int64_t>(rng() % 5));
            }
            // A slice or two now and then: the front stops part way.
            for (uint32_t slices = rng() % 3; slices > 0; --slices)
                model->wrapLines();
        }
        for (int slices = 0; slices < 1000 && !model->isWrapComplete(); ++slices)
            model->wrapLines();
        ASSERT_TRUE(model->isWrapComplete()) << "seed " << seed;
        ASSERT_EQ(rowStarts(*model), naiveRows(document, *model, 4)) << "seed " << seed;
    }
}

// Word wrap has no naive model: an edited model must end where a fresh one
// wrapped from nothing does, row for row, whatever the slices, the rows on
// screen and the edits did in between (a row that takes a word back from the
// next, a break that moves on to a later space).
TEST(DisplayLineModel, WordWrapAfterEditsMatchesAFreshWrap)
{
    const char* pieces[] = {"a", "word ", "lengthy ", "\n", "\r\n", "xxxxxxxxxxxxxxxxxxxxxx", " ", "q\rw", "ab cd ef"};
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        Document document;
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += std::string(static_cast<size_t>(rng() % 9), 'm') + (i % 3 ? " " : "\n");
        document.insertString(0, text);
        auto model = modelOf(document);
        int32_t width = 65;
        model->setWrapMode(DisplayLineModel::WordWrap);
        model->setWrapWidth(width);
        model->applyWrapSettings();
        for (int step = 0; step < 80; ++step) {
            int64_t first = static_cast<int64_t>(rng() % static_cast<uint32_t>(model->displayLineCount()));
            int64_t count = 1 + static_cast<int64_t>(rng() % 6);
            model->wrapLines(first, count);
            const int64_t length = document.length();
            const int action = static_cast<int>(rng() % 8);
            if (action < 4 || length == 0) {
                const int64_t at = length ? static_cast<int64_t>(rng() % static_cast<uint32_t>(length + 1)) : 0;
                insert(document, *model, at, pieces[rng() % (sizeof pieces / sizeof *pieces)]);
            } else if (action < 7) {
                const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(length));
                remove(document, *model, at, std::min<int64_t>(length - at, 1 + static_cast<int64_t>(rng() % 9)));
            } else {
                width = 35 + 10 * static_cast<int32_t>(rng() % 5);
                model->setWrapWidth(width);
                model->applyWrapSettings();
            }
            if (rng() % 2)
                model->wrapLines();
        }
        for (int slices = 0; slices < 1000 && !model->isWrapComplete(); ++slices)
            model->wrapLines();
        ASSERT_TRUE(model->isWrapComplete()) << "seed " << seed;
        auto fresh = modelOf(document);
        wrapAll(*fresh, DisplayLineModel::WordWrap, width);
        ASSERT_EQ(rowStarts(*model), rowStarts(*fresh)) << "seed " << seed;
        for (int64_t row = 0; row < model->displayLineCount(); ++row)
            ASSERT_EQ(model->endsDocumentLine(row), fresh->endsDocumentLine(row)) << "seed " << seed << " row " << row;
    }
}

// Text deleted up to a hidden line end puts that line end at a wrap point:
// hidden, it joins its lines on screen and ends no row there.
TEST(DisplayLineModel, AHiddenLineEndAtAWrapPointEndsNoRow)
{
    Document document;
    document.insertString(0, "abcdefghijkl\nmnopqrstuv\n");
    auto model = modelOf(document);
    model->hideRegions({HiddenRegion{12, 15, 0}}); // "\nmn": the lines join on screen
    wrapAll(*model, DisplayLineModel::CharWrap, 45);
    remove(document, *model, 4, 8);
    int64_t first = 0;
    int64_t count = 0;
    model->wrapLines(first, count);
    EXPECT_EQ(rowStarts(*model), naiveRows(document, *model, 4));
    // The rows end lines where those of the same text wrapped afresh do.
    Document fresh;
    fresh.insertString(0, "abcd\nmnopqrstuv\n");
    auto freshModel = modelOf(fresh);
    freshModel->hideRegions({HiddenRegion{4, 7, 0}});
    wrapAll(*freshModel, DisplayLineModel::CharWrap, 45);
    ASSERT_EQ(rowStarts(*freshModel), rowStarts(*model));
    for (int64_t row = 0; row < model->displayLineCount(); ++row)
        EXPECT_EQ(model->endsDocumentLine(row), freshModel->endsDocumentLine(row)) << row;
}

// A key typed far behind the wrap front re-wraps its own rows: the front
// stays where it was, so wrapping a huge file finishes while someone types.
TEST(DisplayLineModel, EditsBehindTheWrapFrontLeaveItInPlace)
{
    Document document;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "abcdef\n";
    document.insertString(0, text);
    auto model = modelOf(document);
    model->setWrapMode(DisplayLineModel::CharWrap);
    model->setWrapWidth(45);
    model->applyWrapSettings();
    int64_t first = 0;
    int64_t count = 2000; // 1000 lines of two rows
    model->wrapLines(first, count);
    ASSERT_EQ(model->wrappedThrough(), 1999);
    const int64_t frontEnd = model->positionFromDisplayLine(2000);

    insert(document, *model, 7 * 10 + 2, "xyz"); // line 10 grows a row
    remove(document, *model, 7 * 20 + 3, 2);     // line 20 loses its continuation
    insert(document, *model, 7 * 30 + 1, "\n");  // line 30 splits
    model->invalidateWrap(200, 210);             // a restyled range
    EXPECT_EQ(model->positionFromDisplayLine(model->wrappedThrough() + 1), frontEnd + 3 - 2 + 1);
    EXPECT_FALSE(model->isWrapComplete());

    model->wrapLines();
    EXPECT_GT(model->wrappedThrough(), 2000) << "the slice went on from the front";
    for (int slices = 0; slices < 1000 && !model->isWrapComplete(); ++slices)
        model->wrapLines();
    ASSERT_TRUE(model->isWrapComplete());
    EXPECT_EQ(rowStarts(*model), naiveRows(document, *model, 4));
}

// A terminal's history is millions of lines shorter than its rows: wrapping
// them must cost nothing per line (a hundred million of them were 130 MB),
// while a line that does wrap still costs its rows.
TEST(DisplayLineModel, LinesThatFitARowCostNoMemory)
{
    constexpr int64_t kLines = 2000000;
    std::string text;
    text.reserve(static_cast<size_t>(kLines) * 9 + 64);
    for (int64_t i = 0; i < kLines; ++i)
        text += "1234567\n";
    Document document;
    document.insertString(0, text);
    std::string().swap(text);
    auto model = modelOf(document);
    const int64_t before = TestSupport::heapBytes();
    wrapAll(*model, DisplayLineModel::CharWrap, 95);
    EXPECT_LT(TestSupport::heapBytes() - before, 64 * 1024);
    EXPECT_EQ(model->displayLineCount(), kLines + 1);
    EXPECT_EQ(model->positionFromDisplayLine(kLines - 1), 8 * (kLines - 1));
    // A long line appended at the end wraps into its rows.
    insert(document, *model, document.length(), std::string(45, 'x'));
    wrapAll(*model, DisplayLineModel::CharWrap, 95);
    EXPECT_EQ(model->displayLineCount(), kLines + 5);
    EXPECT_EQ(model->positionFromDisplayLine(kLines + 4), 8 * kLines + 36);
}

// Past about a million rows the row flags are kept as runs: wrapping there
// must still flag each row on its own.
TEST(DisplayLineModel, WrappingPastAMillionRowsKeepsEachRowsFlags)
{
    // Lines that wrap into two rows: "abcd" then "ef" in cells of 10 at width 45.
    constexpr int64_t kLines = 540000;
    std::string text;
    text.reserve(static_cast<size_t>(kLines) * 7);
    for (int64_t i = 0; i < kLines; ++i)
        text += "abcdef\n";
    Document document;
    document.insertString(0, text);
    auto model = modelOf(document);
    wrapAll(*model, DisplayLineModel::CharWrap, 45);
    ASSERT_EQ(model->displayLineCount(), 2 * kLines + 1);
    for (int64_t line : {int64_t(0), int64_t(300000), int64_t(524288), kLines - 1}) {
        const int64_t row = model->displayLineFromDocLine(line);
        ASSERT_EQ(row, 2 * line) << line;
        EXPECT_EQ(model->positionFromDisplayLine(row), 7 * line) << line;
        EXPECT_EQ(model->positionFromDisplayLine(row + 1), 7 * line + 4) << line;
        EXPECT_FALSE(model->endsDocumentLine(row)) << line;
        EXPECT_TRUE(model->endsDocumentLine(row + 1)) << line;
    }
}

} // namespace test_DisplayLineModelTest
