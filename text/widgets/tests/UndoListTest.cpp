// The undo drop-down: its rows (names and times), the selection that runs
// from the top, and choosing steps on a real view.
#include "text/widgets/tests/TextViewFixture.h"

#include "text/storage/UndoHistory.h"
#include "text/storage/UndoModel.h"
#include "text/widgets/TextEdit.h"
#include "text/widgets/UndoList.h"
#include "text/widgets/UndoListAction.h"
#include "text/widgets/UndoListModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <memory>

namespace test_UndoListTest {

namespace {

// Each entry is a name id and a time in minutes. The model is given these entries in place of a
// history, so a test can set up names and times that no editing would produce.
QSharedPointer<QAbstractItemModel> steps(std::vector<std::pair<uint16_t, uint16_t>> entries)
{
    return QSharedPointer<QAbstractItemModel>(new UndoModel(nullptr, std::move(entries)));
}

// Steps keep their time as minutes after the base time. The cast has to come before the
// multiplication: a uint16_t is promoted to int, and from 35792 minutes on the product would
// overflow it.
QDateTime stepTime(uint16_t minutes)
{
    return QDateTime::fromMSecsSinceEpoch(UndoHistory::baseTime() + int64_t(minutes) * 60000);
}

// The event goes straight to the widget and is handled before the call returns, so the widget
// needs neither focus nor a visible window.
void sendKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

} // namespace

TEST(UndoListModel, NamesAreSimplifiedAndCutAtSixtyFourCharacters)
{
    const QByteArray longName = QByteArray(70, 'x');
    const auto id = static_cast<uint16_t>(UndoHistory::nameId(longName));
    const auto spaced = static_cast<uint16_t>(UndoHistory::nameId("  Sort \n Lines "));
    const auto marked = static_cast<uint16_t>(UndoHistory::nameId("a <b> & c"));
    // 0xFFFF stands for a step without a name, and its row shows empty text.
    UndoListModel model(steps({{id, 0}, {spaced, 0}, {marked, 0}, {0xFFFF, 0}}));
    ASSERT_EQ(model.rowCount(), 4);
    // Of the 70 characters 64 are kept and three dots added, 67 in all.
    EXPECT_EQ(model.itemText(model.index(0)), QString(64, 'x') + "...");
    EXPECT_EQ(model.itemText(model.index(1)), QStringLiteral("Sort Lines"));
    // The delegate reads the display text as markup; a name is plain text.
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), QStringLiteral("a &lt;b&gt; &amp; c"));
    EXPECT_EQ(model.itemText(model.index(3)), QString());
    // Row 9 is past the four rows, so the index is invalid; text and detail are then empty.
    EXPECT_EQ(model.itemText(model.index(9)), QString());
    EXPECT_EQ(model.itemDetail(model.index(9)), QString());
}

