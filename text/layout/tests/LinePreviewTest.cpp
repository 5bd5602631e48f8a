#include "text/layout/LinePreview.h"

#include <gtest/gtest.h>

namespace test_LinePreviewTest {

TEST(LinePreviewTest, SpanHoldsSixteenLinesCentredOnTheFraction)
{
    const struct {
        double fraction;
        int64_t lines;
        int64_t first;
        int64_t end;
    } cases[] = {
        {0.0, 1000, 0, 16},
        {0.5, 1000, 492, 508},
        // Near the end the span stops at the last line and holds fewer.
        {1.0, 1000, 992, 1000},
        {0.999, 1000, 991, 1000},
        // Fewer lines than a preview: all of them.
        {0.5, 5, 0, 5},
        {0.3, 0, 0, 0},
        // Outside 0..1 is taken as the nearest end.
        {-2.0, 100, 0, 16},
        {7.0, 100, 92, 100},
    };
    for (const auto& c : cases) {
        const LinePreview::Span span = LinePreview::span(c.fraction, c.lines);
        EXPECT_EQ(span.first, c.first) << c.fraction << " of " << c.lines;
        EXPECT_EQ(span.end, c.end) << c.fraction << " of " << c.lines;
    }
}

} // namespace test_LinePreviewTest
