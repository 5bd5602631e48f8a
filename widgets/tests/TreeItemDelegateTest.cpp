/*
 * Paints single rows through the delegate into a throw-away image, then reads the row widget's
 * labels and layout, which keep what the last paint put there. The fixture holds the view, takes
 * the delegate from it and fills a three-row model: icon with text, text alone, empty text.
 * Settings are changed on the view or on the delegate, and a row is painted again where the change
 * has to show in its labels.
 */
#include "widgets/HtmlLabel.h"
#include "widgets/TreeItemDelegate.h"
#include "widgets/TreeView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QStandardItemModel>

namespace test_TreeItemDelegateTest {

namespace {

struct DelegateFixture {
    TreeView view;
    QStandardItemModel model;
    // Initialised from view, so it has to stay declared after it.
    TreeItemDelegate* delegate = view.itemDelegate();

    DelegateFixture()
    {
        QPixmap red(16, 16);
        red.fill(Qt::red);
        auto* withIcon = new QStandardItem(QIcon(red), QStringLiteral("withIcon"));
        model.appendRow(withIcon);
        model.appendRow(new QStandardItem(QStringLiteral("noIcon")));
        model.appendRow(new QStandardItem(QString()));
        // The model stays off the view, so that the view's own measuring
        // does not refill the shared row widget between paint and check.
        view.resize(300, 200);
    }

    QModelIndex shown(int row) const { return model.index(row, 0); }

    // The image is dropped on return; what the tests check is the state paint() leaves in the
    // delegate's labels.
    void paintRow(int row)
    {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = QRect(0, 0, 280, 24);
        option.decorationSize = QSize(16, 16);
        option.textElideMode = Qt::ElideRight;
        option.state |= QStyle::State_HasFocus;
        QImage image(280, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->paint(&painter, option, shown(row));
    }
};

} // namespace

TEST(TreeItemDelegate, IconOnlyInIconColumnsWithPlaceholder)
{
    DelegateFixture f;
    // No icon column is set yet, so the label stays hidden even though row 0 has an icon.
    f.paintRow(0);
    EXPECT_TRUE(f.delegate->iconLabel()->isHidden());

    f.view.setIconColumns({0});
    f.paintRow(0);
    EXPECT_FALSE(f.delegate->iconLabel()->isHidden());
    EXPECT_EQ(f.delegate->iconLabel()->width(), 16);
    ASSERT_NE(f.delegate->iconLabel()->pixmap(), nullptr);
    EXPECT_EQ(f.delegate->iconLabel()->pixmap()->toImage().pixelColor(8, 8), QColor(Qt::red));

    // A row without an icon keeps the column with a transparent placeholder.
    f.paintRow(1);
    EXPECT_FALSE(f.delegate->iconLabel()->isHidden());
    ASSERT_NE(f.delegate->iconLabel()->pixmap(), nullptr);
    EXPECT_EQ(f.delegate->iconLabel()->pixmap()->size(), QSize(16, 16));
    // Row 0 left a red pixmap in the same label, so alpha 0 also shows that the old icon is gone.
    EXPECT_EQ(f.delegate->iconLabel()->pixmap()->toImage().pixelColor(8, 8).alpha(), 0);
}

TEST(TreeItemDelegate, EmptyTextHidesTheTitle)
{
    DelegateFixture f;
    // Row 1 goes first so that the title is visible and filled before the empty row has to hide
    // it.
    f.paintRow(1);
    EXPECT_FALSE(f.delegate->titleLabel()->isHidden());
    EXPECT_EQ(f.delegate->titleLabel()->storedText(), QStringLiteral("noIcon"));
    f.paintRow(2);
    EXPECT_TRUE(f.delegate->titleLabel()->isHidden());
}

TEST(TreeItemDelegate, FilterTextHighlightsTitles)
{
    DelegateFixture f;
    // The padded, lower-case filter still has to mark "noIcon": without the blanks, "noi" equals
    // its first three letters when case is ignored.
    f.delegate->setFilterText(QStringLiteral("  noi "));
    f.paintRow(1);
    f.delegate->titleLabel()->updateText();
    EXPECT_EQ(f.delegate->titleLabel()->textFormat(), Qt::RichText);
    EXPECT_TRUE(f.delegate->titleLabel()->text().contains(QLatin1String("<b>")));
    // No row is painted after this, so the cleared filter has to reach the label through
    // setFilterText() and updateText() alone.
    f.delegate->setFilterText(QString());
    f.delegate->titleLabel()->updateText();
    EXPECT_FALSE(f.delegate->titleLabel()->text().contains(QLatin1String("<b>")));
}

TEST(TreeItemDelegate, MultiLineRowsHaveLargerMargins)
{
    DelegateFixture f;
    const int m = f.delegate->rowWidget()->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    // Integer division: a spacing of 7 gives a margin of 2 for single-line rows and 7 for
    // multi-line ones.
    EXPECT_EQ(f.delegate->rowWidget()->layout()->contentsMargins().top(), m / 3);
    f.view.setSingleLine(false);
    EXPECT_FALSE(f.view.singleLine());
    EXPECT_EQ(f.delegate->rowWidget()->layout()->contentsMargins().top(), m);
    EXPECT_EQ(f.delegate->rowWidget()->layout()->itemAt(0)->widget(), f.delegate->iconLabel());
}

TEST(TreeItemDelegate, SizeHintFollowsTheText)
{
    DelegateFixture f;
    QStyleOptionViewItem option;
    option.initFrom(&f.view);
    option.decorationSize = QSize(16, 16);
    const QSize shortHint = f.delegate->sizeHint(option, f.shown(1));
    f.model.item(1)->setText(QStringLiteral("a much longer title than before"));
    // Asks for the same index again, so a width remembered from the first call would fail the
    // comparison.
    const QSize longHint = f.delegate->sizeHint(option, f.shown(1));
    EXPECT_GT(longHint.width(), shortHint.width());
    EXPECT_GE(longHint.height(), 16);
}

} // namespace test_TreeItemDelegateTest
