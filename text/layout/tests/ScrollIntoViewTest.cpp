// The actions that bring a line or a range into view at the outermost exit.
#include "text/layout/tests/ScrollTestHost.h"

#include "text/layout/ViewUpdateGuard.h"

#include <gtest/gtest.h>

namespace test_ScrollIntoViewTest {

namespace {
LayoutPosition at(int64_t position)
{
    return LayoutPosition{position, 0, false};
}
} // namespace

TEST(ScrollIntoView, PlaceLineAtALocation)
{
    struct Case {
        int64_t lineCount;
        double height;
        int32_t location;
        int64_t line;
        int64_t top;
    } cases[] = {
        {1000, 200, 2, 500, 490}, // centre of 20 lines
        {1000, 200, 2, 990, 980}, // on the last screenful: count - lines
        {1000, 100, 3, 500, 493}, // three quarters of 10 lines
        {1000, 100, 1, 500, 498},
        {1000, 100, 4, 500, 491}, // bottom: the last of 10 rows, not just below them
        {1000, 100, 0, 500, 500},
        {5, 100, 0, 2, 0},
    };
    for (const Case& c : cases) {
        ScrollTestHost host(c.lineCount, 200, c.height);
        {
            ViewUpdateGuard guard(&host.state, ScrollState::PlaceLine);
            host.state.requestLineAt(c.line, 0, static_cast<uint8_t>(c.location));
        }
        EXPECT_EQ(host.state.topLine(), c.top) << c.location << " " << c.line;
    }
}

TEST(ScrollIntoView, ShowTargetLine)
{
    struct Case {
        int64_t top;
        int64_t line;
        bool reveal;
        bool expands;
        int64_t expectedTop;
    } cases[] = {
        {100, 110, false, false, 100}, // already shown
        {100, 5, false, false, 0},
        {0, 300, false, false, 290},
        {100, 110, true, false, 100},
        {100, 110, true, true, 100},  // expanded: shown centred even though it was on screen
        {0, 15, true, true, 0},
    };
    for (const Case& c : cases) {
        ScrollTestHost host(1000, 200, 200); // 20 lines on screen
        host.state.updateScrollBars();
        host.state.setTopLine(c.top);
        host.revealAnswer = c.expands;
        {
            ViewUpdateGuard guard(&host.state, c.reveal ? ScrollState::RevealTargetLine : ScrollState::ShowTargetLine);
            host.state.requestLine(c.line);
        }
        EXPECT_EQ(host.state.topLine(), c.expectedTop) << c.line;
        EXPECT_EQ(host.revealed.size(), c.reveal ? 1u : 0u);
        if (c.reveal)
            EXPECT_EQ(host.revealed.front(), host.lineStart(c.line));
    }
}

TEST(ScrollIntoView, CaretBelowTheViewComesToTheLastRowOrTheMiddle)
{
    for (int32_t extra : {0, int32_t(ScrollState::CentreOnScroll)}) {
        ScrollTestHost host(1000, 200, 300); // 30 lines on screen
        host.state.updateScrollBars();
        host.state.setTopLine(100);
        {
            ViewUpdateGuard guard(&host.state, ScrollState::ShowPosition | extra);
            host.state.requestPosition(at(host.lineStart(131)));
        }
        EXPECT_EQ(host.state.topLine(), extra ? 131 - 15 : 131 - 29);
        EXPECT_EQ(host.state.minimalScroll(), extra == 0);
    }
}

TEST(ScrollIntoView, HorizontalSlopAndBlockCaret)
{
    // A 400-pixel line, text area 80 pixels wide: 10 cells of 8 pixels.
    for (bool block : {false, true}) {
        ScrollTestHost host(3, 80, 100);
        host.blockCaret = block;
        host.state.setContentWidth(400);
        {
            // Column 7 is 3 characters from the right edge, inside the 4-character slop.
            ViewUpdateGuard guard(&host.state, ScrollState::ShowPosition);
            host.state.requestPosition(at(7));
        }
        EXPECT_EQ(host.state.horizontalValue(), 56 - 80 + 32 + (block ? 8 : 0)) << block;
    }
}

TEST(ScrollIntoView, NoHorizontalScrollWhenWrappedLinesFitOrNoSlopWhenNarrow)
{
    ScrollTestHost fitting(3, 80, 100);
    fitting.fits = true;
    fitting.state.setContentWidth(400);
    {
        ViewUpdateGuard guard(&fitting.state, ScrollState::ShowPosition);
        fitting.state.requestPosition(at(9));
    }
    EXPECT_EQ(fitting.state.horizontalValue(), 0);

    // 36 pixels wide: slop 32 plus a cell is not below it, so no slop is used.
    ScrollTestHost narrow(3, 36, 100);
    narrow.state.setContentWidth(400);
    {
        ViewUpdateGuard guard(&narrow.state, ScrollState::ShowPosition);
        narrow.state.requestPosition(at(8));
    }
    EXPECT_EQ(narrow.state.horizontalValue(), 64 - 36);
}

TEST(ScrollIntoView, RangesNearTheStartOrEndSnapToThem)
{
    struct Case {
        int64_t anchorLine, caretLine, top;
    } cases[] = {
        {0, 3, 0},        // the later line lies in the first quarter screen
        {996, 998, 980},  // the earlier line lies in the last quarter: the maximum
        {500, 504, 496},  // centred: (20 - 4) / 2 rows above the caret line
    };
    for (const Case& c : cases) {
        ScrollTestHost host(1000, 200, 200); // 20 lines on screen
        host.state.updateScrollBars();
        host.state.setTopLine(200);
        {
            ViewUpdateGuard guard(&host.state, ScrollState::ShowRange);
            host.state.requestRange(at(host.lineStart(c.anchorLine)), at(host.lineStart(c.caretLine) + 1));
        }
        EXPECT_EQ(host.state.topLine(), c.top) << c.anchorLine;
    }
}

} // namespace test_ScrollIntoViewTest
