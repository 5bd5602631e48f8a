// Scroll bars, the view-update guard and the anchor kept on the top text.
#include "text/layout/tests/ScrollTestHost.h"

#include "app/Tovik.h"
#include "text/layout/ViewUpdateGuard.h"

#include <gtest/gtest.h>

namespace test_ScrollStateTest {

TEST(ScrollState, VerticalMaximumFollowsTheEndMode)
{
    struct Case {
        int32_t endMode;
        int64_t line;
        int32_t lineKind;
        int64_t maximum;
    } cases[] = {
        {0, 0, 1, 90}, {1, 0, 1, 99}, {2, 95, 1, 95}, {2, 50, 1, 90}, {2, -1, 1, 90}, {2, 95, 0, 95},
    };
    for (const Case& c : cases) {
        ScrollTestHost host(100, 200, 100); // 10 lines on screen
        host.state.setEndMode(c.endMode);
        host.state.setLine(c.line, c.lineKind);
        host.state.updateVerticalScrollBar();
        EXPECT_EQ(host.state.verticalMaximum(), c.maximum) << c.endMode << " " << c.line;
        EXPECT_EQ(host.state.verticalPageStep(), 10);
    }
}

TEST(ScrollState, CompositionRowsBelowTheLastLineRaiseTheMaximum)
{
    ScrollTestHost host(100, 200, 100);
    host.caretLine = 99;
    // The caret's line takes three rows instead of one, and the two extra rows lift the maximum
    // from 90 to 92.
    host.rows = 3;
    host.state.updateVerticalScrollBar();
    EXPECT_EQ(host.state.verticalMaximum(), 92);
}

TEST(ScrollState, HorizontalRangeAndScrollingPastIt)
{
    ScrollTestHost host(10, 200, 100);
    EXPECT_TRUE(host.state.setContentWidth(500));
    // Content plus a slop of 4 characters less the text width.
    EXPECT_EQ(host.state.horizontalMaximum(), 500 + 32 - 200);
    EXPECT_EQ(host.state.horizontalPageStep(), 200);
    EXPECT_EQ(host.state.horizontalBar().singleStep(), 8);

    // The target lies beyond the maximum of 332, so the content grows to 1000 + 200 = 1200 to make
    // it reachable, instead of the value being cut back.
    host.state.scrollHorizontallyTo(1000);
    EXPECT_EQ(host.state.horizontalValue(), 1000);
    EXPECT_EQ(host.state.contentWidth(), 1200);
    EXPECT_EQ(host.reasons, int32_t(Tovik::HorizontalScrollChanged));
    // There is no such growth to the left: a negative target becomes 0.
    host.state.scrollHorizontallyTo(-5);
    EXPECT_EQ(host.state.horizontalValue(), 0);
}

TEST(ScrollState, HoverEndsOnlyWhenABarChanged)
{
    ScrollTestHost host(100, 200, 100);
    EXPECT_TRUE(host.state.updateScrollBars());
    EXPECT_EQ(host.hoverEnds, 1);
    // Nothing changed since the first call, so the update reports false and leaves the hover
    // alone.
    EXPECT_FALSE(host.state.updateScrollBars());
    EXPECT_EQ(host.hoverEnds, 1);
}

TEST(ScrollState, AMissingBarReadsZeroAndIgnoresMoves)
{
    ScrollTestHost host(100, 200, 100);
    host.state.verticalBar().setPresent(false);
    host.state.updateScrollBars();
    // Without the bar this move is dropped and raises no change reason, while the page step still
    // follows the view height.
    host.state.setTopLine(50);
    EXPECT_EQ(host.state.topLine(), 0);
    EXPECT_EQ(host.state.verticalMaximum(), 0);
    EXPECT_EQ(host.state.verticalPageStep(), 10);
    // Top line and maximum both read 0, which counts as being at the end.
    EXPECT_TRUE(host.state.isAtEnd());
    EXPECT_EQ(host.reasons, 0);
}

TEST(ScrollState, FollowEditKeepsTheAnchorOnItsText)
{
    // Changes at or after the anchor leave it alone. For changes before it, the deleted length is
    // taken off, but not past the start of the change, and the insertion is then added: replacing
    // 10 bytes at 95 by 3 gives 95 + 3 = 98.
    struct Case {
        int64_t position, inserted, deleted, expected;
    } cases[] = {
        {100, 5, 0, 100}, // insertion at the anchor
        {99, 5, 0, 105},  // insertion before it
        {95, 0, 10, 95},  // deletion around it
        {90, 0, 5, 95},   // deletion before it
        {95, 3, 10, 98},  // replacement around it: its start, then past the insertion
        {101, 5, 5, 100}, // change after it
    };
    for (const Case& c : cases) {
        // No host is attached, since following an edit is arithmetic on the remembered position.
        ScrollState state;
        state.setRememberedPosition(100);
        state.followEdit(c.position, c.inserted, c.deleted);
        EXPECT_EQ(state.topAnchor(), c.expected) << c.position;
    }
}

TEST(ViewUpdateGuard, FollowEndStaysAtTheEndOrKeepsTheTopText)
{
    ScrollTestHost host(100, 200, 100);
    host.state.updateScrollBars();
    // 90 is the maximum for 100 lines, so the view counts as being at the end when the guard
    // opens.
    host.state.setTopLine(90);
    {
        ViewUpdateGuard guard(&host.state, ScrollState::FollowEnd);
        // The view moves when the guard's scope closes, so the check stands after the brace: 150
        // lines less 10 on screen give 140.
        host.insert(host.document.length(), std::string(50, '\n'));
    }
    EXPECT_EQ(host.state.topLine(), 140);

    // Away from the end the same flag keeps the top text instead: seven new lines above move row
    // 40 to row 47.
    host.state.setTopLine(40);
    const int64_t topText = host.lineStart(40);
    {
        ViewUpdateGuard guard(&host.state, ScrollState::FollowEnd);
        host.insert(0, std::string(7, '\n'));
    }
    EXPECT_EQ(host.state.topLine(), 47);
    EXPECT_EQ(host.lineStart(47), topText + 7);
}

TEST(ViewUpdateGuard, WithoutARememberedPositionTheViewStaysWhereItIs)
{
    for (int32_t inner : {int32_t(ScrollState::KeepTop), int32_t(ScrollState::FollowEnd)}) {
        ScrollTestHost host(100, 200, 100);
        host.state.updateScrollBars();
        host.state.setTopLine(40);
        {
            // The outermost guard asked for no anchoring, so it remembered nothing.
            ViewUpdateGuard outer(&host.state, 0);
            ViewUpdateGuard nested(&host.state, inner);
            host.insert(0, std::string(7, '\n'));
        }
        // -1 stands for no remembered position; the row number stays at 40 even though its text
        // has moved down seven lines.
        EXPECT_EQ(host.state.topAnchor(), -1);
        EXPECT_EQ(host.state.topLine(), 40) << inner;
    }
}

TEST(ViewUpdateGuard, NestedFlagsReplaceTheOuterOnes)
{
    ScrollTestHost host(100, 200, 100);
    host.state.updateScrollBars();
    host.state.setTopLine(90);
    {
        ViewUpdateGuard outer(&host.state, ScrollState::FollowEnd);
        // Had the outer flag survived, the view would follow the end to 120 - 10 = 110.
        host.insert(host.document.length(), std::string(20, '\n'));
        ViewUpdateGuard inner(&host.state, ScrollState::ShowPosition);
        host.state.requestPosition(LayoutPosition{host.lineStart(50), 0, false});
        EXPECT_EQ(host.state.requestFlags(), int32_t(ScrollState::ShowPosition));
    }
    // Line 50 was above the view: it comes to the top row, and no end anchoring follows.
    EXPECT_EQ(host.state.topLine(), 50);
}

TEST(ViewUpdateGuard, ARequestIsCarriedOutOnceAndCancelDropsIt)
{
    ScrollTestHost host(100, 200, 100);
    {
        ViewUpdateGuard guard(&host.state, ScrollState::ScrollToEnd);
    }
    EXPECT_EQ(host.state.topLine(), 90);
    host.state.setTopLine(10);
    {
        // A later guard without flags must not repeat the old request.
        ViewUpdateGuard guard(&host.state, 0);
    }
    EXPECT_EQ(host.state.topLine(), 10);
    {
        ViewUpdateGuard guard(&host.state, ScrollState::ScrollToEnd);
        // This is the only open guard, so cancelling discards the request and the top line stays
        // at 10.
        guard.cancel();
    }
    EXPECT_EQ(host.state.topLine(), 10);
    {
        ViewUpdateGuard outer(&host.state, ScrollState::ScrollToEnd);
        // A nested guard without flags leaves the outer request standing, unlike one that brings
        // flags of its own.
        ViewUpdateGuard inner(&host.state, 0);
        inner.cancel(); // not the only open guard: the request stays
    }
    EXPECT_EQ(host.state.topLine(), 90);
}

} // namespace test_ScrollStateTest
