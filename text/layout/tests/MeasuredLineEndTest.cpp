// How far a display line's widths are known: painting widens the content only
// by lines measured to their end.
#include "LineLayoutTestHost.h"

#include "text/layout/DisplayLineModel.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/StandardLayoutFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_MeasuredLineEndTest {

TEST(MeasuredLineEnd, ALongLineIsMeasuredOnlyAsFarAsItsWidthsAreKnown)
{
    // Longer than three chunks, so a part of the line can be known while the rest is not; the odd
    // 17 keeps the end off a chunk boundary.
    const int64_t longLength = 3 * RowGeometry::ChunkBytes + 17;
    LineLayoutTestHost host("short line\n" + std::string(size_t(longLength), 'x') + "\nend");
    std::unique_ptr<DisplayLineModel> model = StandardLayoutFactory().createDisplayLineModel(host.document(), &host);
    // No wrapping is set, so each document line is one display line and row 1 is the long one.
    const int64_t longStart = model->positionFromDisplayLine(1);
    const int64_t longEnd = model->displayLineEnd(1);

    EXPECT_EQ(model->measuredLineEnd(0), model->displayLineEnd(0)) << "a short line is measured whole";
    EXPECT_EQ(model->measuredLineEnd(2), model->displayLineEnd(2));
    // This has to come before any x is asked for in the long line, since such a request stores
    // widths and moves the measured end.
    EXPECT_EQ(model->measuredLineEnd(1), longStart) << "nothing of the long line is known yet";

    // Asking for an x part way stores the widths of the chunks before it.
    model->xFromPosition(LayoutPosition{longStart + RowGeometry::ChunkBytes + 5, 0, false});
    // Only bounds are checked, so the test does not fix where within the line the known widths
    // stop.
    const int64_t partly = model->measuredLineEnd(1);
    EXPECT_GT(partly, longStart);
    EXPECT_LT(partly, longEnd);

    // An x at the very end needs the widths of all chunks, which makes the line fully measured.
    model->xFromPosition(LayoutPosition{longEnd, 0, false});
    EXPECT_EQ(model->measuredLineEnd(1), longEnd);
}

TEST(MeasuredLineEnd, WrappedLinesAreAlwaysMeasuredToTheirEnd)
{
    LineLayoutTestHost host(std::string(size_t(2 * RowGeometry::ChunkBytes), 'y'));
    std::unique_ptr<DisplayLineModel> model = StandardLayoutFactory().createDisplayLineModel(host.document(), &host);
    model->setWrapMode(DisplayLineModel::CharWrap);
    model->setWrapWidth(400);
    // Mode and width are set first, then applied, and wrapLines does the wrapping; the rows are
    // read only after that.
    model->applyWrapSettings();
    int64_t first = 0;
    int64_t count = 0;
    model->wrapLines(first, count);
    // Without a second row the loop would prove nothing about wrapped lines.
    ASSERT_GT(model->displayLineCount(), 1);
    for (int64_t row = 0; row < model->displayLineCount(); ++row)
        EXPECT_EQ(model->measuredLineEnd(row), model->displayLineEnd(row)) << row;
}

} // namespace test_MeasuredLineEndTest
