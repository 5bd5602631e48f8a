/*
 * Drives the tree view through real key and mouse events and direct calls, and checks which rows
 * it shows, which one is current and what its columns measure. Items live in a source model, the
 * view shows them through a proxy that filters and sorts, and a filter box passes text and
 * navigation keys to the tree. Indexes from tree->model() therefore belong to the proxy, and those
 * from the item model must be mapped before the two are compared. The last test paints rows by
 * hand to read the titles the delegate really draws.
 */
#include "widgets/FilterEdit.h"
#include "widgets/HtmlLabel.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/TreeItemDelegate.h"
#include "widgets/TreeView.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace test_TreeViewTest {

namespace {

// fruit/apple, fruit/banana, tools/hammer, tools/saw
struct TreeFixture {
    // Parent of box and tree, which it deletes. Members are destroyed in reverse order, so the
    // model goes first, while the tree still exists.
    QWidget host;
    QStandardItemModel model;
    FilterEdit* box = new FilterEdit(&host);
    TreeView* tree = new TreeView(false, &host);

    TreeFixture()
    {
        // The first name of each line is the group, the other two are its children.
        const char* groups[][3] = {{"fruit", "apple", "banana"}, {"tools", "hammer", "saw"}};
        for (const auto& group : groups) {
            auto* parent = new QStandardItem(QLatin1String(group[0]));
            parent->appendRow(new QStandardItem(QLatin1String(group[1])));
            parent->appendRow(new QStandardItem(QLatin1String(group[2])));
            model.appendRow(parent);
        }
        tree->setItemModel(&model);
        tree->setFilterEdit(box);
        host.resize(300, 400);
        tree->resize(300, 350);
        tree->move(0, 30);
        host.show();
    }

    QString currentText() const { return tree->currentIndex().data().toString(); }
};

// zeta/{web-b, api, deep/{webx, db}, web-a}, alpha/{mail, webmail}, web-top,
// cache: in neither text order nor groups first, so a row put back in the
// wrong place shows.
void addFilterTree(QStandardItemModel& model)
{
    auto* zeta = new QStandardItem(QStringLiteral("zeta"));
    auto* deep = new QStandardItem(QStringLiteral("deep"));
    deep->appendRow(new QStandardItem(QStringLiteral("webx")));
    deep->appendRow(new QStandardItem(QStringLiteral("db")));
    zeta->appendRow(new QStandardItem(QStringLiteral("web-b")));
    zeta->appendRow(new QStandardItem(QStringLiteral("api")));
    zeta->appendRow(deep);
    zeta->appendRow(new QStandardItem(QStringLiteral("web-a")));
    auto* alpha = new QStandardItem(QStringLiteral("alpha"));
    alpha->appendRow(new QStandardItem(QStringLiteral("mail")));
    alpha->appendRow(new QStandardItem(QStringLiteral("webmail")));
    model.appendRow(zeta);
    model.appendRow(alpha);
    model.appendRow(new QStandardItem(QStringLiteral("web-top")));
    model.appendRow(new QStandardItem(QStringLiteral("cache")));
}

// The rows as the view shows them, top to bottom, "." per level.
QString shownRows(const TreeView& tree)
{
    QStringList rows;
    // indexBelow() steps over the children of collapsed rows, so the result shows what is expanded
    // as well as what passes the filter.
    for (QModelIndex at = tree.model()->index(0, 0); at.isValid(); at = tree.indexBelow(at)) {
        int depth = 0;
        for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
            ++depth;
        // One dot per ancestor: web-b under zeta becomes ".web-b", and webx under zeta/deep
        // becomes "..webx".
        rows << QString(depth, QLatin1Char('.')) + at.data().toString();
    }
    return rows.join(QLatin1Char(' '));
}

} // namespace

