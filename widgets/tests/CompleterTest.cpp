/*
 * Drives a pop-up list that belongs to a line edit, with keys, clicks and resizes sent to the
 * field, because neither the pop-up nor its list takes the focus. The fixture builds a window, a
 * field and the pop-up; open() then shows three rows with row 1 current, and the row numbers
 * expected in the tests count from there. The tests check what closes the pop-up, what it signals,
 * and what the field and its button look like afterwards.
 */
#include "widgets/Completer.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"
#include "widgets/SideButton.h"

#include "testing/FakeMainWindow.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

namespace test_CompleterTest {

namespace {
QStandardItemModel* rows(const QStringList& texts)
{
    auto* model = new QStandardItemModel;
    for (const QString& text : texts)
        model->appendRow(new QStandardItem(text));
    return model;
}

// A window with a field, another button, and a pop-up bound to the field.
struct Fixture {
    Fixture()
    {
        // The layout goes on a central widget, because a main window already has a layout of its
        // own.
        window.setCentralWidget(new QWidget);
        auto* layout = new QVBoxLayout(window.centralWidget());
        field = new LineEdit;
        field->addCompleterButton();
        other = new QPushButton("other");
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(300, 200);
        window.show();
        // The focus takes effect only in an active window, so the window is shown and activated
        // before the field is given the focus.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        popup = new Completer(field);
        popup->setWidget(field);
    }

    // The list's own filter on the field must not outlive it.
    ~Fixture() { delete popup.data(); }

    // Sets the model first, since the current index is taken from it.
    void open()
    {
        popup->setModel(rows({"alpha", "beta", "gamma"}));
        popup->listView()->setCurrentIndex(popup->listView()->model()->index(1, 0));
        // Off to the side of the window, so it covers none of its widgets.
        const QPoint below = window.mapToGlobal(QPoint(window.width() + 50, 0));
        popup->showPopup(QRect(below, QSize(field->width(), 80)));
        // The pop-up is shown directly and not through the button, so the button is checked by
        // hand; tests can then see that closing unchecks it.
        field->completerButton()->setChecked(true);
        QApplication::processEvents();
    }

    FakeMainWindow window;
    LineEdit* field = nullptr;
    QPushButton* other = nullptr;
    // If the pop-up is deleted before the fixture, this reads null and the destructor deletes
    // nothing.
    QPointer<Completer> popup;
};
} // namespace

TEST(CompleterTest, SetUpAndGeometry)
{
    Fixture f;
    EXPECT_EQ(f.popup->objectName(), "Completer");
    EXPECT_TRUE(f.popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(f.popup->listView()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(f.popup->listView()->altShortcuts());
    EXPECT_EQ(f.popup->listView()->filterEdit(), f.field);

    f.open();
    const QRect first = f.popup->geometry();
    // Only the width counts for a pop-up already shown: asking for 40 more in height leaves the
    // geometry as it was, while 40 more in width is taken up.
    f.popup->showPopup(QRect(first.topLeft(), QSize(first.width(), first.height() + 40)));
    EXPECT_EQ(f.popup->geometry(), first);
    f.popup->showPopup(QRect(first.topLeft(), QSize(first.width() + 40, first.height())));
    EXPECT_EQ(f.popup->geometry().width(), first.width() + 40);
}

TEST(CompleterTest, EscapeClosesAndIsConsumedOnce)
{
    Fixture f;
    f.field->setText("text");
    f.open();
    ASSERT_TRUE(f.popup->isVisible());
    QTest::keyClick(f.field, Qt::Key_Escape);
    EXPECT_FALSE(f.popup->isVisible());
    EXPECT_EQ(f.field->text(), "text");
    EXPECT_FALSE(f.field->completerButton()->isChecked());
    // Closing drops the model too, so each opening has to set one again, as open() does.
    EXPECT_EQ(f.popup->listView()->model(), nullptr);
}

TEST(CompleterTest, TabAndBacktabStayInTheField)
{
    Fixture f;
    f.open();
    QSignalSpy tabs(f.popup.data(), &Completer::tabPressed);
    QTest::keyClick(f.field, Qt::Key_Tab);
    ASSERT_EQ(tabs.count(), 1);
    // Tab reports the current row, 1, without moving from it; Backtab then steps from 1 to 0.
    EXPECT_EQ(tabs.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(f.popup->isVisible());
    QTest::keyClick(f.field, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.popup->listView()->currentIndex().row(), 0);
    EXPECT_TRUE(f.popup->isVisible());
    EXPECT_TRUE(f.field->hasFocus());
}

TEST(CompleterTest, ClicksElsewhereCloseAndStillAct)
{
    Fixture f;
    f.open();
    // A click in the field itself is not a click elsewhere, so the pop-up stays.
    QTest::mouseClick(f.field, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(f.popup->isVisible());

    QSignalSpy clicked(f.other, &QPushButton::clicked);
    // One click does both things: it closes the pop-up and still reaches the button under it.
    QTest::mouseClick(f.other, Qt::LeftButton);
    EXPECT_FALSE(f.popup->isVisible());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(f.field->completerButton()->isChecked());
}

TEST(CompleterTest, FieldResizeClosesOnlyOnWidthChange)
{
    Fixture f;
    f.open();
    f.field->setMinimumHeight(f.field->height());
    // The width is the same here, so the pop-up stays; the next resize adds 10 to the width and
    // closes it.
    f.field->resize(f.field->width(), f.field->height() + 10);
    EXPECT_TRUE(f.popup->isVisible());
    f.field->resize(f.field->width() + 10, f.field->height());
    EXPECT_FALSE(f.popup->isVisible());
}

TEST(CompleterTest, ActivationEmitsOnceThenCloses)
{
    Fixture f;
    f.open();
    QSignalSpy activated(f.popup.data(), &Completer::activated);
    // Row 2 is not the current row, so a report of row 2 can only come from the index in the
    // signal.
    const QModelIndex index = f.popup->listView()->model()->index(2, 0);
    emit f.popup->listView()->activated(index);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toModelIndex().row(), 2);
    // The pop-up is still open when the signal has been delivered; it closes later, from the event
    // loop, which the wait below runs.
    EXPECT_TRUE(f.popup->isVisible());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.popup->isVisible(); }));
    EXPECT_EQ(activated.count(), 1);
}

TEST(CompleterTest, HighlightFollowsTheCurrentRow)
{
    Fixture f;
    f.open();
    QSignalSpy highlighted(f.popup.data(), &Completer::highlighted);
    // Moves from row 1 to row 2. The spy was made after open(), so the highlight of row 1 is not
    // among its signals.
    f.popup->selectNext();
    ASSERT_GE(highlighted.count(), 1);
    EXPECT_EQ(highlighted.last().at(0).toModelIndex().row(), 2);
}

} // namespace test_CompleterTest
