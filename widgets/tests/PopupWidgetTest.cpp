/*
 * Checks a pop-up in two ways: its placement arithmetic on plain rectangles, and its life on
 * screen with real widgets. The fixture shows a window and opens a pop-up from a tool button in
 * it; the tests then send events straight to a widget and look at visibility, mask and deletion.
 * Closing has two stages, hiding first and a deferred delete after it, so the tests run the
 * pending deletes themselves before they expect the guarded pointer to be null.
 */
#include "widgets/PopupWidget.h"

#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace test_PopupWidgetTest {

namespace {

// sendEvent delivers before it returns, so the effect can be checked on the next line. The local
// point is derived from the global one, so both name the same spot on the target.
void press(QWidget* target, const QPoint& global)
{
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent event(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void key(QWidget* target, int code)
{
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// An object released with deleteLater goes away only when its DeferredDelete event is handled, and
// no event loop runs here to do that. The null receiver asks for the pending events of this type
// of all objects.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window with a checkable tool button as anchor and a pop-up showing a
// label below it.
class PopupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.reset(new QWidget);
        window_->setGeometry(100, 100, 400, 300);
        anchor_ = new QToolButton(window_.get());
        anchor_->setGeometry(100, 20, 40, 24);
        anchor_->setCheckable(true);
        // Starts checked, so that finding it unchecked later shows the pop-up has reset it.
        anchor_->setChecked(true);
        other_ = new QWidget(window_.get());
        other_->setGeometry(10, 200, 50, 50);
        window_->show();
        popup_ = new PopupWidget(anchor_);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(new QLabel("icons"));
        content->setFixedSize(120, 80);
        popup_->setWidget(content);
        popup_->showAt(PopupWidget::Centred, PopupWidget::Below);
    }

    QPoint global(QWidget* w) const { return w->mapToGlobal(w->rect().center()); }

    std::unique_ptr<QWidget> window_;
    QToolButton* anchor_ = nullptr;
    QWidget* other_ = nullptr;
    // Becomes null when the pop-up is destroyed, which is how the tests observe the deletion.
    QPointer<PopupWidget> popup_;
};

} // namespace

// Each case is worked out from a 200 by 100 pop-up and an arrow of 18. Centred on an anchor at 500
// of width 40, the left edge is 500 + 20 - 100 = 420; at 950 it would be 870 and end at 1070, so
// it moves back to 800. Below an anchor at 780 there is no room before 800, so the top becomes 780
// - 100 - 18 = 662.
TEST(PopupWidgetPlacement, StaysOnScreenAndPointsAtTheAnchor)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize popup(200, 100);
    const int arrow = 18;
    const struct {
        const char* name;
        QRect screen;
        QRect anchor;
        int h, v;
        QPoint position;
        bool below;
    } cases[] = {
        {"below near the bottom opens above", screen, {100, 780, 40, 20}, 2, 4, {100, 780 - 100 - arrow}, false},
        {"above at the top opens below", screen, {100, 50, 40, 20}, 2, 3, {100, 70}, true},
        {"above with room stays above", screen, {100, 300, 40, 20}, 2, 3, {100, 300 - 100 - arrow}, false},
        {"centred", screen, {500, 300, 40, 20}, 1, 4, {420, 320}, true},
        {"centred near the right ends at the edge", screen, {950, 300, 40, 20}, 1, 4, {800, 320}, true},
        {"centred near the left starts at 0", screen, {0, 300, 40, 20}, 1, 4, {0, 320}, true},
        {"right edges", screen, {500, 300, 40, 20}, 0, 4, {340, 320}, true},
        {"right edges would go left of 0", screen, {50, 300, 40, 20}, 0, 4, {50, 320}, true},
        {"left edges", screen, {500, 300, 40, 20}, 2, 4, {500, 320}, true},
        {"left edges would pass the right", screen, {900, 300, 40, 20}, 2, 4, {740, 320}, true},
        {"second screen to the right", {1000, 0, 1000, 800}, {1950, 300, 40, 20}, 1, 4, {1800, 320}, true},
    };
    for (const auto& c : cases) {
        const PopupWidget::Placement p = PopupWidget::place(c.anchor, c.screen, popup, c.h, c.v, arrow);
        EXPECT_EQ(p.position, c.position) << c.name;
        EXPECT_EQ(p.below, c.below) << c.name;
        // QRect::center rounds down for an even width: 500 to 539 gives 519, so 1 is added to
        // reach 520. With the pop-up at 420 the tip column is 100; where the pop-up was shifted,
        // the column has to make up for the shift.
        EXPECT_EQ(p.position.x() + p.tipColumn, c.anchor.center().x() + 1) << c.name << ": tip at the middle";
    }
}

