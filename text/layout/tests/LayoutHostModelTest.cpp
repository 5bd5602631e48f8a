// The display-line model with a layout host: x conversions through its row
// geometry and wrapping with the widths the line layout measures.
#include "LineLayoutTestHost.h"

#include "text/layout/DisplayLineModel.h"
#include "text/layout/LineLayout.h"
#include "text/layout/LineLayoutWrapMeasurer.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/StandardLayoutFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_LayoutHostModelTest {

namespace {

struct Fixture {
    explicit Fixture(const std::string& text)
        : host(text)
    {
        model = StandardLayoutFactory().createDisplayLineModel(host.document(), &host);
    }

    double fresh(int64_t from, int64_t to) { return LineLayout(host, false).measureRange(from, to, 0.0); }

    // Edits the document and tells the model, as the editor does.
    void replace(int64_t position, int64_t removed, const std::string& text)
    {
        host.document()->replaceRange(position, int64_t(text.size()), text.data(), removed);
        model->modified(position, int64_t(text.size()), removed);
    }

    void wrapAt(double width)
    {
        model->setWrapMode(DisplayLineModel::CharWrap);
        model->setWrapWidth(static_cast<int32_t>(width));
        model->applyWrapSettings();
        int64_t first = 0;
        int64_t count = 0;
        model->wrapLines(first, count);
        ASSERT_TRUE(model->isWrapComplete());
    }

    LineLayoutTestHost host;
    std::unique_ptr<DisplayLineModel> model;
};

} // namespace

TEST(LayoutHostModel, ConversionsUseTheHostsWidthsAndFollowEdits)
{
    // A tab, a control character, a combining cluster and a character beyond
    // the BMP: none of them is one plain cell.
    Fixture f("a\tb\x01" "c e\xCC\x81 \xF0\x9F\x98\x80 z\nnext");
    ASSERT_NE(f.model->rowGeometry(), nullptr);
    const int64_t end = f.model->displayLineEnd(0);
    for (int64_t p = 0; p <= end; p = f.host.document()->movePositionOutsideChar(p + 1, 1, true)) {
        const double x = f.model->xFromPosition(LayoutPosition{p, 0, false});
        EXPECT_NEAR(x, f.fresh(0, p), 1e-6) << p;
        EXPECT_EQ(f.model->positionFromX(0, x, RowGeometry::Nearest, false).position, p) << p;
        if (p == end)
            break;
    }

    // The remembered x is dropped by an edit before it.
    const double before = f.model->xFromPosition(LayoutPosition{end, 0, false});
    f.replace(0, 0, "wide ");
    const double after = f.model->xFromPosition(LayoutPosition{end + 5, 0, false});
    EXPECT_NEAR(after, f.fresh(0, end + 5), 1e-6);
    EXPECT_GT(after, before);
}

TEST(LayoutHostModel, VirtualSpaceIsKeptOnlyWhenAsked)
{
    Fixture f("abc\n");
    const double end = f.model->xFromPosition(LayoutPosition{3, 0, false});
    const double x = end + 2.4 * f.host.space;
    EXPECT_EQ(f.model->positionFromX(0, x, RowGeometry::Nearest, true).virtualSpace, 2);
    const LayoutPosition plain = f.model->positionFromX(0, x, RowGeometry::Nearest, false);
    EXPECT_EQ(plain.position, 3);
    EXPECT_EQ(plain.virtualSpace, 0);
    EXPECT_NEAR(f.model->xFromPosition(LayoutPosition{3, 3, false}), end + 3 * f.host.space, 1e-6);
}

TEST(LayoutHostModel, FarRightOfALongLineComesFromChunkWidths)
{
    std::string line;
    for (int i = 0; i < 6000; ++i)
        line += (i % 5 == 0) ? "\tx\xC3\xA9 " : "word ";
    Fixture f(line + "\nend");
    const int64_t end = f.model->displayLineEnd(0);
    ASSERT_GT(end, 2 * RowGeometry::ChunkBytes);
    const double x = f.model->xFromPosition(LayoutPosition{end, 0, false});
    EXPECT_NEAR(x, f.fresh(0, end), 1e-6);
    RowGeometry* geometry = f.model->rowGeometry();
    EXPECT_GT(geometry->storedChunkWidth(0), 0.0);
    EXPECT_EQ(geometry->knownChunkEnd(0), end);

    // An edit near the start resets only the chunks it touches; the answer stays
    // exact but for the 1e-6 nudges that keep chunks of equal width apart.
    f.replace(10, 0, "\t");
    EXPECT_EQ(geometry->storedChunkWidth(10), 0.0);
    EXPECT_GT(geometry->storedChunkWidth(end - 1), 0.0);
    EXPECT_NEAR(f.model->xFromPosition(LayoutPosition{end + 1, 0, false}), f.fresh(0, end + 1), 1e-4);

    // A rebuilt view style voids every measured width.
    f.model->resetLayoutCache();
    EXPECT_FALSE(geometry->hasChunkWidths());
}

TEST(LayoutHostModel, WrappedRowsFitTheMeasuredWidth)
{
    // Tabs and control characters are wider than a cell: a monospace wrap
    // would overfill the rows.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += (i % 3 == 0) ? "\t\x02xy" : "ab\xF0\x9F\x98\x80 ";
    Fixture f(text + "\nshort\n");
    const double width = 20 * f.host.space;
    f.wrapAt(width);
    ASSERT_GT(f.model->displayLineCount(), 4);
    for (int64_t row = 0; row < f.model->displayLineCount(); ++row) {
        const int64_t start = f.model->positionFromDisplayLine(row);
        const int64_t end = f.model->displayLineEnd(row);
        const double used = f.fresh(start, end);
        EXPECT_LT(used, width) << row;
        if (!f.model->endsDocumentLine(row)) {
            // The row could not take its next character as well.
            LineLayout layout(f.host, false);
            EXPECT_GE(layout.advance(end, f.host.document()->length(), used), width) << row;
        }
        // Positions on wrapped rows round-trip through x.
        const double x = f.model->xFromPosition(LayoutPosition{start, 0, false});
        EXPECT_EQ(x, 0.0) << row;
    }
}

TEST(LayoutHostModel, WithoutAHostRowsAreMonospaceCells)
{
    Fixture f("a\tb\n");
    f.model->setLayoutHost(nullptr);
    EXPECT_EQ(f.model->rowGeometry(), nullptr);
    EXPECT_EQ(f.model->xFromPosition(LayoutPosition{3, 0, false}), 5 * 8.0);
    EXPECT_EQ(f.model->positionFromX(0, 5 * 8.0, RowGeometry::Nearest, false).position, 3);
}

} // namespace test_LayoutHostModelTest
