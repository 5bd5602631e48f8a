// The editor widget's remaining paths: the completion pop-up keeps the focus,
// takes the wheel and follows the view, a key press ends a hover, a right
// click places the caret, and painting keeps the scrollable width and reports
// navigation.
#include "EditorWidgetFixture.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/CompletionItem.h"
#include "text/editor/CompletionItemList.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/RowGeometry.h"
#include "text/layout/ScrollState.h"
#include "text/widgets/CompletionList.h"
#include "text/widgets/NotificationQueue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include <string>

namespace test_EditorWidgetFinishTest {

namespace {

// Stands in for the completion list: a pop-up of the editor widget that counts its wheel events.
class WheelCounter : public QWidget {
public:
    // Qt::Tool makes it a window of its own, which can be activated, although the editor widget is
    // its parent. Tests put it on the stack after the shown editor, so it is destroyed first and
    // its parent doesn't try to delete it.
    explicit WheelCounter(QWidget* parent) : QWidget(parent, Qt::Tool) {}
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
};

QByteArray lines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    return text;
}

void wheelDown(QWidget* target)
{
    // An angle delta of -120 is one notch of a common mouse wheel, turned towards the user.
    // sendEvent delivers it at once, so the result can be checked on the next line.
    QWheelEvent wheel(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

// Shows the widget's own completion list for "linear" and "lineage" at the caret.
CompletionList* showTwoEntryList(EditorWidget* widget, int64_t caret)
{
    // The prefix length of 4 fits only when "line" stands right before the caret; both callers
    // place it so. The result is null if the widget has no such child, hence the test of the
    // pointer before its visibility.
    auto items = std::make_shared<CompletionItemList>();
    items->position = caret;
    items->prefixLength = 4;
    for (const char* text : {"linear", "lineage"}) {
        CompletionItem item;
        item.displayText = QString::fromLatin1(text);
        items->items.push_back(std::move(item));
    }
    widget->send(2100, QVariant::fromValue(items));
    return widget->findChild<CompletionList*>();
}

} // namespace

TEST(EditorWidgetFinish, WheelOverTheCompletionPopupScrollsThePopupNotTheText)
{
    ShownEditor shown;
    shown.setText(lines(200));
    WheelCounter popup(shown.widget);
    shown.widget->setCompletionPopup(&popup);
    popup.show();
    // No real pointer is over the pop-up, so the attribute that underMouse() reads is set by hand.
    popup.setAttribute(Qt::WA_UnderMouse, true);
    shown.widget->editor()->setTopDisplayLine(0);
    shown.widget->syncScrollBars();

    // Sent to the text's viewport, not to the pop-up: the widget has to pass it on, and the text
    // must not scroll as well.
    wheelDown(shown.widget->viewport());
    EXPECT_EQ(popup.wheels, 1);
    EXPECT_EQ(shown.widget->editor()->topDisplayLine(), 0);

    // Once hidden, the pop-up no longer takes the wheel even though it is still registered: its
    // count stays at 1 and the text moves.
    popup.hide();
    wheelDown(shown.widget->viewport());
    EXPECT_EQ(popup.wheels, 1);
    EXPECT_GT(shown.widget->editor()->topDisplayLine(), 0);
}

TEST(EditorWidgetFinish, FocusMovingIntoTheOwnPopupKeepsTheEditorFocused)
{
    ShownEditor shown;
    EditorPlatform* editor = shown.widget->editor();
    WheelCounter popup(shown.widget);
    shown.widget->setCompletionPopup(&popup);
    // A widget gets the actual keyboard focus only in the active window, so the window is
    // activated before setFocus().
    QApplication::setActiveWindow(&shown.view);
    shown.widget->setFocus();
    ASSERT_TRUE(shown.widget->hasFocus());
    ASSERT_TRUE(editor->hasFocus());
    popup.show();

    // Activating the pop-up takes the focus from the widget, which hands the activation back.
    QApplication::setActiveWindow(&popup);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), &shown.view);

    // With no pop-up registered, a lost focus has nothing to excuse it. The event is sent by hand,
    // so this doesn't depend on another window taking the focus.
    shown.widget->setCompletionPopup(nullptr);
    QFocusEvent away(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(shown.widget, &away);
    EXPECT_FALSE(editor->hasFocus());
}

// The editor's own list, not a stand-in: when showing it activates it (as the
// offscreen platform and some window managers do), the list stays open.
TEST(EditorWidgetFinish, TheCompletionListStaysOpenWhenShowingItActivatesIt)
{
    ShownEditor shown;
    shown.setText("linear lineage\nline");
    EditorWidget* widget = shown.widget;
    EditorPlatform* editor = widget->editor();
    QApplication::setActiveWindow(&shown.view);
    widget->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    // The end of the text, right after the second line's "line", which is the 4-character prefix
    // the list is given.
    const int64_t caret = editor->document()->length();
    editor->moveCaretTo(SelectionPosition(caret), SelectionRange::Caret);
    CompletionList* list = showTwoEntryList(widget, caret);
    ASSERT_TRUE(list && list->isVisible());

    // Activates the list explicitly, so the case is covered also where showing it does not do so.
    QApplication::setActiveWindow(list);
    ShownEditor::settle();
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(widget->send(2102).toBool());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), &shown.view);
}