// Keys typed, deleted and replaced one after another, as in the filter box:
// every step must show the rows and order a fresh tree shows for that text.
TEST(TreeView, EachFilterStepShowsTheRowsAndOrderOfAFreshFilter)
{
    struct Step {
        const char* filter;
        const char* sorted;   // a tree with a header sorts by text
        const char* unsorted; // a compact tree keeps the model's order
    };
    // The letters of a filter must occur in order but may have gaps: "ap" finds alpha, and "wea"
    // finds web-a and webmail, while "weab" finds nothing because no b follows the a. A row also
    // stays when something below it matches, as zeta does for "w". A matching parent does not
    // bring its children along: "d" matches deep, yet webx is dropped and only db remains.
    const Step steps[] = {
        {"", "alpha cache web-top zeta", "zeta alpha web-top cache"},
        {"w", "alpha .webmail web-top zeta .deep ..webx .web-a .web-b",
         "zeta .web-b .deep ..webx .web-a alpha .webmail web-top"},
        {"we", "alpha .webmail web-top zeta .deep ..webx .web-a .web-b",
         "zeta .web-b .deep ..webx .web-a alpha .webmail web-top"},
        {"wea", "alpha .webmail zeta .web-a", "zeta .web-a alpha .webmail"},
        {"weab", "", ""},
        {"wea", "alpha .webmail zeta .web-a", "zeta .web-a alpha .webmail"},
        {"w", "alpha .webmail web-top zeta .deep ..webx .web-a .web-b",
         "zeta .web-b .deep ..webx .web-a alpha .webmail web-top"},
        {"d", "zeta .deep ..db", "zeta .deep ..db"},
        {"a", "alpha .mail .webmail cache zeta .api .web-a", "zeta .api .web-a alpha .mail .webmail cache"},
        {"ap", "alpha zeta .api", "zeta .api alpha"},
        // Clearing the filter keeps open what was open while filtering.
        {"", "alpha .mail .webmail cache web-top zeta .api .deep .web-a .web-b",
         "zeta .web-b .api .deep .web-a alpha .mail .webmail web-top cache"},
        {"bx", "zeta .deep ..webx", "zeta .deep ..webx"},
    };
    // Each mode gets its own model and tree, so rows opened in one cannot affect the other.
    for (const bool compact : {false, true}) {
        QStandardItemModel model;
        addFilterTree(model);
        TreeView tree(compact);
        tree.setItemModel(&model);
        tree.resize(300, 400);
        tree.show();
        // One tree runs through all steps, so their order matters: each starts from the rows and
        // the open branches the previous one left. After "ap" the filter is cleared and zeta and
        // alpha are still open, but deep, filtered out since "a", comes back closed.
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(compact ? "compact, " : "sorted, ") + step.filter);
            tree.onFilterChanged(QString::fromLatin1(step.filter));
            EXPECT_EQ(shownRows(tree).toStdString(), compact ? step.unsorted : step.sorted);
        }
    }
}

TEST(TreeView, TypingMovesIntoTheFilterBox)
{
    TreeFixture f;
    f.box->setText(QStringLiteral("old"));
    f.tree->setFocus();
    // A key typed in the tree replaces the text of the box instead of adding to it: "old" becomes
    // "h", and the next key, again sent to the tree, turns that into "H".
    QTest::keyClick(f.tree, 'h');
    EXPECT_EQ(f.box->text(), QStringLiteral("h"));
    QTest::keyClick(f.tree, 'H', Qt::ShiftModifier);
    EXPECT_EQ(f.box->text(), QStringLiteral("H"));

    // Ctrl+letter and the expand/collapse keys stay with the tree.
    f.tree->setCurrentIndex(f.tree->model()->index(0, 0));
    QTest::keyClick(f.tree, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.tree, Qt::Key_Plus);
    QTest::keyClick(f.tree, Qt::Key_Asterisk);
    EXPECT_EQ(f.box->text(), QStringLiteral("H"));
    EXPECT_TRUE(f.tree->isExpanded(f.tree->model()->index(0, 0)));
}

