/*
 * Checks a list and its delegate against a small model that supplies a main and a secondary text
 * for each row. The model's string lists are changed directly and no change signals are sent, so
 * the tests rely on each size hint being worked out from the current data. The delegate is taken
 * from the list itself and is then measured and painted by hand with a style option.
 */
#include "widgets/HtmlAbstractModel.h"
#include "widgets/HtmlDelegate.h"
#include "widgets/HtmlList.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

namespace test_HtmlListTest {

namespace {

// A list model with a main and a secondary text per row, as the completion
// and history models have.
class DetailModel : public QAbstractListModel, public HtmlAbstractModel {
public:
    QStringList texts;
    QStringList details;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : texts.size();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(texts.value(index.row())) : QVariant();
    }
    QString itemText(const QModelIndex& index) const override { return texts.value(index.row()); }
    // QStringList::value() gives an empty string for a row outside the list, so an invalid index,
    // whose row is -1, yields no text instead of an assertion.
    QString itemDetail(const QModelIndex& index) const override { return details.value(index.row()); }
};

// Appends to both lists together, so that a row number means the same entry in each; the empty
// detail stands for a row without one.
void fill(DetailModel& model, int rows)
{
    for (int i = 0; i < rows; ++i) {
        model.texts << QStringLiteral("item %1").arg(i);
        model.details << QString();
    }
}

} // namespace

TEST(HtmlList, TakesOnlyRichTextListModels)
{
    HtmlList list;
    QStandardItemModel plain;
    list.setModel(&plain);
    EXPECT_EQ(list.model(), nullptr);
    DetailModel model;
    list.setModel(&model);
    EXPECT_EQ(list.model(), &model);
    // A refused model leaves the one set before in place; it does not clear the list.
    list.setModel(&plain);
    EXPECT_EQ(list.model(), &model);
}

TEST(HtmlList, HeightCountsOneToEightRows)
{
    const struct {
        int rows;
        // The row count held between 1 and 8: 0 rows still take the height of one, 3 take three,
        // and 20 stop at eight.
        int multiplier;
    } cases[] = {{0, 1}, {3, 3}, {20, 8}};
    for (const auto& c : cases) {
        DetailModel model;
        fill(model, c.rows);
        HtmlList list;
        list.setModel(&model);
        // The bottom margin is counted once for each row, not once for the list, so three rows
        // give three times the sum of row height and margin.
        EXPECT_EQ(list.sizeHint().height(),
                  (list.sizeHintForRow(0) + list.contentsMargins().bottom()) * c.multiplier)
            << c.rows;
    }
}

TEST(HtmlList, WidthMakesRoomForTheDetail)
{
    DetailModel model;
    fill(model, 2);
    HtmlList list;
    list.setModel(&model);
    const int without = list.sizeHintForColumn(0);
    // The second row gets the detail, so the width has to come from the widest row and not from
    // the first.
    model.details[1] = QStringLiteral("a secondary text");
    EXPECT_GT(list.sizeHintForColumn(0), without);
    // The model has only column 0; for another column the list falls back to the width of the base
    // class hint.
    EXPECT_EQ(list.sizeHintForColumn(3), list.QAbstractScrollArea::sizeHint().width());
}

TEST(HtmlDelegate, SizeHintMeasuresTheBoldFormAndTheDetail)
{
    DetailModel model;
    model.texts << QStringLiteral("name");
    model.details << QString();
    HtmlList list;
    list.setModel(&model);
    auto* delegate = qobject_cast<HtmlDelegate*>(list.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    option.rect = QRect(0, 0, 300, 20);
    const QModelIndex index = model.index(0);
    const int plain = delegate->sizeHint(option, index).width();

    QFont bold = list.font();
    bold.setBold(true);
    // Matched characters are drawn bold, so the plain row must already reserve the width of the
    // whole name in bold.
    EXPECT_GE(plain, QFontMetrics(bold).horizontalAdvance(QStringLiteral("name")));
    model.details[0] = QStringLiteral("detail");
    EXPECT_GT(delegate->sizeHint(option, index).width(), plain);

    // A selected row with a detail paints without trouble.
    option.state |= QStyle::State_Selected;
    QImage image(300, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate->paint(&painter, option, index);
    painter.end();
    // The pixel lies on the left edge at half height, so a colour other than white shows that the
    // background of the selected row reaches the edge.
    EXPECT_NE(image.pixel(0, 10), QColor(Qt::white).rgb());
}

} // namespace test_HtmlListTest
