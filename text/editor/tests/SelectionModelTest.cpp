/*
 * Checks how selection positions, ranges and whole selections move with text changes, and how a
 * selection is normalised, inverted, split into lines and walked by group. LinesHost stands in for
 * the laid-out text and translates between positions, lines and x. Most tests set up ranges with
 * setSingle and addRange, apply one operation and compare anchors and carets through expectSpans.
 * Shifts after an edit may be held back on a normalised selection, so two tests compare stored
 * values and direct shifts with what readers get.
 */
#include "text/editor/Selection.h"
#include "text/storage/RunStyles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_SelectionModelTest {

namespace {

// Lines of a text laid out one display line each, one x unit per byte;
// positions beyond a line's text are kept as virtual space.
class LinesHost : public Selection::Host {
public:
    explicit LinesHost(std::string text)
        : text_(std::move(text))
    {
        starts_.push_back(0);
        for (size_t i = 0; i < text_.size(); ++i) {
            if (text_[i] == '\n')
                starts_.push_back(static_cast<int64_t>(i) + 1);
        }
    }

    int64_t documentLength() const override { return static_cast<int64_t>(text_.size()); }
    int64_t lineFromPosition(int64_t position) const override
    {
        int64_t line = 0;
        while (line + 1 < lineCount() && starts_[static_cast<size_t>(line + 1)] <= position)
            ++line;
        return line;
    }
    int64_t positionFromLine(int64_t line) const override { return starts_[static_cast<size_t>(line)]; }
    int64_t lineEnd(int64_t line) const override
    {
        // The - 1 leaves out the line end character; the last line has none and runs to the end of
        // the text.
        return line + 1 < lineCount() ? starts_[static_cast<size_t>(line + 1)] - 1 : documentLength();
    }
    int64_t lineCount() const override { return static_cast<int64_t>(starts_.size()); }
    int64_t displayLineCount() const override { return lineCount(); }
    int64_t displayLineFromPosition(const SelectionPosition& p) const override
    {
        return lineFromPosition(p.position());
    }
    double xFromPosition(const SelectionPosition& p) const override
    {
        // The column in the line plus the virtual space. positionInDisplayLine is the reverse, so
        // a corner taken to x and back lands on the same place.
        return static_cast<double>(p.position() - positionFromLine(lineFromPosition(p.position()))
                                   + p.virtualSpace());
    }
    SelectionPosition positionInDisplayLine(int64_t line, double x) const override
    {
        const int64_t column = static_cast<int64_t>(x);
        const int64_t length = lineEnd(line) - positionFromLine(line);
        if (column <= length)
            return SelectionPosition(positionFromLine(line) + column);
        // What does not fit into the line becomes virtual space: x = 4 on a line of two bytes
        // gives the line's end with a virtual space of 2.
        return SelectionPosition(lineEnd(line), column - length);
    }
    bool isFixedWidth() const override { return fixedWidth; }
    int32_t wrapMode() const override { return 0; }

    bool fixedWidth = false;

private:
    std::string text_;
    std::vector<int64_t> starts_;
};

SelectionPosition at(int64_t position, int64_t space = 0)
{
    return SelectionPosition(position, space);
}

struct Span {
    int64_t anchor;
    int64_t caret;
};

std::vector<Span> spans(const Selection& selection)
{
    std::vector<Span> out;
    // Reads through copyRanges, so a shift still pending is included. Virtual space, type and
    // group are left out, and tests that need them check them separately.
    for (const SelectionRange& r : selection.copyRanges())
        out.push_back({ r.anchor().position(), r.caret().position() });
    return out;
}

void expectSpans(const Selection& selection, const std::vector<Span>& expected)
{
    const std::vector<Span> got = spans(selection);
    // Has to stop the helper on a mismatch, since the loop indexes both lists.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].anchor, expected[i].anchor) << "range " << i;
        EXPECT_EQ(got[i].caret, expected[i].caret) << "range " << i;
    }
}