TEST(EditorWidgetFinish, AKeyPressEndsTheHover)
{
    ShownEditor shown;
    shown.setText("alpha beta\n");
    EditorPlatform* editor = shown.widget->editor();
    editor->addNotificationBits((uint64_t(1) << 18) | (uint64_t(1) << 19));
    shown.widget->send(2264, 300);
    editor->mouseMove(Editor::Point{20.0, 5.0}, 0);
    // The ticks are called directly, so the hover starts without the test waiting for a timer.
    for (int i = 0; i < 3; ++i)
        editor->tick();
    ASSERT_TRUE(editor->isHovering());

    // Shift alone types nothing and moves no caret, so it is the key press itself that has to end
    // the hover.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(shown.widget, &shift);
    EXPECT_FALSE(editor->isHovering());
    // Other notifications in the batch are skipped. Comparing whole lists checks the order too,
    // and that each of the two came exactly once.
    QList<int> types;
    for (const auto& event : editor->notifications().takeBatch())
        if (int(event->type()) == SciEventType::HoverEnter || int(event->type()) == SciEventType::HoverLeave)
            types << int(event->type());
    EXPECT_EQ(types, (QList<int>{SciEventType::HoverEnter, SciEventType::HoverLeave}));
}

// Painting a line of 120 characters measures it whole and leaves the flag clear. At 40000 it gives
// up and sets the flag, and the next tick measures the rest and clears it. In both cases the width
// ends up at the x of the line's end.
TEST(EditorWidgetFinish, PaintingWidensTheScrollWidthAndTheTickMeasuresLongLines)
{
    struct Case {
        const char* name;
        int length;
        bool stoppedAfterPaint;
    };
    const Case cases[] = {{"a line measured whole", 120, false}, {"a line too long to measure", 40000, true}};
    for (const Case& c : cases) {
        ShownEditor shown;
        shown.setText("short\n" + QByteArray(c.length, 'w') + "\n");
        EditorPlatform* editor = shown.widget->editor();
        ScrollState& state = editor->scrollState();
        const int64_t end = editor->displayLineModel()->displayLineEnd(1);

        // grab() renders the viewport right away, so the paint code has run when it returns.
        shown.widget->viewport()->grab();
        EXPECT_EQ(state.growWidthStopped(), c.stoppedAfterPaint) << c.name;
        editor->tick();
        EXPECT_FALSE(state.growWidthStopped()) << c.name;
        // The scroll width is in whole pixels, so the fractional x is cut off the same way before
        // comparing.
        EXPECT_EQ(state.scrollableWidth(), static_cast<int64_t>(editor->xFromPosition(SelectionPosition(end))))
            << c.name;
    }
}

TEST(EditorWidgetFinish, ALongLineOnScreenIsMeasuredInIdleTimeSoItsEndCostsNoMeasuringNorCounting)
{
    ShownEditor shown;
    // Five chunks are more than a paint measures, as the assertion below confirms; otherwise idle
    // time would have nothing left to do.
    shown.setText("short\n" + QByteArray(5 * int(RowGeometry::ChunkBytes), 'w') + "\n");
    EditorPlatform* editor = shown.widget->editor();
    DisplayLineModel* model = editor->displayLineModel();
    const int64_t end = model->displayLineEnd(1);
    shown.widget->viewport()->grab();
    ASSERT_LT(model->measuredLineEnd(1), end);
    Document* document = editor->document();
    // Stops as soon as both the measuring and the column count are done. The limit of 1000 rounds
    // turns idle work that never finishes into a failed check instead of a hang.
    for (int i = 0; i < 1000 && (model->measuredLineEnd(1) < end || document->columnCountedTo(end) < end - 1); ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(model->measuredLineEnd(1), end);
    EXPECT_EQ(document->columnCountedTo(end), end - 1) << "the status bar's column at the end is counted too";
    // The count of chunks read must stay the same across the lookup: the x of the line's end then
    // comes from what idle time has already measured.
    const int64_t read = model->rowGeometry()->chunksRead();
    editor->xFromPosition(SelectionPosition(end));
    EXPECT_EQ(model->rowGeometry()->chunksRead(), read);
}

TEST(EditorWidgetFinish, APaintAfterAContainerChangeReportsWhereTheCaretWent)
{
    ShownEditor shown;
    shown.setText(lines(100));
    EditorPlatform* editor = shown.widget->editor();
    editor->addNotificationBits(uint64_t(1) << 29);
    // Paints first, then takes the notifications queued so far and keeps the navigation ones. A
    // second call therefore sees only what came after the first. The cast relies on the type
    // checked just before it.
    auto navigations = [&]() {
        shown.widget->viewport()->grab();
        std::vector<SciNavigateEvent> found;
        for (const auto& event : editor->notifications().takeBatch())
            if (int(event->type()) == SciEventType::Navigate)
                found.push_back(*static_cast<SciNavigateEvent*>(event.data()));
        return found;
    };
    Document* doc = editor->document();
    const int64_t caret = doc->positionFromLine(50);
    editor->moveCaretTo(SelectionPosition(caret), SelectionRange::Caret);
    // The reason is added by hand; the paint that follows turns it into a report.
    editor->addChangeReasons(Tovik::SelectionChanged);
    const std::vector<SciNavigateEvent> first = navigations();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].position, caret);
    // Lines around the caret: from a quarter of a screen (at least 12 lines) above it.
    const int64_t screen = std::max<int64_t>(12, editor->linesOnScreen(false));
    const int64_t top = editor->topDisplayLine();
    EXPECT_EQ(first[0].rangeStart, doc->positionFromLine(std::max(50 - screen / 4, top)));
    EXPECT_EQ(first[0].rangeEnd, doc->positionFromLine(std::max(top + screen, 50 + screen / 4) + 1));

    // The same reason again, but with the caret where it was last reported, gives no second event.
    editor->addChangeReasons(Tovik::SelectionChanged);
    EXPECT_TRUE(navigations().empty()) << "the caret did not move";
}