TEST(UndoListModel, TimesAreHoursTodayAndDatesBeforeAndNeverWrap)
{
    // 40000 minutes (27 days) is past what 32-bit milliseconds hold.
    const uint16_t weeks = 40000;
    const QDateTime late = stepTime(weeks);
    struct Case {
        const char* name;
        uint16_t minutes;
        // The model takes its clock as a function, so each case fixes what "today" is and the
        // result does not depend on when the test runs.
        QDateTime now;
        QString expected;
    } cases[] = {
        {"same day", weeks, late.addSecs(60), late.toString("HH:mm")},
        {"earlier day", weeks, late.addDays(1), late.toString("M-d HH:mm")},
        {"start of the history", 0, stepTime(0), stepTime(0).toString("HH:mm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime now = c.now;
        UndoListModel model(steps({{0xFFFF, c.minutes}}), nullptr, [now] { return now; });
        EXPECT_EQ(model.itemDetail(model.index(0)), c.expected);
    }
    // The step weeks later lies that far after the base, not before it.
    EXPECT_EQ(stepTime(0).msecsTo(late), int64_t(weeks) * 60000);
    // Less than 18 hours lie between the two, but midnight does too: the calendar day decides, not
    // the time passed. Month and day are not padded, the hour is.
    EXPECT_EQ(UndoListModel::formatTime(QDateTime(QDate(2026, 3, 4), QTime(7, 5)), QDateTime(QDate(2026, 3, 5), QTime(1, 0))),
              QStringLiteral("3-4 07:05"));
}

// Gives each test a view with five named undo steps and opens the undo or redo list on it. Every
// step adds two bytes, so the text left over tells how many were undone: "00" means four of the
// five.
class UndoListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<TextEdit>();
        // Two bytes a step: one-byte steps that continue each other merge into
        // one, as typing does.
        for (int i = 0; i < 5; ++i) {
            view->beginUndoAction("Step " + QByteArray::number(i));
            view->insertData(view->length(), QByteArray::number(i).repeated(2));
            view->endUndoAction();
        }
        // The tests count steps by this text, so a wrong start has to stop them here.
        ASSERT_EQ(view->subData(0, view->length()), QByteArray("0011223344"));
    }

    // Opens the drop-down as a menu would.
    QWidget* open(bool redo)
    {
        action = redo ? view->redoList() : view->undoList();
        // The action builds its panel with holder as parent, as it would inside a menu. Calling
        // open() again points panel, list and label at the new panel, so earlier copies of these
        // pointers mean the old one.
        panel = static_cast<QWidgetAction*>(action)->requestWidget(&holder);
        list = panel->findChild<UndoList*>();
        label = panel->findChild<QLabel*>();
        return panel;
    }

    // Members are destroyed in reverse order: the view goes before holder, and the layout last.
    StandardLayoutInstalled layout;
    QWidget holder;
    std::unique_ptr<TextEdit> view;
    QAction* action = nullptr;
    QWidget* panel = nullptr;
    UndoList* list = nullptr;
    QLabel* label = nullptr;
};

TEST_F(UndoListTest, OpensOnTheNewestStepAndChoosingUndoesThatMany)
{
    open(false);
    ASSERT_TRUE(list && label);
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_EQ(list->model()->rowCount(), 5);
    EXPECT_EQ(list->selectedCount(), 1);
    EXPECT_EQ(label->text(), QStringLiteral("Undo 1 Actions"));

    // Row 3 is the fourth from the top, and the selection takes in all rows above it.
    list->selectUpTo(list->model()->index(3, 0));
    EXPECT_EQ(label->text(), QStringLiteral("Undo 4 Actions"));
    // A key goes on from the row the mouse chose, and still from the top.
    sendKey(list, Qt::Key_Up);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 3);
    sendKey(list, Qt::Key_Down);
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 4);
    EXPECT_EQ(label->text(), QStringLiteral("Undo 4 Actions"));
    QSignalSpy triggered(action, &QAction::triggered);
    // The press falls near the top left corner, yet it chooses the four steps already selected and
    // not just a row under the pointer: of ten bytes, eight are undone.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    EXPECT_EQ(view->subData(0, view->length()), QByteArray("00"));
    // Choosing must also trigger the action, and just once.
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(UndoListTest, ArrowsExtendFromTheTopAndReturnChooses)
{
    open(false);
    ASSERT_TRUE(list);
    // The list opens with its first row selected, so three presses make four rows.
    for (int i = 0; i < 3; ++i)
        sendKey(list, Qt::Key_Down);
    EXPECT_EQ(list->selectedCount(), 4);
    EXPECT_EQ(label->text(), QStringLiteral("Undo 4 Actions"));
    sendKey(list, Qt::Key_Return);
    EXPECT_EQ(view->subData(0, view->length()), QByteArray("00"));

    // The redo side now lists the four undone steps, next one first.
    open(true);
    EXPECT_EQ(list->model()->rowCount(), 4);
    sendKey(list, Qt::Key_Down);
    // Tab chooses just as Return does. One row was selected on opening and Down added the second,
    // so two of the four steps come back: "00" becomes "001122".
    sendKey(list, Qt::Key_Tab);
    EXPECT_EQ(view->subData(0, view->length()), QByteArray("001122"));
}

TEST_F(UndoListTest, RedoListWithNothingToRedoIsDisabled)
{
    // The five steps of the fixture are all still done, so the redo side is empty: the panel is
    // disabled and the label blank instead of naming zero actions.
    open(true);
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_EQ(label->text(), QString());
    // The list must stay usable afterwards, as the count asked for next shows.
    list->setModel(nullptr); // ignored
    EXPECT_EQ(list->selectedCount(), 0);
}

} // namespace test_UndoListTest
