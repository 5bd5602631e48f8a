#include "panes/SessionTreeDelegate.h"
#include "widgets/TreeItemDelegate.h"
#include "widgets/TreeView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <utility>

namespace test_SessionTreeDelegateTest {

namespace {

// The first and last column of the image that hold the colour; -1 when none.
std::pair<int, int> columnsOfColour(const QImage& image, QRgb colour)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) == colour) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

// A row's title is laid out once per filter and kept: each filter must show
// its own matched characters, a filter met again the same ones as before.
TEST(SessionTreeDelegate, MarksTheCharactersTheFilterInForceMatched)
{
    TreeView tree(true);
    auto* delegate = new SessionTreeDelegate(&tree);
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Linux")));

    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.state |= QStyle::State_Active;
    option.widget = &tree;
    option.rect = QRect(0, 0, 240, 24);
    option.decorationSize = QSize(16, 16);
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QRgb mark = SessionTreeDelegate::markColor(option).rgb();
    auto paint = [&](const QString& filter) {
        tree.itemDelegate()->setFilterText(filter);
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->paint(&painter, option, model.index(0, 0));
        return image;
    };

    EXPECT_EQ(columnsOfColour(paint(QString()), mark).first, -1);
    const QImage head = paint(QStringLiteral("li"));
    const auto li = columnsOfColour(head, mark);
    const auto nux = columnsOfColour(paint(QStringLiteral("nux")), mark);
    // The title starts after the icon's room; "Li" is marked there, "nux"
    // (in bold, wider) further on.
    EXPECT_EQ(li.first, 16);
    EXPECT_GT(nux.first, li.first + 8);
    EXPECT_GT(nux.second, li.second + 8);
    EXPECT_EQ(paint(QStringLiteral("li")), head);
    // The column fitted to the rows leaves the whole title in view.
    EXPECT_GT(delegate->sizeHint(option, model.index(0, 0)).width(), nux.second);

    // Only the selected row shows the selection colour: the marks of a row
    // beside it (a duplicate whose title matches whole) are a paler tint.
    const QRgb selection = option.palette.color(QPalette::Active, QPalette::Highlight).rgb();
    EXPECT_EQ(columnsOfColour(paint(QStringLiteral("linux")), selection).first, -1)
        << "an unselected row looks selected";
    EXPECT_NE(columnsOfColour(paint(QStringLiteral("linux")), mark).first, -1);
    option.state |= QStyle::State_Selected;
    EXPECT_EQ(SessionTreeDelegate::markColor(option).rgb(), selection);
}

} // namespace test_SessionTreeDelegateTest