TEST(EditorWidgetFinish, ARightClickMovesTheCaretOnlyFromOutsideTheSelection)
{
    ShownEditor shown;
    shown.setText("alpha beta gamma\nsecond\n");
    EditorPlatform* editor = shown.widget->editor();
    const auto rightClick = [&](const QPoint& point) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point);
        QCoreApplication::sendEvent(shown.widget->viewport(), &event);
        // A new event starts out accepted, so false here means the widget let it pass.
        return event.isAccepted();
    };
    // One pixel right of the position and halfway down its line, so the click falls clearly on
    // that position and not on a boundary.
    const auto at = [&](int64_t position) {
        const Editor::Point p = editor->pointFromPosition(SelectionPosition(position));
        return QPoint(int(p.x) + 1, int(p.y) + editor->lineHeight() / 2);
    };
    const auto range = [&] {
        const SelectionRange r = editor->selection().mainRange();
        return std::make_pair(r.anchor().position(), r.caret().position());
    };
    editor->setSelection(SelectionPosition(0), SelectionPosition(5), SelectionRange::StreamSelection);

    EXPECT_FALSE(rightClick(at(2))) << "the owner shows its menu";
    EXPECT_EQ(range(), (std::make_pair<int64_t, int64_t>(0, 5))) << "inside the selection it stays";
    EXPECT_FALSE(rightClick(at(12)));
    EXPECT_EQ(range(), (std::make_pair<int64_t, int64_t>(12, 12)));
    // Two pixels above the viewport's lower edge. The text ends with a break at 23, so the last
    // line is empty and starts at 24; the x of position 3 makes no difference there.
    rightClick(QPoint(at(3).x(), shown.widget->viewport()->height() - 2));
    EXPECT_EQ(range(), (std::make_pair<int64_t, int64_t>(24, 24))) << "below the text: the nearest position";
}

TEST(EditorWidgetFinish, AnOpenCompletionListFollowsScrollsWindowMovesAndResizes)
{
    ShownEditor shown;
    shown.setText(lines(100));
    EditorWidget* widget = shown.widget;
    EditorPlatform* editor = widget->editor();
    const int64_t caret = editor->document()->positionFromLine(4) + 4;
    editor->moveCaretTo(SelectionPosition(caret), SelectionRange::Caret);
    editor->setTopDisplayLine(0);
    widget->syncScrollBars();
    CompletionList* list = showTwoEntryList(widget, caret);
    ASSERT_TRUE(list && list->isVisible());
    // The list is compared only after a paint and the settling that follows it.
    const auto repaint = [&] {
        widget->viewport()->grab();
        ShownEditor::settle();
    };
    repaint();
    const int h = editor->lineHeight();
    QRect was = list->geometry();

    // One line of scrolling takes the caret's row up by h, and the list has to move by exactly as
    // much. Later steps compare with the place reached here, so was is renewed after each move.
    editor->setTopDisplayLine(1);
    widget->syncScrollBars();
    repaint();
    EXPECT_EQ(list->geometry(), was.translated(0, -h)) << "a scroll";
    was = list->geometry();

    shown.view.move(shown.view.pos() + QPoint(40, 30));
    ShownEditor::settle();
    // The move is reported to the widget by hand.
    widget->onWindowMoved();
    repaint();
    EXPECT_EQ(list->geometry(), was.translated(40, 30)) << "a window move";
    was = list->geometry();

    // Too low for the list below the caret's line, which is in the lower half now: it goes above.
    widget->resize(widget->width(), widget->height() - widget->viewport()->height() + h * 9 / 2);
    repaint();
    ASSERT_TRUE(list->isVisible());
    // 3 * h is the top of the caret's row, so the list has to end above it.
    EXPECT_LT(list->geometry().bottom(), widget->viewport()->mapToGlobal(QPoint(0, 3 * h)).y()) << "a resize";
}

} // namespace test_EditorWidgetFinishTest
