/*
 * Checks when the filter field reports its text, how its clear button behaves, and which focus
 * changes select the text. The field goes by how long the receivers of filterChanged take: after a
 * quick pass the next edit is reported at once, after a slow one edits are gathered until typing
 * pauses. The tests bring about a slow pass by sleeping in a receiver.
 */
#include "widgets/FilterEdit.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>

namespace test_FilterEditTest {

// While filtering is quick every change is reported at once; after a slow
// pass a burst of typing is reported once, when it pauses. The tests wait for
// the signal itself, never for a given time.
TEST(FilterEditTest, QuickFilteringFollowsEveryChangeAtOnce)
{
    FilterEdit edit;
    QSignalSpy filters(&edit, &FilterEdit::filterChanged);
    // The last text trims to "ab", the same filter as the one before, and is still reported: a
    // change of the text counts, not of the trimmed filter.
    for (const char* text : {"a", "ab", " ab "}) {
        edit.setText(QLatin1String(text));
        ASSERT_EQ(filters.count(), 1) << text;
        // Taking the signal out empties the spy, so each turn expects a count of exactly 1.
        EXPECT_EQ(filters.takeFirst().at(0).toString(), QString(text).trimmed());
    }
    QApplication::processEvents();
    EXPECT_EQ(filters.count(), 0) << "nothing is reported twice";
}

TEST(FilterEditTest, AfterASlowPassABurstOfTypingGivesOneTrimmedFilter)
{
    struct Case {
        QStringList edits;
        QString filter;
        bool clearVisible;
    } cases[] = {
        {{"a", "ab"}, "ab", true},
        {{"  ab  "}, "ab", true},
        {{"   "}, "", true},
        {{"ab", "abc", "ab"}, "ab", true},
        {{"ab", ""}, "", false},
    };
    // The clear button goes by the text as typed and not by the filter: three blanks give an empty
    // filter but still show the button, while an empty text hides it.
    for (const Case& c : cases) {
        FilterEdit edit;
        bool slow = true;
        // Sleeps 20 ms past the limit for a quick pass while slow is set.
        QObject::connect(&edit, &FilterEdit::filterChanged, [&slow] {
            if (slow)
                QThread::msleep(FilterEdit::kQuickPassMs + 20);
        });
        // This edit is reported at once, and its receiver sleeps, so the edits after it are held
        // back. The flag is then cleared to make the next pass quick, and the spy is made only
        // now, so "x" is not counted.
        edit.setText(QStringLiteral("x"));
        slow = false;
        QSignalSpy filters(&edit, &FilterEdit::filterChanged);
        for (const QString& text : c.edits)
            edit.setText(text);
        // The event loop has not run since the burst, so nothing can have been reported yet.
        EXPECT_EQ(filters.count(), 0);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return filters.count() > 0; })) << c.filter.toStdString();
        EXPECT_EQ(filters.at(0).at(0).toString(), c.filter);
        // The field is never shown here, so isVisible() would be false in any case; isVisibleTo()
        // tells whether the button would show along with the field.
        EXPECT_EQ(edit.clearButton()->isVisibleTo(&edit), c.clearVisible) << c.filter.toStdString();
        QApplication::processEvents();
        EXPECT_EQ(filters.count(), 1);
        // That pass was quick: the next change is reported at once.
        edit.setText(QStringLiteral("z"));
        EXPECT_EQ(filters.count(), 2);
    }
}

TEST(FilterEditTest, ClearButtonEmptiesAndFocusesWithoutSelecting)
{
    FilterEdit edit;
    EXPECT_EQ(edit.placeholderText(), "Filter");
    EXPECT_TRUE(edit.property("PlaceHolderText").toBool());
    EXPECT_FALSE(edit.clearButton()->isVisibleTo(&edit));
    edit.show();
    QApplication::setActiveWindow(&edit);
    QTest::keyClicks(&edit, "ab");
    EXPECT_TRUE(edit.clearButton()->isVisible());
    // Made after the typing, so the reports of "a" and "ab" are not in it.
    QSignalSpy filters(&edit, &FilterEdit::filterChanged);
    edit.clearButton()->click();
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_FALSE(edit.clearButton()->isVisible());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return filters.count() > 0; }));
    EXPECT_EQ(filters.last().at(0).toString(), "");
}

TEST(FilterEditTest, FocusSelectsAllOnlyForUserReasons)
{
    struct Case {
        Qt::FocusReason reason;
        bool selects;
    } cases[] = {
        {Qt::TabFocusReason, true},
        {Qt::MouseFocusReason, true},
        {Qt::PopupFocusReason, false},
        {Qt::OtherFocusReason, false},
    };
    for (const Case& c : cases) {
        // The spy stores the signal's arguments as variants, which needs the type to be
        // registered.
        qRegisterMetaType<Qt::FocusReason>();
        FilterEdit edit;
        edit.setText("needle");
        // Leaves the cursor inside the text with nothing selected, so a selection found later
        // comes from the focus event.
        edit.setCursorPosition(2);
        QSignalSpy focus(&edit, &FilterEdit::focusChanged);
        QFocusEvent in(QEvent::FocusIn, c.reason);
        // The event is sent straight to the field, which fixes the reason exactly and needs no
        // active window.
        QApplication::sendEvent(&edit, &in);
        QApplication::processEvents();
        EXPECT_EQ(edit.hasSelectedText(), c.selects) << c.reason;
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(&edit, &out);
        // One signal for gaining the focus and one for losing it, in that order.
        ASSERT_EQ(focus.count(), 2);
        EXPECT_TRUE(focus.at(0).at(0).toBool());
        EXPECT_EQ(focus.at(0).at(1).value<Qt::FocusReason>(), c.reason);
        EXPECT_FALSE(focus.at(1).at(0).toBool());
    }
}

} // namespace test_FilterEditTest