TEST(TreeView, FilterExpandsAndMakesTheBestMatchCurrent)
{
    TreeFixture f;
    // Whatever this selects, the filter has to leave its best match as the only selected row.
    f.tree->selectAll();
    f.tree->onFilterChanged(QStringLiteral("ham"));
    EXPECT_EQ(f.currentText(), QStringLiteral("hammer"));
    EXPECT_EQ(f.tree->selectionModel()->selectedRows().size(), 1);
    // The groups start collapsed, so an open parent shows that the filter expanded tools to reach
    // hammer.
    EXPECT_TRUE(f.tree->isExpanded(f.tree->currentIndex().parent()));
}

TEST(TreeView, ExpressionRejectedFilterIsEmptyAndReturnIsNotTaken)
{
    TreeFixture f;
    // Accepts runs of characters other than slash and backslash, so "fr/ap" is rejected because of
    // its slash and "apple" passes.
    f.tree->setFilterRegularExpression(new QRegularExpression(QStringLiteral("[^/\\\\]++")));
    f.tree->onFilterChanged(QStringLiteral("fr/ap"));
    EXPECT_TRUE(f.tree->proxyModel()->filterText().isEmpty());
    // The rejected text must not hide anything: both groups are still there.
    EXPECT_EQ(f.tree->model()->rowCount(), 2);

    f.box->setText(QStringLiteral("fr/ap"));
    QSignalSpy activated(f.tree, &QAbstractItemView::activated);
    // The box holds text the expression rejects, so Return must not activate the current row.
    QTest::keyClick(f.box, Qt::Key_Return);
    EXPECT_EQ(activated.count(), 0);
    f.box->setText(QStringLiteral("apple"));
    QTest::keyClick(f.box, Qt::Key_Return);
    // The spy counts from its creation, so 1 means that only the second Return activated a row.
    EXPECT_EQ(activated.count(), 1);

    // An expression that does not compile leaves every typed filter unused.
    f.tree->setFilterRegularExpression(new QRegularExpression(QStringLiteral("(unclosed")));
    f.tree->onFilterChanged(QStringLiteral("apple"));
    EXPECT_TRUE(f.tree->proxyModel()->filterText().isEmpty());
}

TEST(TreeView, UpAndDownWrapAround)
{
    TreeFixture f;
    QAbstractItemModel* m = f.tree->model();
    // Both groups are collapsed, which makes tools the last visible row: Down has to wrap to
    // fruit, and Up from there back to tools. The keys go to the filter box, yet it is the tree's
    // current row that moves.
    f.tree->setCurrentIndex(m->index(1, 0));
    QTest::keyClick(f.box, Qt::Key_Down);
    EXPECT_EQ(f.currentText(), QStringLiteral("fruit"));
    QTest::keyClick(f.box, Qt::Key_Up);
    EXPECT_EQ(f.currentText(), QStringLiteral("tools"));
}

TEST(TreeView, EmptyAreaClickKeepsTheSelection)
{
    TreeFixture f;
    f.tree->setCurrentIndex(f.tree->model()->index(0, 0));
    // Five pixels above the bottom edge, far below the two collapsed rows, so the click hits no
    // item.
    const QPoint below(10, f.tree->viewport()->height() - 5);
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_EQ(f.tree->selectionModel()->selectedRows().size(), 1);

    // With this set, the same click clears the selection.
    f.tree->emptyAreaClicks = true;
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_EQ(f.tree->selectionModel()->selectedRows().size(), 0);
}

TEST(TreeView, NewProxyKeepsTheSourceModel)
{
    TreeFixture f;
    auto* proxy = new SortFilterProxyModel(f.tree);
    // Only the proxy is handed over; the tree has to connect it to the model it already shows,
    // which the two rows below confirm.
    f.tree->setProxyModel(proxy);
    EXPECT_EQ(f.tree->model(), proxy);
    EXPECT_EQ(f.tree->itemModel(), &f.model);
    EXPECT_EQ(proxy->rowCount(), 2);
    // A null proxy is ignored and the current one stays in place.
    f.tree->setProxyModel(nullptr);
    EXPECT_EQ(f.tree->model(), proxy);
}