// A line of 9 bytes and its line end, ten times.
std::string tenLines()
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "abcdefghi\n";
    return text;
}

} // namespace

TEST(SelectionPosition, MoveForChangeFollowsTheRule)
{
    struct Case {
        const char* name;
        int64_t position, space;
        int64_t changeAt, changeSpace, inserted, deleted;
        int64_t wantPosition, wantSpace;
    };
    // Positions compare by virtual space too: (10, 1) is before a change at (10, 2) and stays.
    // Behind a change the sum is position + inserted - deleted, as in 20 + 3 - 1 = 22. Inside the
    // deleted part that sum would be wrong: 12 within 10..15 goes to 10 + 4 = 14 and loses its
    // virtual space. The last row must give 0, not 3 - 10 = -7.
    const Case cases[] = {
        { "after change shifts", 20, 0, 10, 0, 3, 1, 22, 0 },
        { "before change stays", 5, 0, 10, 0, 3, 0, 5, 0 },
        { "same position less space stays", 10, 1, 10, 2, 3, 2, 10, 1 },
        { "insert at caret in virtual space moves behind", 10, 4, 10, 0, 3, 0, 13, 4 },
        { "inside deletion collapses", 12, 0, 10, 0, 0, 5, 10, 0 },
        { "inside replacement goes behind insert", 12, 2, 10, 0, 4, 5, 14, 0 },
        { "deletion before start clamps at zero", 3, 0, 0, 0, 0, 10, 0, 0 },
    };
    for (const Case& c : cases) {
        SelectionPosition p(c.position, c.space);
        p.setX(7.0);
        p.moveForChange(at(c.changeAt, c.changeSpace), c.inserted, c.deleted);
        EXPECT_EQ(p.position(), c.wantPosition) << c.name;
        EXPECT_EQ(p.virtualSpace(), c.wantSpace) << c.name;
    }
    SelectionPosition before(5);
    before.setX(7.0);
    before.moveForChange(at(10), 3, 0);
    // Only a position the change leaves alone may keep its cached x.
    EXPECT_EQ(before.x(), 7.0) << "an untouched position keeps its x";
    // The constructor itself limits virtual space to 0..kMaxVirtualSpace, so code that takes a
    // position need not check it again.
    EXPECT_EQ(SelectionPosition(0, -5).virtualSpace(), 0);
    EXPECT_EQ(SelectionPosition(0, int64_t(1) << 40).virtualSpace(), SelectionPosition::kMaxVirtualSpace);
}

TEST(SelectionRange, MoveAndGrowForChange)
{
    struct Case {
        const char* name;
        bool grow;
        int64_t anchor, caret;
        int64_t changeAt, inserted, deleted;
        int64_t wantAnchor, wantCaret;
    };
    // The two ways differ at the edges. Two bytes inserted at 5 push the range 5..9 to 7..11 when
    // moving, but give 5..11 when growing. The last row runs backward, so the end that moves is
    // the anchor: 9 + 3 = 12.
    const Case cases[] = {
        { "typing at caret moves it", false, 5, 5, 5, 2, 0, 7, 7 },
        { "insert at start moves whole range", false, 5, 9, 5, 2, 0, 7, 11 },
        { "grow takes insert at start in", true, 5, 9, 5, 2, 0, 5, 11 },
        { "grow takes insert at end in", true, 5, 9, 9, 2, 0, 5, 11 },
        { "grow ignores deletion after end", true, 5, 9, 9, 0, 2, 5, 9 },
        { "deleting over range collapses it", false, 5, 9, 3, 0, 10, 3, 3 },
        { "empty range at deletion start untouched", false, 5, 5, 5, 0, 3, 5, 5 },
        { "insert inside moves only end", false, 9, 5, 7, 3, 0, 12, 5 },
    };
    for (const Case& c : cases) {
        SelectionRange r(c.anchor, c.caret, SelectionRange::StreamSelection);
        if (c.grow)
            r.growForChange(at(c.changeAt), c.inserted, c.deleted);
        else
            r.moveForChange(at(c.changeAt), c.inserted, c.deleted);
        EXPECT_EQ(r.anchor().position(), c.wantAnchor) << c.name;
        EXPECT_EQ(r.caret().position(), c.wantCaret) << c.name;
    }
}

