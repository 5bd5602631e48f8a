// The completion list: rows (highlight, elision, escaping), choosing the
// best row, its size, and how many rows fit on screens anywhere in the
// virtual desktop.
#include "text/editor/CompletionItemList.h"
#include "text/widgets/CompletionList.h"
#include "text/widgets/CompletionListGeometry.h"
#include "text/widgets/CompletionListModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QScrollBar>
#include <QStyle>

#include <memory>
#include <vector>

namespace test_CompletionListTest {

namespace {

// Rows are measured and elided in the editor's font; the tests give the list
// one that every machine has, not the one fontconfig picks.
QFont pinnedFont()
{
    // A fixed family and size keep row heights and elision independent of the desktop's default
    // font.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSize(10);
    return font;
}

// Makes one item per score, in order, so the number in an item's name is also its row. The prefix
// length follows from the prefix, which is empty unless a test is about highlighting.
std::shared_ptr<CompletionItemList> itemsScoring(const std::vector<int>& scores, const QByteArray& prefix = "")
{
    auto list = std::make_shared<CompletionItemList>();
    list->position = 42;
    list->prefixLength = prefix.size();
    list->prefix = prefix;
    for (size_t i = 0; i < scores.size(); ++i) {
        CompletionItem item;
        item.displayText = QStringLiteral("item%1").arg(i);
        item.flags = CompletionItem::makeFlags(0, 0, scores[i], false);
        list->items.push_back(std::move(item));
    }
    return list;
}

} // namespace

TEST(CompletionListGeometry, RowsCountFromTheScreensOwnTopAndBottom)
{
    // Row height 20, line height 16, seven rows at most, twenty items.
    struct Case {
        // With rows of 20, 60 below is 3 rows and 200 above is 10, so the list goes above and is
        // capped at 7. With 80 below it has 4 rows and stays there, although more would fit above.
        // With 30 and 25 each side holds one row.
        const char* name;
        int spaceAbove; // from the screen's top to the caret line's top
        int spaceBelow; // from the caret line's bottom to the screen's bottom
        int expected;
    } cases[] = {
        {"room below", 400, 400, 7},
        {"three rows below, ten above: above", 200, 60, 7},
        {"four rows below stays below", 200, 80, 4},
        {"little room anywhere", 30, 25, 1},
    };
    // The same arrangement on the primary screen, one below it and one above it.
    for (int screenTop : {0, 1080, -1440}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " on a screen at " << screenTop);
            const int height = c.spaceAbove + 16 + c.spaceBelow;
            // The caret's top is in the same desktop coordinates as the screen: on the screen at
            // 1080 the first case has it at 1480. Room measured from 0 instead of the screen's top
            // would be wrong on two of the three screens.
            const QRect screen(-1920, screenTop, 1920, height);
            const int caretTop = screenTop + c.spaceAbove;
            EXPECT_EQ(CompletionListGeometry::rows(screen, caretTop, 16, 20, 20, 7), c.expected);
        }
    }
    // Few items never ask for more rows than they have.
    EXPECT_EQ(CompletionListGeometry::rows(QRect(0, 2000, 800, 600), 2100, 16, 20, 3, 7), 3);
}

