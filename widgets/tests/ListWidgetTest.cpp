/*
 * Exercises a list widget that filters its own rows, toggles check marks with the space key, takes
 * its filter text from a bound box and fits row widgets to its width. Filtering hides rows rather
 * than removing them and also chooses the current row, so the tests look at both. Keys are passed
 * on in both directions: letters typed on the list land in the box, while Down and Return in the
 * box act on the list.
 */
#include "widgets/FilterEdit.h"
#include "widgets/ListWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace test_ListWidgetTest {

namespace {

// Adds to whatever rows the list already has. The returned pointer is the caller's own list, so
// there is nothing to free.
ListWidget* filledList(ListWidget& list, const QStringList& texts)
{
    for (const QString& text : texts)
        list.addItem(text);
    return &list;
}

// count() includes hidden rows, so each row is asked whether it is hidden.
QStringList visibleTexts(const ListWidget& list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) {
        if (!list.item(row)->isHidden())
            texts << list.item(row)->text();
    }
    return texts;
}

} // namespace

TEST(ListWidget, FilterKeepsInOrderSubsequencesCaseInsensitively)
{
    struct Case {
        QString filter;
        QStringList visible;
        int current;
    };
    // The cases run on one list in this order, so the empty filter at the end must also bring back
    // the rows that zzz has hidden. For abc, acb fails because its b comes after the c.
    const Case cases[] = {
        {QStringLiteral("abc"), {QStringLiteral("AxBxC")}, 1},
        // Nothing matches: every row hidden, row 0 still current.
        {QStringLiteral("zzz"), {}, 0},
        {QString(), {QStringLiteral("acb"), QStringLiteral("AxBxC"), QStringLiteral("xyz")}, 0},
    };
    ListWidget list;
    filledList(list, {QStringLiteral("acb"), QStringLiteral("AxBxC"), QStringLiteral("xyz")});
    for (const Case& c : cases) {
        list.applyFilter(c.filter);
        EXPECT_EQ(visibleTexts(list), c.visible) << c.filter.toStdString();
        EXPECT_EQ(list.currentRow(), c.current) << c.filter.toStdString();
    }
}

TEST(ListWidget, EqualBestScoresKeepTheFirstRow)
{
    ListWidget list;
    filledList(list, {QStringLiteral("other"), QStringLiteral("main.cpp"), QStringLiteral("main.cpp")});
    list.applyFilter(QStringLiteral("main"));
    // Rows 1 and 2 score the same; a later row has to be better, not just equal, to become
    // current.
    EXPECT_EQ(list.currentRow(), 1);
}

TEST(ListWidget, SpaceSetsAllSelectedChecksOppositeToTheLastSelected)
{
    ListWidget list(true);
    const Qt::CheckState states[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
    for (Qt::CheckState state : states) {
        // An item built with the list as its parent is appended to it and owned by it.
        auto* item = new QListWidgetItem(QStringLiteral("row"), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(state);
    }
    list.item(0)->setSelected(true);
    list.item(2)->setSelected(true);
    list.item(1)->setSelected(true); // last selected: unchecked
    QTest::keyClick(&list, Qt::Key_Space);
    // Row 1 was selected last and is unchecked, so the whole selection becomes checked, including
    // rows 0 and 2, which already were. Row 3 is not selected and keeps its state.
    EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list.item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(list.item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(list.item(3)->checkState(), Qt::Unchecked);

    // Now the last selected row is checked, so the same key clears all three.
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(list.item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list.item(2)->checkState(), Qt::Unchecked);
}

TEST(ListWidget, BoundFilterBoxTakesTypingAndSteersTheList)
{
    QWidget host;
    auto* box = new FilterEdit(&host);
    auto* list = new ListWidget(false, &host);
    filledList(*list, {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    list->setFilterEdit(box);
    host.show();
    box->setText(QStringLiteral("old"));

    // Every row holds an a: the filter, applied at once, keeps them all.
    QTest::keyClick(list, 'A', Qt::ShiftModifier);
    // Typing on the list starts a new text: the old one is replaced, not continued as oldA.
    EXPECT_EQ(box->text(), QStringLiteral("A"));

    // Filtering may have moved the current row, so the starting point is set anew.
    list->setCurrentRow(0);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    QSignalSpy activated(list, &QAbstractItemView::activated);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(activated.count(), 1);
    // Return in the box activates the row that Down had reached.
    EXPECT_EQ(activated.at(0).at(0).toModelIndex().row(), 1);

    // Ctrl+letter is no typing: the box keeps its text.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("A"));

    // An unbound box no longer steers the list.
    list->setFilterEdit(nullptr);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
}

TEST(ListWidget, RowWidgetsFollowTheListWidth)
{
    ListWidget list;
    auto* item = new QListWidgetItem(&list);
    auto* label = new QLabel(QStringLiteral("a row widget"));
    list.setItemWidget(item, label);
    list.resize(300, 200);
    list.show();
    // Resized once more while shown, as the row has to follow later changes of width too.
    list.resize(180, 200);
    EXPECT_EQ(label->width(), list.availableRowWidth());
    EXPECT_EQ(item->sizeHint().width(), list.availableRowWidth());
    EXPECT_LT(list.availableRowWidth(), 180);
    // A row hint wider than the viewport would bring up the horizontal scroll bar.
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
}

} // namespace test_ListWidgetTest