TEST(Selection, NewSelectionIsOneCaretAtZero)
{
    LinesHost host(tenLines());
    Selection s(&host);
    EXPECT_EQ(s.rangeCount(), 1);
    EXPECT_EQ(s.mainCaret(), at(0));
    EXPECT_EQ(s.rangeAt(0).groupId(), 1);
    EXPECT_EQ(s.nextGroupId(), 1);
    EXPECT_TRUE(s.multipleCaret());
    EXPECT_FALSE(s.virtualSpaceEnabled());
    EXPECT_TRUE(s.isSingle());
}

// Forward ranges that overlap are trimmed, not joined: 5..20 loses its first half to 0..10 and
// becomes 10..20. The caret at 3 disappears inside the first range, and the two equal ranges leave
// one.
TEST(Selection, NormaliseMergesOverlaps)
{
    LinesHost host(tenLines());
    Selection s(&host);
    s.setSingle(SelectionRange(0, 10, SelectionRange::StreamSelection));
    s.addRange(SelectionRange(5, 20, SelectionRange::StreamSelection));
    s.addRange(SelectionRange(3)); // a caret inside a range
    s.addRange(SelectionRange(30, 40, SelectionRange::StreamSelection));
    s.addRange(SelectionRange(30, 40, SelectionRange::StreamSelection)); // equal to the last
    s.normalise(true);
    expectSpans(s, { { 0, 10 }, { 10, 20 }, { 30, 40 } });
    EXPECT_TRUE(s.isOrdered());
    EXPECT_EQ(s.state(), Selection::Normalised | Selection::Ordered | Selection::OrderKnown);
    // The last range added was the main one, and it is one of the equal pair. Its index changes
    // when the list shrinks, so it has to be found by value.
    EXPECT_EQ(s.mainCaret(), at(40)) << "the main range is found again after sorting";
}

TEST(Selection, OppositeDirectionsTheOlderGroupGivesWay)
{
    LinesHost host(tenLines());
    Selection s(&host);
    s.setSingle(SelectionRange(0, 10, SelectionRange::StreamSelection)); // group 1, forward
    s.addRange(SelectionRange(20, 5, SelectionRange::StreamSelection)); // group 2, backward
    // Both ranges cover 5..10 and have their carets on the edges of that overlap. Unlike two
    // forward ranges, where the later one is trimmed at its anchor, here the group decides: the
    // older 0..10 is cut to 0..5 and the newer range stays whole.
    s.normalise(false);
    // B's group is not below A's, so A's caret gives way to B's caret.
    expectSpans(s, { { 0, 5 }, { 20, 5 } });
}

TEST(Selection, DeferredShiftIsInvisibleToReaders)
{
    LinesHost host(tenLines());
    Selection s(&host);
    s.setSingle(SelectionRange(10));
    for (int64_t p : { 20, 30, 40, 50, 60 })
        s.addRange(SelectionRange(p));
    // Holding a shift back works only on sorted ranges, where everything after some index moves by
    // the same amount.
    s.normalise(true);
    s.moveForChange(at(2), 5, 0, false);
    // The second change comes before the first one's place, and both lie before all carets. The
    // two add up to one pending shift of 5 - 1 = 4.
    s.moveForChange(at(1), 0, 1, false);
    // Storage lags behind ...
    EXPECT_EQ(s.rawRanges()[5].caret().position(), 60);
    EXPECT_NE(s.pendingFrom(), -1);
    // ... every read does not.
    EXPECT_EQ(s.caretPositionAt(5), 64);
    EXPECT_EQ(s.rangeAt(3).caret().position(), 44);
    // The carets now read 14, 24, 34 and so on. The insertion at 25 moves only those from 34 up,
    // so the pending part has to be settled for the first two before a new one starts at the
    // third.
    s.moveForChange(at(25), 1, 0, false); // between ranges, behind a pending part
    expectSpans(s, { { 14, 14 }, { 24, 24 }, { 35, 35 }, { 45, 45 }, { 55, 55 }, { 65, 65 } });
    // Once the selection no longer counts as normalised the order cannot be relied on, so the
    // pending shift is written into the ranges and reset to none.
    s.clearNormalised();
    EXPECT_EQ(s.pendingFrom(), -1);
    EXPECT_EQ(s.pendingShift(), 0);
}