TEST(CompletionList, BestRowIsTheFirstHighestAndCentredOnlyForCloseRivals)
{
    // The ratio compares a rival above the best row with the best score: 81 of 100 passes the
    // limit of 0.8, 80 does not. Rivals after the best row do not count, as the tie and the row 0
    // case show.
    struct Case {
        const char* name;
        std::vector<int> scores;
        int bestRow;
        bool centred;
    } cases[] = {
        {"all zero: no row", {0, 0, 0}, -1, false},
        {"a tie goes to the earlier", {1, 9, 9}, 1, false},
        {"rival at 81 %", {0, 0, 0, 81, 0, 100}, 5, true},
        {"rival at 80 %", {0, 0, 0, 80, 0, 100}, 5, false},
        {"best at row 0", {100, 99, 98}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompletionList list(nullptr);
        list.setItems(itemsScoring(c.scores));
        list.selectBest();
        EXPECT_EQ(list.currentIndex().isValid() ? list.currentIndex().row() : -1, c.bestRow);
        // The all-zero case passes -1 here, so neighbourRatio has to accept a row that does not
        // exist and answer 0.8 or less.
        const float ratio = list.completionModel()->neighbourRatio(c.bestRow);
        EXPECT_EQ(ratio > 0.8f, c.centred);
    }
}

TEST(CompletionList, BestRowScrollsToTheTopOrTheMiddle)
{
    std::vector<int> scores(40, 0);
    scores[20] = 100;
    for (int rival : {50, 90}) {
        SCOPED_TRACE(rival);
        // Just the score two rows above the best changes between the rounds: 50 is no close rival,
        // 90 is.
        scores[18] = rival;
        CompletionList list(nullptr);
        list.setFont(pinnedFont());
        list.setItems(itemsScoring(scores));
        // Seven whole rows plus the frame. With 40 rows the list can scroll as far as row 33 at
        // the top, so row 20 is able to get there.
        list.resize(200, 7 * list.sizeHintForRow(0) + 2 * list.frameWidth());
        list.show();
        list.selectBest();
        const int top = list.indexAt(QPoint(2, 1)).row();
        // A distant rival puts the best row at the top; a close one must leave rows above it
        // visible, so the top row comes before 20.
        if (rival == 50)
            EXPECT_EQ(top, 20);
        else
            EXPECT_LT(top, 20);
    }
}

TEST(CompletionList, RowsAreEscapedHighlightedAndShortened)
{
    QWidget editor;
    CompletionList list(&editor);
    list.setFont(pinnedFont());
    // Stops here when the font is replaced by another, since the widths below depend on it.
    ASSERT_EQ(QFontInfo(list.font()).family(), QStringLiteral("DejaVu Sans Mono"))
        << "fonts-dejavu-core is not installed (scripts/setup)";
    auto items = itemsScoring({10, 10}, "it");
    items->items[0].detail = "a < b & c";
    // The label is 4004 characters long and its end differs from the rest, which shows where the
    // elision cuts.
    items->items[1].displayText = QString(4000, 'x') + QStringLiteral("tail");
    items->items[1].detail = QByteArray(4000, 'd');
    list.setItems(items);
    CompletionListModel* model = list.completionModel();

    EXPECT_EQ(model->itemDetail(model->index(0)), QStringLiteral("a &lt; b &amp; c"));
    const QString display = model->data(model->index(0), Qt::DisplayRole).toString();
    EXPECT_TRUE(display.contains(QStringLiteral("<b>"))) << display.toStdString();
    // The bold markup around the prefix splits "item0", so the rest of the name is looked for by
    // itself.
    EXPECT_TRUE(display.contains(QStringLiteral("em0"))) << display.toStdString();

    const QString label = model->itemText(model->index(1));
    // Labels lose their middle and keep their end; details, checked below, lose their end.
    EXPECT_LT(label.size(), 4004);
    EXPECT_TRUE(label.endsWith(QStringLiteral("tail")));
    EXPECT_TRUE(label.contains(QChar(0x2026)));
    const QString detail = model->itemDetail(model->index(1));
    EXPECT_TRUE(detail.endsWith(QChar(0x2026)));

    // Null items empty the list: no rows, position -1, word length 0 and no current item.
    list.setItems(nullptr);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(list.listPosition(), -1);
    EXPECT_EQ(list.wordLength(), 0);
    EXPECT_EQ(list.itemAt(QModelIndex()), nullptr);
}

TEST(CompletionList, SizeAddsTheScrollBarOnlyWhenRowsAreCutAndNeverTakesFocus)
{
    CompletionList list(nullptr);
    list.setFont(pinnedFont());
    list.setMaxRows(2);
    // A maximum of 2 is raised to 4, the least the list accepts here.
    EXPECT_EQ(list.maxRows(), 4);
    list.setMaxRows(7);
    const QRect screen(0, 900, 1920, 1080);
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);

    list.setItems(itemsScoring({1, 2, 3}));
    // Three rows fit under the maximum of seven, so the width has no scroll bar in it. Eight rows
    // are cut to seven and add its extent.
    const QRectF three = list.listRectangle(screen, 1000, 16);
    EXPECT_EQ(three.height(), 3 * list.sizeHintForRow(0) + 2 * list.frameWidth());
    EXPECT_EQ(three.width(), list.sizeHintForColumn(0) + 2 * list.frameWidth());

    list.setItems(itemsScoring({1, 2, 3, 4, 5, 6, 7, 8}));
    const QRectF eight = list.listRectangle(screen, 1000, 16);
    EXPECT_EQ(eight.height(), 7 * list.sizeHintForRow(0) + 2 * list.frameWidth());
    EXPECT_EQ(eight.width(), list.sizeHintForColumn(0) + 2 * list.frameWidth() + extent);

    // Keyboard focus must stay with the editor while the list is open, so the focus policy, the
    // window flag and the show attribute are each checked.
    EXPECT_EQ(list.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(list.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(list.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(CompletionList, NavigationKeysMoveTheCurrentRowAndDoubleClickCommits)
{
    int commits = 0;
    CompletionList list(nullptr, [&commits] { ++commits; });
    list.setItems(itemsScoring({5, 1, 1}));
    list.selectBest();
    list.sendKey(Qt::Key_Down);
    EXPECT_EQ(list.currentIndex().row(), 1);
    // An invalid index stands for the current row, which the key has just moved from 0 to 1.
    EXPECT_EQ(list.itemAt(QModelIndex()), list.completionModel()->itemAt(1));
    // The signal is emitted by hand, so the commit callback is tested without depending on mouse
    // positions.
    emit list.doubleClicked(list.currentIndex());
    EXPECT_EQ(commits, 1);
}

} // namespace test_CompletionListTest