TEST_F(PopupFixture, ShowsBelowWithArrowRoom)
{
    ASSERT_TRUE(popup_->isVisible());
    const QPoint anchorTopLeft = anchor_->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(popup_->y(), anchorTopLeft.y() + anchor_->height());
    EXPECT_FALSE(popup_->mask().isEmpty());
    EXPECT_TRUE(popup_->mask().contains(QPoint(popup_->width() / 2, popup_->height() - 1)));
    EXPECT_FALSE(popup_->mask().contains(QPoint(0, 0))) << "the corner beside the arrow is cut away";
}

TEST_F(PopupFixture, ClickOnAnchorKeepsItAndClickElsewhereClosesIt)
{
    press(anchor_, global(anchor_));
    flushDeletes();
    ASSERT_TRUE(popup_);
    EXPECT_TRUE(popup_->isVisible()) << "the anchor toggles the pop-up itself";

    press(popup_, global(popup_));
    flushDeletes();
    ASSERT_TRUE(popup_);
    EXPECT_TRUE(popup_->isVisible());

    press(other_, global(other_));
    // Hidden but not yet deleted: the attribute below can be read only before flushDeletes runs.
    ASSERT_TRUE(popup_);
    EXPECT_FALSE(popup_->isVisible());
    EXPECT_TRUE(popup_->testAttribute(Qt::WA_NoMouseReplay)) << "the closing click is not replayed";
    flushDeletes();
    EXPECT_FALSE(popup_) << "closing deletes it";
    EXPECT_FALSE(anchor_->isChecked()) << "the anchor is unchecked with it";
}

// With a menu of the pop-up open, see the test under X: the offscreen
// platform moves activation to a menu, which closes the pop-up first.
TEST_F(PopupFixture, EscapeCloses)
{
    key(window_.get(), Qt::Key_Escape);
    flushDeletes();
    EXPECT_FALSE(popup_);
}

TEST_F(PopupFixture, WindowStateChangeCloses)
{
    // The event carries the old state and is sent directly, so the window itself does not change;
    // receiving the event is enough to close the pop-up.
    QWindowStateChangeEvent event(Qt::WindowNoState);
    QApplication::sendEvent(window_.get(), &event);
    flushDeletes();
    EXPECT_FALSE(popup_);
}

TEST(PopupWidget, DestructionUnchecksTheAnchorsAction)
{
    QWidget window;
    auto* anchor = new QToolButton(&window);
    auto* action = new QAction("Icons", anchor);
    action->setCheckable(true);
    anchor->setDefaultAction(action);
    action->setChecked(true);
    ASSERT_TRUE(anchor->isChecked());
    // Deleted without ever being shown, so the unchecking must come from destruction and not from
    // closing.
    delete new PopupWidget(anchor);
    EXPECT_FALSE(anchor->isChecked());
    EXPECT_FALSE(action->isChecked());

    PopupWidget orphan(nullptr);
    orphan.showAt(PopupWidget::Centred, PopupWidget::Below);
    EXPECT_FALSE(orphan.isVisible()) << "no anchor, nothing to show";
}

} // namespace test_PopupWidgetTest