TEST(Selection, DeferredShiftMatchesDirectShift)
{
    // The same edits on a deferred selection and on one of three ranges at a time.
    LinesHost host(tenLines());
    Selection deferred(&host);
    deferred.setSingle(SelectionRange(5, 8, SelectionRange::StreamSelection));
    for (int64_t p = 15; p < 90; p += 10)
        deferred.addRange(SelectionRange(p, p + 3, SelectionRange::StreamSelection));
    deferred.normalise(true);
    // Copied after normalising, so both lists have the same order and can be compared index by
    // index.
    const std::vector<SelectionRange> start = deferred.copyRanges();
    struct Edit {
        int64_t at, inserted, deleted;
    } edits[] = { { 50, 2, 0 }, { 16, 0, 3 }, { 0, 4, 0 }, { 60, 0, 20 }, { 30, 1, 1 }, { 86, 3, 0 } };
    std::vector<SelectionRange> direct = start;
    for (const Edit& e : edits) {
        deferred.moveForChange(at(e.at), e.inserted, e.deleted, false);
        for (SelectionRange& r : direct)
            r.moveForChange(at(e.at), e.inserted, e.deleted);
    }
    const std::vector<SelectionRange> got = deferred.copyRanges();
    // A range collapsed by a deletion stays in the list, since moveForChange was told false;
    // otherwise the counts would differ here.
    ASSERT_EQ(got.size(), direct.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].anchor(), direct[i].anchor()) << i;
        EXPECT_EQ(got[i].caret(), direct[i].caret()) << i;
    }
}

TEST(Selection, DropRangeOnlyRangeCollapses)
{
    LinesHost host(tenLines());
    Selection s(&host);
    s.setSingle(SelectionRange(2, 8, SelectionRange::StreamSelection));
    // A selection has at least one range, so dropping the only one leaves a caret at its caret
    // end, 8, rather than an empty list.
    s.dropRange(0);
    expectSpans(s, { { 8, 8 } });
    s.addRange(SelectionRange(20));
    s.addRange(SelectionRange(30));
    s.dropRange(0);
    expectSpans(s, { { 20, 20 }, { 30, 30 } });
    // The range added last was the main one at index 2. Removing index 0 moves it down to 1, so
    // the main index still names the caret at 30.
    EXPECT_EQ(s.mainIndex(), 1);
    s.dropRange(7); // ignored
    EXPECT_EQ(s.rangeCount(), 2);
}

TEST(Selection, InvertGivesTheGaps)
{
    LinesHost host(tenLines()); // 100 bytes
    Selection s(&host);
    s.setSingle(SelectionRange(0, 100, SelectionRange::StreamSelection));
    s.invert();
    // The whole text is selected, so there are no gaps. One caret at 0 remains, as the list may
    // not be empty.
    expectSpans(s, { { 0, 0 } });
    s.setSingle(SelectionRange(40));
    s.invert();
    // A caret counts as a range without width: it still parts the text, and the two gaps meet at
    // 40.
    expectSpans(s, { { 0, 40 }, { 40, 100 } });
    EXPECT_EQ(s.rangeAt(0).type(), SelectionRange::StreamSelection);
}

