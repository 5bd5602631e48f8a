/*
 * Checks a line edit that holds widgets at both ends of its text. Adding, removing or hiding a
 * side widget changes the width of its side, and the text margins follow through layout requests
 * and queued calls, so most margin checks come after settle(). Other tests cover the completer
 * button with its keys, the property that tells a style whether the placeholder shows, the text
 * rectangle, and the button and separator used at the sides.
 */
#include "widgets/LineEdit.h"
#include "widgets/SideButton.h"
#include "widgets/SideSeparator.h"

#include "app/ThemeChangeEvent.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

namespace test_LineEditTest {

namespace {
// A widget of a set width, so side widths do not depend on the style.
class Block : public QWidget {
public:
    explicit Block(int width)
        : width_(width)
    {
    }
    // The side widths are computed from size hints, so a fixed hint gives the sums in the tests
    // exact numbers.
    QSize sizeHint() const override { return QSize(width_, 10); }

private:
    int width_;
};

// The block starts without a parent; addWidget() makes the line edit its parent, which then
// deletes it.
QWidget* block(int width)
{
    return new Block(width);
}

// Counts how often the style re-polishes a widget.
class PolishCounter : public QProxyStyle {
public:
    int polishes = 0;
    using QProxyStyle::polish;
    // Passes on to the base style after counting, so the widget is still polished as usual.
    void polish(QWidget* widget) override
    {
        ++polishes;
        QProxyStyle::polish(widget);
    }
};

void settle()
{
    // The margins follow the side widgets through queued calls and posted
    // layout requests.
    for (int i = 0; i < 3; ++i) {
        // One round can post further events, such as a layout request caused by a queued call, so
        // a single pass may leave the margins behind.
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }
}
} // namespace

TEST(LineEditTest, EmptyFieldHasNoMarginsAndRoomForFourLetters)
{
    LineEdit edit;
    EXPECT_EQ(edit.textMargins(), QMargins(0, 0, 0, 0));
    const QMargins frame = edit.layout()->contentsMargins();
    // The least width is four times the letter "m" plus the frame on both sides; the height stays
    // that of a normal line edit.
    EXPECT_GE(edit.minimumSizeHint().width(),
              4 * edit.fontMetrics().width(QLatin1Char('m')) + frame.left() + frame.right());
    EXPECT_EQ(edit.minimumSizeHint().height(), edit.QLineEdit::minimumSizeHint().height());
}

TEST(LineEditTest, SideWidgetsKeepOrderAndWidths)
{
    LineEdit edit;
    QWidget* left1 = block(11);
    QWidget* left2 = block(13);
    QWidget* right1 = block(17);
    QSignalSpy requested(&edit, &LineEdit::layoutRequested);
    edit.addWidget(left1, false);
    edit.addWidget(left2, false);
    edit.addWidget(right1, true);
    edit.addWidget(nullptr, true);
    // Four calls but three requests: the null widget is ignored without a signal.
    EXPECT_EQ(requested.count(), 3);

    auto* layout = static_cast<QHBoxLayout*>(edit.layout());
    EXPECT_EQ(layout->itemAt(0)->widget(), left1);
    EXPECT_EQ(layout->itemAt(1)->widget(), left2);
    // The spacer divides the two sides: the items before it are on the left, in the order they
    // were added, and those after it on the right.
    EXPECT_NE(layout->itemAt(2)->spacerItem(), nullptr);
    EXPECT_EQ(layout->itemAt(3)->widget(), right1);
    EXPECT_EQ(left1->parentWidget(), &edit);

    edit.setSpacing(2);
    // Each visible widget adds its own width and one spacing: 11 + 13 + 2 * 2 = 28 on the left and
    // 17 + 2 = 19 on the right.
    EXPECT_EQ(edit.sideWidth(false), 11 + 13 + 2 * 2);
    EXPECT_EQ(edit.sideWidth(true), 17 + 2);

    // Hidden widgets take no room; margins follow on the queued update of a hidden field.
    left2->hide();
    emit edit.layoutRequested();
    settle();
    // With the second left widget hidden, both its 13 pixels and its spacing drop out, which
    // leaves 13 on the left; showing it again brings back 28.
    EXPECT_EQ(edit.textMargins(), QMargins(11 + 2, 0, 17 + 2, 0));
    left2->show();
    emit edit.layoutRequested();
    settle();
    EXPECT_EQ(edit.textMargins().left(), 11 + 13 + 4);

    edit.removeWidget(left1);
    // Removing takes the widget out of the layout and hides it as well. The others move up, so
    // left2 is now first, the spacer second, and the left width 13 + 2 = 15.
    EXPECT_TRUE(left1->isHidden());
    EXPECT_EQ(layout->itemAt(0)->widget(), left2);
    EXPECT_NE(layout->itemAt(1)->spacerItem(), nullptr);
    EXPECT_EQ(edit.sideWidth(false), 13 + 2);
}

TEST(LineEditTest, VisibleFieldUpdatesMarginsOnLayoutRequest)
{
    LineEdit edit;
    edit.show();
    QWidget* right = block(20);
    edit.addWidget(right, true);
    settle();
    // No spacing was set here, so the margin is just the width of the block.
    EXPECT_EQ(edit.textMargins().right(), 20);
    right->hide();
    // A visible field handles the layout request directly: the margin is already 0 when
    // sendEvent() returns, without settle().
    QEvent request(QEvent::LayoutRequest);
    QApplication::sendEvent(&edit, &request);
    EXPECT_EQ(edit.textMargins().right(), 0);
}

TEST(LineEditTest, CompleterButtonStaysAtFarRight)
{
    struct Case {
        // Whether the completer button is added before or after the other widget; the button must
        // end up last either way.
        bool buttonFirst;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        LineEdit edit;
        QWidget* other = block(9);
        if (c.buttonFirst) {
            edit.addCompleterButton();
            edit.addWidget(other, true);
        } else {
            edit.addWidget(other, true);
            edit.addCompleterButton();
        }
        SideButton* button = edit.completerButton();
        // A second call keeps the existing button, as the same pointer and the single SideButton
        // child show.
        edit.addCompleterButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(edit.completerButton(), button);
        EXPECT_EQ(edit.findChildren<SideButton*>().size(), 1);
        QLayout* layout = edit.layout();
        EXPECT_EQ(layout->itemAt(layout->count() - 1)->widget(), button) << c.buttonFirst;
        EXPECT_EQ(layout->itemAt(layout->count() - 2)->widget(), other) << c.buttonFirst;
        EXPECT_EQ(button->objectName(), "CompleterButton");
        EXPECT_TRUE(button->isCheckable());
        EXPECT_EQ(button->property("iconFile").toString(), "tovik::dropDown");
    }
}

TEST(LineEditTest, RightToLeftFieldPutsRightWidgetsAmongLeftItems)
{
    LineEdit edit;
    // The direction is set before the widget is added, because it decides the side: what is added
    // as right then counts as left, both in sideWidth(false) and in the left margin.
    edit.setLayoutDirection(Qt::RightToLeft);
    QWidget* widget = block(15);
    edit.addWidget(widget, true);
    EXPECT_EQ(edit.layout()->itemAt(0)->widget(), widget);
    EXPECT_EQ(edit.sideWidth(false), 15);
    emit edit.layoutRequested();
    settle();
    EXPECT_EQ(edit.textMargins().left(), 15);
}

TEST(LineEditTest, UpAndDownGoToTheCompleterOnlyWithItsButton)
{
    LineEdit plain;
    plain.setText("abc");
    // A cursor in the middle of "abc" could move either way, so an unchanged position later shows
    // that the key was taken by the field.
    plain.setCursorPosition(1);
    QSignalSpy plainRequested(&plain, &LineEdit::completerRequested);
    QTest::keyClick(&plain, Qt::Key_Down);
    QTest::keyClick(&plain, Qt::Key_Up);
    EXPECT_EQ(plainRequested.count(), 0);

    LineEdit edit;
    edit.addCompleterButton();
    edit.setText("abc");
    edit.setCursorPosition(1);
    QSignalSpy requested(&edit, &LineEdit::completerRequested);
    // With the button present, Up is swallowed: the cursor stays and nothing is requested. Only
    // Down asks for the completer.
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.cursorPosition(), 1);
    EXPECT_EQ(requested.count(), 0);
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.cursorPosition(), 1);
    ASSERT_EQ(requested.count(), 1);
    EXPECT_TRUE(requested.at(0).at(0).toBool());

    // The button is checkable, so its first click reports true and the second false.
    edit.completerButton()->click();
    ASSERT_EQ(requested.count(), 2);
    EXPECT_TRUE(requested.at(1).at(0).toBool());
    edit.completerButton()->click();
    EXPECT_FALSE(requested.at(2).at(0).toBool());
}

