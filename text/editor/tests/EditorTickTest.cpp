// The editor's 100 ms tick without a widget: the hover that starts after the
// pointer rests and ends on a key press, the blink of the command-mode caret,
// the phase of blinking text, and the scroll width measured when painting
// could not; and the width of a timestamp margin.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/SciEvents.h"
#include "text/layout/ScrollState.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/tests/ViewStyleTestScheme.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QVariantMap>

#include <cmath>
#include <string>

namespace test_EditorTickTest {

namespace {

// Advances the editor by calling tick directly and checks what changes after an exact number of
// calls: hover notices, caret and text blink phases, and the measured scroll width. No test waits
// for real time, as the editor counts in ticks of 100 ms, so five calls make half a second. This
// mask, bits 18 and 19, lets the hover notices through; without it they would not reach the events
// list. The last test needs no ticks and checks a margin's width against font metrics.
constexpr uint64_t kHoverBits = (uint64_t(1) << 18) | (uint64_t(1) << 19);

void ticks(Editor& editor, int count)
{
    for (int i = 0; i < count; ++i)
        editor.tick();
}

// The cast holds for hover events only, so callers check the event types first.
QPoint hoverPoint(const QSharedPointer<QEvent>& event)
{
    return static_cast<SciHoverEvent*>(event.data())->point;
}

} // namespace

TEST(EditorTick, ARestingPointerHoversOnceAndAKeyPressEndsIt)
{
    TestEditor editor;
    editor.setText("alpha beta\n");
    editor.addNotificationBits(kHoverBits);
    // Sets the rest time to 500 ms, which is five ticks: nothing after four, the hover on the
    // fifth.
    editor.sendMessage(2264, 500, QVariant());
    editor.mouseMove(Editor::Point{30.0, 5.0}, 0);

    ticks(editor, 4);
    EXPECT_TRUE(editor.events.empty());
    editor.tick();
    ASSERT_EQ(editor.eventTypes(), std::vector<int>{SciEventType::HoverEnter});
    EXPECT_EQ(hoverPoint(editor.events.back()), QPoint(30, 5));
    ticks(editor, 20);
    EXPECT_EQ(editor.events.size(), 1u) << "one rest, one hover";

    editor.endHover();
    ASSERT_EQ(editor.eventTypes(), (std::vector<int>{SciEventType::HoverEnter, SciEventType::HoverLeave}));
    // The leave notice repeats the point at which the hover began.
    EXPECT_EQ(hoverPoint(editor.events.back()), QPoint(30, 5));
    EXPECT_FALSE(editor.isHovering());
    ticks(editor, 20);
    // With no hover running, ending it posts nothing, so the count stays at two.
    editor.endHover();
    EXPECT_EQ(editor.events.size(), 2u) << "no new hover before the pointer moves, nothing to end";

    // A move to another point starts the rest time afresh, and five more ticks bring a new hover.
    editor.mouseMove(Editor::Point{40.0, 5.0}, 0);
    ticks(editor, 5);
    EXPECT_EQ(editor.eventTypes().back(), SciEventType::HoverEnter);
}

// The mask admits hover notices and the pointer rests for 200 ticks, or 20 seconds, so the empty
// list can only come from the rest time that was never set.
TEST(EditorTick, WithoutADwellTimeNoHoverStarts)
{
    TestEditor editor;
    editor.addNotificationBits(kHoverBits);
    editor.mouseMove(Editor::Point{30.0, 5.0}, 0);
    ticks(editor, 200);
    editor.endHover();
    EXPECT_TRUE(editor.events.empty());
}

TEST(EditorTick, ANewCaretPeriodReachesTheCommandModeCaret)
{
    TestEditor editor;
    editor.applyContentKind(Editor::TerminalContent);
    editor.applyKeyMode(Tovik::LocalMode);
    ASSERT_TRUE(editor.hasCommandCaretWord());
    // Ticks until the caret is dark, so that "shown at once" below is a real change. The limit of
    // ten makes a caret that never blinks fail the next check instead of looping forever.
    for (int i = 0; i < 10 && (editor.commandCaretWord() & Editor::CaretPhaseOn); ++i)
        editor.tick();
    ASSERT_FALSE(editor.commandCaretWord() & Editor::CaretPhaseOn) << "the local caret blinks";

    editor.setCaretPeriod(1.0);
    // The period in milliseconds sits above the three lowest bits of the word, so 1.0 second reads
    // as 1000 after the shift.
    EXPECT_EQ(editor.commandCaretWord() >> 3, 1000);
    EXPECT_TRUE(editor.commandCaretWord() & Editor::CaretPhaseOn) << "shown at once";
    // The new period starts counting when it is set: at 1000 ms the caret stays lit for nine ticks
    // and goes dark on the tenth.
    ticks(editor, 9);
    EXPECT_TRUE(editor.commandCaretWord() & Editor::CaretPhaseOn);
    ticks(editor, 1);
    EXPECT_FALSE(editor.commandCaretWord() & Editor::CaretPhaseOn) << "it blinks with the new period";
}

TEST(EditorTick, BlinkingTextChangesPhaseEveryHalfSecond)
{
    TestEditor editor;
    // Compared with the phase found at the start, so the test does not depend on which phase comes
    // first.
    const bool initial = editor.textBlinkPhase();
    ticks(editor, 4);
    EXPECT_EQ(editor.textBlinkPhase(), initial);
    editor.tick();
    EXPECT_NE(editor.textBlinkPhase(), initial);
    ticks(editor, 5);
    EXPECT_EQ(editor.textBlinkPhase(), initial);
}

TEST(EditorTick, AStaleScrollWidthIsMeasuredFromTheLinesOnScreen)
{
    const double column = FixedDisplayLines::kColumnWidth;
    // More than the million columns that one tick measures: the third case gets a width of 1000000
    // columns, not 1200000, and stays stale.
    const int64_t huge = 1200000;
    struct Case {
        const char* name;
        std::string text;
        bool stale;
        int64_t width;
        bool staleAfter;
    };
    const Case cases[] = {
        {"not stale: nothing measured", "abc\nabcdefghij\n", false, 0, false},
        {"stale: the widest line", "abc\nabcdefghij\n", true, int64_t(10 * column), false},
        {"a line too long for one tick", "ab\n" + std::string(size_t(huge), 'x') + "\n", true,
         int64_t(1000000 * column), true},
    };
    for (const Case& c : cases) {
        // A new editor for each case, so no width or stale state carries over from the one before.
        TestEditor editor;
        editor.setText(c.text.c_str());
        ScrollState& state = editor.scrollState();
        ASSERT_TRUE(state.tracksContentWidth());
        if (c.stale)
            state.notePaintedLineEnd(false, 0.0);
        // One tick measures only if the width is stale: "abcdefghij" gives ten columns and clears
        // the state, while the case that is not stale keeps its width of 0.
        editor.tick();
        EXPECT_EQ(state.scrollableWidth(), c.width) << c.name;
        EXPECT_EQ(state.growWidthStopped(), c.staleAfter) << c.name;
    }
}

TEST(EditorTick, TimestampMarginIsAsWideAsTodaysStampInItsStyle)
{
    // The stamp's style is pinned to a monospace font, so ten characters are
    // ten advances of a digit whatever fonts the machine has.
    ViewStyleTestScheme scheme;
    scheme.add("margin.timestamp", 14);
    TestEditor editor;
    editor.viewStyle().setColorScheme(&scheme);
    editor.setMargin(QVariantMap{{"name", "time"}, {"type", "timestamp"}, {"width", 1}, {"visible", true}});
    // Width 0 marks a hidden margin, which must not be widened to the stamp; the other margin's 1
    // is replaced by the measured width.
    editor.setMargin(QVariantMap{{"name", "hidden"}, {"type", "timestamp"}, {"width", 0}, {"visible", true}});
    // The format gives ten characters on any day, such as four digits, a hyphen, two digits, a
    // hyphen and two digits.
    editor.sendMessage(30166, QByteArray("yyyy-MM-dd"), QVariant());

    QFont pinned(QString::fromLatin1(ViewStyleTestScheme::family));
    pinned.setPointSize(14);
    // Qt silently substitutes another font for a missing one; stopping here tells that apart from
    // a wrong margin width.
    ASSERT_EQ(QFontInfo(pinned).family(), QString::fromLatin1(ViewStyleTestScheme::family))
        << "fonts-dejavu-core is not installed (scripts/setup)";
    // In a monospace font the hyphen is as wide as a digit, so ten digit advances measure the
    // whole stamp, rounded up to full pixels.
    const int expected = static_cast<int>(std::ceil(10 * QFontMetricsF(pinned).horizontalAdvance(QLatin1Char('0'))));
    EXPECT_EQ(editor.viewStyle().margins[0].width(), expected);
    EXPECT_EQ(editor.viewStyle().margins[1].width(), 0) << "a hidden margin stays hidden";
    editor.viewStyle().setColorScheme(nullptr);
}

} // namespace test_EditorTickTest