TEST(Selection, SplitIntoLines)
{
    LinesHost host(tenLines());
    Selection s(&host);
    // Middle of line 2 (position 25) to the middle of line 4 (position 44).
    s.setSingle(SelectionRange(25, 44, SelectionRange::StreamSelection));
    EXPECT_EQ(s.splitIntoLines(), 3);
    // Each piece stops before its line end character, so 29 and 39 are passed over. The first and
    // last pieces keep the original outer ends, 25 and 44.
    expectSpans(s, { { 25, 29 }, { 30, 39 }, { 40, 44 } });
    // The pieces are separate selections from here on, which stepping by group depends on.
    EXPECT_NE(s.rangeAt(0).groupId(), s.rangeAt(1).groupId());
}

TEST(Selection, ActivateGroups)
{
    LinesHost host(tenLines());
    Selection s(&host);
    s.addColumn(1, 3, 1, 2.0); // three carets joining the first caret's group
    ASSERT_EQ(s.rangeCount(), 4);
    s.setMainIndex(0);
    s.activateNextGroup();
    EXPECT_EQ(s.mainIndex(), 0) << "every range in one group leaves the main index";
    s.addRange(SelectionRange(90));
    s.setMainIndex(1);
    s.activateNextGroup();
    // The range at 90 starts a second group at index 4. Ranges 0 to 3 share one group, so the step
    // from index 1 passes over 2 and 3.
    EXPECT_EQ(s.mainIndex(), 4);
    s.activatePreviousGroup();
    // Going back lands on the last range of the earlier group, not on its first or on the one that
    // was main before.
    EXPECT_EQ(s.mainIndex(), 3);
}

TEST(Selection, ColumnRangeEmptiness)
{
    LinesHost host("ab\nabcdef\nab\n");
    Selection s(&host);
    SelectionRange column(SelectionPosition(1), SelectionPosition(11), SelectionRange::ColumnSelection);
    EXPECT_TRUE(s.rangeIsEmpty(column, true)) << "corners at the same x";
    // Columns 4..5 are beyond the text of lines 0 and 2 and inside line 1.
    SelectionRange beyond(SelectionPosition(2, 2), SelectionPosition(12, 3), SelectionRange::ColumnSelection);
    EXPECT_FALSE(s.rangeIsEmpty(beyond, false));
    // Here x runs from 8 to 9, past all three lines. Whether that is empty depends on the flag:
    // with true, width in virtual space counts as contents.
    SelectionRange allBeyond(SelectionPosition(2, 6), SelectionPosition(12, 7), SelectionRange::ColumnSelection);
    EXPECT_TRUE(s.rangeIsEmpty(allBeyond, false));
    EXPECT_FALSE(s.rangeIsEmpty(allBeyond, true));
}

TEST(Selection, FixedWidthRangeCoversWholeCells)
{
    LinesHost host(tenLines());
    host.fixedWidth = true;
    Selection s(&host);
    // The start goes down to byte 4 and the end goes up past byte 8, so bytes half covered at
    // either end are taken in whole: 4..9.
    s.setSingle(SelectionRange(SelectionPosition(4, 1), SelectionPosition(8, 1), SelectionRange::StreamSelection));
    expectSpans(s, { { 4, 9 } });
    s.setSingle(SelectionRange(SelectionPosition(4, 1)));
    EXPECT_EQ(s.mainCaret().virtualSpace(), 1) << "a caret keeps its digit";
}

TEST(Selection, TouchedLinesSkipsLineEndingAtLineStart)
{
    LinesHost host(tenLines());
    Selection s(&host);
    s.setSingle(SelectionRange(12, 30, SelectionRange::StreamSelection)); // lines 1..2, ends at start of 3
    s.addRange(SelectionRange(75));
    const auto lines = s.touchedLines(false, SelectionRange());
    const int expected[] = { 0, 1, 1, 0, 0, 0, 0, 1, 0, 0 };
    for (int line = 0; line < 10; ++line)
        EXPECT_EQ(lines->valueAt(line), expected[line]) << line;
}

} // namespace test_SelectionModelTest