TEST(LineEditTest, PlaceholderPropertyRepolishesOnlyOnChange)
{
    LineEdit edit;
    PolishCounter counter;
    // The counter is declared after the field and so is destroyed first; it then leaves its
    // parent's child list and is not deleted a second time.
    counter.setParent(&edit);
    edit.setStyle(&counter);
    edit.setPlaceholderText("Type here");
    EXPECT_TRUE(edit.property("PlaceHolderText").toBool());
    // Setting the style and the placeholder also polishes the field, so the count starts again
    // here to cover only the text changes.
    counter.polishes = 0;

    edit.setText("a");
    // With text in the field the property is removed rather than set to false, hence the check
    // with isValid().
    EXPECT_FALSE(edit.property("PlaceHolderText").isValid());
    EXPECT_EQ(counter.polishes, 1);
    edit.setText("ab");
    edit.setText("abc");
    // Only the step between empty and filled counts: "a" to "abc" adds nothing, and clear() brings
    // the second polish.
    EXPECT_EQ(counter.polishes, 1);
    edit.clear();
    EXPECT_TRUE(edit.property("PlaceHolderText").toBool());
    EXPECT_EQ(counter.polishes, 2);
}

TEST(LineEditTest, TextRectLeavesOutTheMargins)
{
    LineEdit edit;
    edit.resize(200, 30);
    const QRect plain = lineEditTextRect(&edit);
    edit.setTextMargins(12, 0, 7, 0);
    const QRect narrowed = lineEditTextRect(&edit);
    // The left margin moves the left edge inwards by 12, the right margin moves the right edge
    // back by 7.
    EXPECT_EQ(narrowed.left(), plain.left() + 12);
    EXPECT_EQ(narrowed.right(), plain.right() - 7);
}

TEST(LineEditTest, SideButtonAndSeparatorSetUp)
{
    LineEdit edit;
    SideButton button;
    EXPECT_TRUE(button.isFlat());
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);

    // A theme change reloads the icon only from a named icon; either way it is accepted.
    ThemeChangeEvent change;
    EXPECT_TRUE(QApplication::sendEvent(&button, &change) || change.isAccepted());
    EXPECT_TRUE(change.isAccepted());

    edit.addSeparator(true);
    auto* separator = edit.findChild<SideSeparator*>();
    ASSERT_NE(separator, nullptr);
    const QSize hint = separator->sizeHint();
    // The separator asks for a square, and grab() makes it paint once at that size.
    EXPECT_EQ(hint.width(), hint.height());
    EXPECT_GT(hint.width(), 0);
    separator->resize(hint);
    EXPECT_FALSE(separator->grab().isNull());
}

} // namespace test_LineEditTest