TEST(TreeView, RootIndexTakesSourceIndexes)
{
    TreeFixture f;
    const QModelIndex tools = f.model.index(1, 0);
    f.tree->setRootIndex(tools);
    EXPECT_EQ(f.tree->proxyModel()->rootSourceIndex(), tools);
    // The tree takes a source index but returns a proxy index from rootIndex(), so it is mapped
    // back before comparing.
    EXPECT_EQ(f.tree->proxyModel()->mapToSource(f.tree->rootIndex()), tools);
    EXPECT_EQ(f.tree->model()->rowCount(f.tree->rootIndex()), 2);
}

// A compact tree as the dialogs use it: short and long titles mixed, so a
// row painted after a short one would show whatever width the short one left.
class CompactProbe : public TreeView {
public:
    CompactProbe()
        : TreeView(true)
    {
        const char* groups[][3] = {{"Shell sessions", "SSH", "Terminal emulation"},
                                   {"X", "Connection settings", "Log"}};
        for (const auto& group : groups) {
            auto* parent = new QStandardItem(QLatin1String(group[0]));
            parent->appendRow(new QStandardItem(QLatin1String(group[1])));
            parent->appendRow(new QStandardItem(QLatin1String(group[2])));
            items.appendRow(parent);
        }
        // The model is filled before it is set, and expandAll() comes last because it can only
        // open rows the view already has.
        setItemModel(&items);
        expandAll();
    }

    // Paints every row as the view does and returns the titles as drawn.
    QStringList drawnTitles()
    {
        // Lets the view paint itself first, so the loop starts with the shared row widget as a
        // real paint left it.
        grab();
        QStringList titles;
        // Only a target for the painter; its pixels are never read, so it is not filled.
        QImage image(viewport()->size(), QImage::Format_ARGB32);
        QPainter painter(&image);
        for (QModelIndex index = model()->index(0, 0); index.isValid(); index = indexBelow(index)) {
            QStyleOptionViewItem option = viewOptions();
            option.rect = visualRect(index);
            itemDelegate()->paint(&painter, option, index);
            // Read straight after painting its row, since the next paint overwrites the label.
            titles << itemDelegate()->titleLabel()->text();
        }
        return titles;
    }

    QStandardItemModel items;
};

TEST(TreeView, CompactTreeDrawsWholeTitlesAtAnyWidth)
{
    const QStringList expected = {QStringLiteral("Shell sessions"), QStringLiteral("SSH"),
                                  QStringLiteral("Terminal emulation"), QStringLiteral("X"),
                                  QStringLiteral("Connection settings"), QStringLiteral("Log")};
    CompactProbe first;
    first.resize(300, 300);
    first.show();
    CompactProbe second;
    second.resize(200, 300);
    second.show();
    // The widths jump down and up, and the two trees take turns at each one, so a size kept from a
    // narrower step would show as a cut title.
    for (const int width : {300, 60, 400, 120}) {
        for (CompactProbe* tree : {&first, &second}) {
            SCOPED_TRACE(width);
            tree->resize(width, 300);
            // The column follows its contents after a short delay.
            const int widest = tree->fontMetrics().horizontalAdvance(QStringLiteral("Connection settings"));
            // Both conditions are polled together: the titles must be complete and the column at
            // least as wide as the longest one, even when the tree is only 60 pixels wide.
            EXPECT_TRUE(TestSupport::waitUntil([&] {
                return tree->drawnTitles() == expected && tree->columnWidth(0) >= widest;
            })) << tree->drawnTitles().join(QLatin1Char('|')).toStdString() << " in " << tree->columnWidth(0);
        }
    }
}

} // namespace test_TreeViewTest
