/*
 * Drives a list view through the text field bound to it: keys pressed in the field move or
 * activate the list's current row, and the field's text filters and ranks the rows. PickList puts
 * field, list and model into one shown window. Filtering is done by the time setText returns, so
 * the tests read the result at once, through list->model(), which holds the filtered rows in their
 * ranked order.
 */
#include "widgets/ListView.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/ListModel.h"
#include "widgets/SortFilterProxyModel.h"

namespace test_ListViewTest {

namespace {

// The model comes back without a parent, so the caller has to give it an owner.
ListModel* listModel(const QStringList& texts)
{
    auto* model = new ListModel;
    auto* items = new ListModel::Items;
    for (const QString& text : texts) {
        auto* row = new ListModel::Row;
        (*row)[Qt::DisplayRole] = text;
        items->append(row);
    }
    model->setItems(items);
    return model;
}

// The window must stay the first member: field and list are created as its children by their
// initialisers, and it deletes them when the fixture goes.
struct PickList {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    ListView* list = new ListView(&window, true);

    explicit PickList(const QStringList& texts)
    {
        window.resize(240, 400);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(list);
        ListModel* model = listModel(texts);
        model->setParent(&window);
        list->setItemModel(model, true);
        list->setFilterEdit(edit, false);
        window.show();
        QCoreApplication::processEvents();
    }
    // Gives -1 when the list has no current index.
    int currentRow() const { return list->currentIndex().row(); }
};

} // namespace

TEST(ListView, ArrowKeysWrapPagesDoNot)
{
    PickList p({"a", "b", "c", "d", "e"});
    p.list->setCurrentIndex(p.list->model()->index(0, 0));
    QTest::keyClick(p.edit, Qt::Key_Up);
    // From row 0 of five, Up goes round to row 4 and Down comes back. The page keys stop at either
    // end instead.
    EXPECT_EQ(p.currentRow(), 4);
    QTest::keyClick(p.edit, Qt::Key_Down);
    EXPECT_EQ(p.currentRow(), 0);
    QTest::keyClick(p.edit, Qt::Key_PageUp);
    EXPECT_EQ(p.currentRow(), 0);
    p.list->setCurrentIndex(p.list->model()->index(4, 0));
    QTest::keyClick(p.edit, Qt::Key_PageDown);
    EXPECT_EQ(p.currentRow(), 4);
    // The steering keys were sent to the field but must leave no text in it.
    EXPECT_TRUE(p.edit->text().isEmpty());
}

TEST(ListView, AltShortcutsPickVisibleRowsOnly)
{
    PickList p({"a", "b", "c", "d", "e"});
    p.list->setAltShortcuts(true);
    QSignalSpy activated(p.list, &QAbstractItemView::activated);
    QTest::keyClick(p.edit, Qt::Key_2, Qt::AltModifier);
    ASSERT_EQ(activated.count(), 1);
    // The digits count from one: Alt+2 activates row 1.
    EXPECT_EQ(activated[0][0].value<QModelIndex>().row(), 1);
    QTest::keyClick(p.edit, Qt::Key_6, Qt::AltModifier);
    QTest::keyClick(p.edit, Qt::Key_1, Qt::AltModifier | Qt::ShiftModifier);
    // With five rows there is nothing for Alt+6 to pick, and adding Shift makes it a different
    // key, so the count stays at one.
    EXPECT_EQ(activated.count(), 1);
    QTest::keyClick(p.edit, Qt::Key_Return);
    EXPECT_EQ(activated.count(), 2);
}

TEST(ListView, FilterRanksAndReportsEveryTime)
{
    PickList p({"zebra", "a_b", "cab", "abacus", "other"});
    QSignalSpy finished(p.list, &ListView::filterFinished);
    p.edit->setText("ab");
    ASSERT_EQ(finished.count(), 1);
    // An a with a b somewhere after it is enough: a_b, cab and abacus pass. In zebra the b comes
    // before the only a, and other has neither.
    EXPECT_EQ(finished[0][0].toInt(), 3);
    // a_b ranks first although cab and abacus hold the two letters side by side.
    EXPECT_EQ(p.list->model()->index(0, 0).data().toString(), "a_b");
    EXPECT_EQ(p.currentRow(), 0);
    p.list->updateFilterString();
    // The text is the same as before, but an explicit update still reports.
    EXPECT_EQ(finished.count(), 2);
}

TEST(ListView, PartialValidatorMatchShowsEverything)
{
    PickList p({"alpha", "beta", "gamma"});
    p.list->setValidator(new QRegularExpression("[a-z]+"));
    p.edit->setText("al1");
    // The pattern covers only the al of al1. A text that doesn't match as a whole is not used as a
    // filter, so all three rows stay.
    EXPECT_EQ(p.list->model()->rowCount(), 3);
    p.edit->setText("al");
    EXPECT_EQ(p.list->model()->rowCount(), 1);
    // A validator typed wrong never filters anything away, nor crashes.
    p.list->setValidator(new QRegularExpression("(["));
    p.edit->setText("be");
    // Used as a filter, be would leave beta alone; three rows show that it was not applied.
    EXPECT_EQ(p.list->model()->rowCount(), 3);
}

TEST(ListView, FilterPrefixIsStrippedAndSpacesCollapsed)
{
    struct Case {
        const char* text;
        const char* filter;
    };
    // The prefix counts only at the very start of the text, and the spaces after it go too. In the
    // last case spaces come first, so the > belongs to the filter.
    const Case cases[] = {
        {">  open  file", "open file"},
        {"open  file", "open file"},
        {"  >x", ">x"},
    };
    PickList p({"a"});
    p.list->setFilterPrefix(">");
    // Setting the same prefix again is no change and returns false.
    EXPECT_FALSE(p.list->setFilterPrefix(">"));
    for (const Case& c : cases) {
        p.edit->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(p.list->filterString(), QString::fromUtf8(c.filter)) << c.text;
    }
}

TEST(ListView, EmptyFilterRanksThree)
{
    // Shorter texts score a little higher: y, zz and xxx are the best three.
    PickList p({"zz", "y", "xxx", "wwww", "vvvvv"});
    p.list->updateFilterString();
    ASSERT_TRUE(p.list->proxy()->hasScoreOrder());
    QStringList order;
    for (int r = 0; r < p.list->model()->rowCount(); ++r)
        order << p.list->model()->index(r, 0).data().toString();
    // Score only decides which three rows lead; within both groups the order is by text. By score
    // wwww would come before the longer vvvvv.
    EXPECT_EQ(order, QStringList({"xxx", "y", "zz", "vvvvv", "wwww"}));
}

// A bound field may go before its list: the list still hears the field's last
// events, and must not treat it as the field it no longer is.
TEST(ListView, AFieldDestroyedBeforeItsListIsLetGo)
{
    PickList p({"a", "b"});
    // Deleting the field also takes it out of the window's children, so the window won't delete it
    // a second time.
    delete p.edit;
    p.edit = nullptr;
    QCoreApplication::processEvents();
    EXPECT_EQ(p.list->filterEdit(), nullptr);
}

} // namespace test_ListViewTest
