/*
 * Checks how a delegate paints and measures list rows. It fills one row widget with the data of an
 * index, so after paintRow() the tests can read the texts, visibility and geometry of the labels
 * inside it. That widget is shared by all rows, so what it shows belongs to the row handled last,
 * and several tests paint one row before another to see that nothing is carried over. Others
 * compare whole images, or count pixels by colour, to check marks, selection and repainting.
 */
#include "widgets/HtmlLabel.h"
#include "widgets/ListItemDelegate.h"
#include "widgets/ListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLayout>
#include <QListView>
#include <QPainter>
#include <QPalette>
#include <QStandardItemModel>

#include <utility>

namespace test_ListItemDelegateTest {

namespace {

// These numbers have to agree with the roles the delegate reads; data stored under another role
// would never reach its label.
constexpr int kSubtitleRole = Qt::UserRole + 1;
constexpr int kTipRole = Qt::UserRole + 2;
constexpr int kArrowRole = Qt::UserRole + 6;

// Finds a label of the row widget by its object name. The result is the same object for each row,
// so read from it before the next paint.
HtmlLabel* label(ListItemDelegate* delegate, const char* name)
{
    return delegate->rowWidget()->findChild<HtmlLabel*>(QLatin1String(name));
}

// Paints one row into a new white image of fixed size and returns it. Since size, font and
// background are the same each time, two images are equal only if the rows look the same. The
// extra state is added to the flags that initFrom() takes from the view.
QImage paintRow(QAbstractItemView* view, ListItemDelegate* delegate, const QModelIndex& index,
                QStyle::State extraState = QStyle::State_None)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.rect = QRect(0, 0, 400, 24);
    option.decorationSize = QSize(16, 16);
    option.state |= extraState;
    QImage image(400, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate->paint(&painter, option, index);
    return image;
}

} // namespace

TEST(ListItemDelegate, EmptySubtitleHidesItsLabel)
{
    QListView view;
    auto* delegate = new ListItemDelegate(&view);
    QStandardItemModel model;
    auto* a = new QStandardItem(QStringLiteral("title"));
    a->setData(QStringLiteral("sub"), kSubtitleRole);
    model.appendRow(a);
    model.appendRow(new QStandardItem(QStringLiteral("bare")));
    delegate->setShowSubtitle(true);

    paintRow(&view, delegate, model.index(0, 0));
    EXPECT_FALSE(label(delegate, "SubtitleLabel")->isHidden());
    EXPECT_EQ(label(delegate, "SubtitleLabel")->storedText(), QStringLiteral("sub"));
    // The bare row comes second on purpose: the subtitle label is still visible with "sub" in it
    // and has to be hidden again.
    paintRow(&view, delegate, model.index(1, 0));
    EXPECT_TRUE(label(delegate, "SubtitleLabel")->isHidden());
    EXPECT_EQ(label(delegate, "TitleLabel")->storedText(), QStringLiteral("bare"));
}

TEST(ListItemDelegate, ArrowColumnKeepsItsWidth)
{
    QListView view;
    auto* delegate = new ListItemDelegate(&view);
    QStandardItemModel model;
    auto* withArrow = new QStandardItem(QStringLiteral("more"));
    withArrow->setData(true, kArrowRole);
    model.appendRow(withArrow);
    model.appendRow(new QStandardItem(QStringLiteral("leaf")));
    delegate->setShowArrow(true);

    paintRow(&view, delegate, model.index(0, 0));
    // A copy of the rectangle, since the next paint lays out the same label again.
    const QRect arrow = label(delegate, "ArrowLabel")->geometry();
    EXPECT_FALSE(label(delegate, "ArrowLabel")->isHidden());
    paintRow(&view, delegate, model.index(1, 0));
    EXPECT_TRUE(label(delegate, "ArrowLabel")->isHidden());
    // A row without an arrow shows an empty label in its place, with the same geometry, so titles
    // and tips line up across rows.
    EXPECT_FALSE(label(delegate, "DummyArrowLabel")->isHidden());
    EXPECT_EQ(label(delegate, "DummyArrowLabel")->geometry(), arrow);
}

TEST(ListItemDelegate, NullIconStillReservesTheColumn)
{
    QListView view;
    auto* delegate = new ListItemDelegate(&view);
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("no icon")));
    delegate->setShowIcon(true);
    paintRow(&view, delegate, model.index(0, 0));
    HtmlLabel* icon = label(delegate, "IconLabel");
    EXPECT_FALSE(icon->isHidden());
    // The width is that of the decoration size set in paintRow(), although the item has no icon to
    // fill it.
    EXPECT_EQ(icon->width(), 16);
    EXPECT_LT(icon->geometry().right(), label(delegate, "TitleLabel")->geometry().left());

    // Position 2 puts the icon behind the title. The 7 below is out of range and is ignored, so
    // the position stays 2.
    delegate->setIconPosition(2);
    paintRow(&view, delegate, model.index(0, 0));
    EXPECT_GT(icon->geometry().left(), label(delegate, "TitleLabel")->geometry().right());
    delegate->setIconPosition(7);
    EXPECT_EQ(delegate->iconPosition(), 2);
}

TEST(ListItemDelegate, AltShortcutsReplaceTheFirstTips)
{
    ListView view;
    QStandardItemModel model;
    // Ten rows, so that at least one lies beyond the visible ones; the last check needs a row at
    // index visibleRows().
    for (int i = 0; i < 10; ++i) {
        auto* item = new QStandardItem(QStringLiteral("row %1").arg(i));
        item->setData(QStringLiteral("own tip"), kTipRole);
        model.appendRow(item);
    }
    view.setItemModel(&model, false);
    view.setAltShortcuts(true);
    ListItemDelegate* delegate = view.itemDelegate();
    delegate->setShowTip(true);
    // The indexes are taken from the model the view shows, which need not be the one passed to
    // setItemModel().
    QAbstractItemModel* shown = view.model();
    paintRow(&view, delegate, shown->index(0, 0));
    EXPECT_EQ(label(delegate, "TipLabel")->storedText(), QStringLiteral("Alt+1"));
    // With N visible rows, rows 0 to N - 1 show Alt+1 to Alt+N, and row N is the first to keep its
    // own tip.
    paintRow(&view, delegate, shown->index(view.visibleRows() - 1, 0));
    EXPECT_EQ(label(delegate, "TipLabel")->storedText(), QStringLiteral("Alt+%1").arg(view.visibleRows()));
    paintRow(&view, delegate, shown->index(view.visibleRows(), 0));
    EXPECT_EQ(label(delegate, "TipLabel")->storedText(), QStringLiteral("own tip"));
}

// A row is as tall as its text, whichever row was painted before it was
// measured; a help text too long for the row ends in an ellipsis, so that
// its beginning, which says what the entry does, stays readable.
TEST(ListItemDelegate, RowsHoldTheirTextAndLongSubtitlesEndElided)
{
    const QString help = QStringLiteral("Opens the file whose name the cursor stands on in a new tab beside the "
                                        "current one and moves to the line that follows the name");
    for (const bool singleLine : {true, false}) {
        QListView view;
        auto* delegate = new ListItemDelegate(&view);
        delegate->setSingleLine(singleLine);
        delegate->setShowSubtitle(true);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("bare")));
        auto* item = new QStandardItem(QStringLiteral("Open File Under Cursor"));
        item->setData(help, kSubtitleRole);
        model.appendRow(item);
        // Painting the bare row first leaves the subtitle label hidden. If sizeHint() measured the
        // row widget in that state, the next row would come out too low for its subtitle.
        paintRow(&view, delegate, model.index(0, 0));

        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.decorationSize = QSize(16, 16);
        // Only the width is known before measuring; the height is filled in from the size hint, as
        // a view would do.
        option.rect = QRect(0, 0, 360, 0);
        const QSize size = delegate->sizeHint(option, model.index(1, 0));
        option.rect.setHeight(size.height());
        // The image is not filled first because its pixels are not read; painting only serves to
        // lay out the labels.
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        QPainter painter(&image);
        delegate->paint(&painter, option, model.index(1, 0));

        for (const char* name : {"TitleLabel", "SubtitleLabel"}) {
            const HtmlLabel* shown = label(delegate, name);
            // Each label needs room for at least one full line of its own font, or the letters
            // would be cut off.
            EXPECT_GE(shown->contentsRect().height(), shown->fontMetrics().height()) << name << " " << singleLine;
            EXPECT_GE(shown->geometry().top(), 0) << name << " " << singleLine;
            // QRect::bottom() and right() name the last pixel inside, so a label ending in a row
            // of height 40 may reach 39 at most.
            EXPECT_LE(shown->geometry().bottom(), size.height() - 1) << name << " " << singleLine;
            EXPECT_LE(shown->geometry().right(), option.rect.width() - 1) << name << " " << singleLine;
        }
        const QString subtitle = label(delegate, "SubtitleLabel")->text();
        EXPECT_TRUE(subtitle.startsWith(QStringLiteral("Opens the file"))) << subtitle.toStdString();
        EXPECT_TRUE(subtitle.endsWith(QChar(0x2026))) << subtitle.toStdString();
    }
}

TEST(ListItemDelegate, RowMarginsFollowTheLineMode)
{
    QListView view;
    auto* delegate = new ListItemDelegate(&view);
    const int s = delegate->rowWidget()->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    EXPECT_TRUE(delegate->singleLine());
    // Integer division: a spacing of 6 gives a top margin of 2 on a single line and the full 6 on
    // two lines.
    EXPECT_EQ(delegate->rowWidget()->layout()->contentsMargins().top(), s / 3);
    delegate->setSingleLine(false);
    EXPECT_EQ(delegate->rowWidget()->layout()->contentsMargins().top(), s);
}

// Rows are drawn again from how they looked while nothing they show
// changed; a new filter, state or row draws them anew.
TEST(ListItemDelegate, RepaintedRowsFollowTheirFilterStateAndText)
{
    QListView view;
    // A set font and size keep the text the same throughout, so that differences between images
    // come from the row's content and state.
    view.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    auto* delegate = new ListItemDelegate(&view);
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("alpha beta")));
    model.appendRow(new QStandardItem(QStringLiteral("gamma")));
    const QModelIndex row = model.index(0, 0);

    const QImage plain = paintRow(&view, delegate, row);
    EXPECT_EQ(paintRow(&view, delegate, row), plain);
    // "alpha beta" has no "ab" side by side; the pattern matches because its letters occur in
    // order, and each match is marked in bold.
    delegate->setFilterText(QStringLiteral("ab"));
    const QImage marked = paintRow(&view, delegate, row);
    EXPECT_NE(marked, plain);
    EXPECT_TRUE(label(delegate, "TitleLabel")->text().contains(QLatin1String("<b>")));
    EXPECT_EQ(paintRow(&view, delegate, row), marked);
    // Same row and same filter, so only the state differs; an image kept without regard to the
    // state would be equal here.
    EXPECT_NE(paintRow(&view, delegate, row, QStyle::State_Selected), marked);
    delegate->setFilterText(QString());
    EXPECT_EQ(paintRow(&view, delegate, row), plain);
    EXPECT_NE(paintRow(&view, delegate, model.index(1, 0)), plain);
    // Both rows now read "gamma", so their images must be equal. An image kept for the row from
    // when it read "alpha beta" would make this fail.
    model.item(0)->setText(QStringLiteral("gamma"));
    EXPECT_EQ(paintRow(&view, delegate, row), paintRow(&view, delegate, model.index(1, 0)));
}

// On a selected row every character of the title takes the selection's text
// colour; the matched ones keep their marks.
TEST(ListItemDelegate, SelectedRowsPaintTheirUnmatchedCharactersInTheSelectedTextColour)
{
    QListView view;
    view.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QPalette palette = view.palette();
    const QColor ink(Qt::black);
    const QColor selectedInk(255, 0, 0);
    // The state flags decide whether the active or the inactive group is used, so both get the
    // same colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, ink);
        palette.setColor(group, QPalette::Text, ink);
        palette.setColor(group, QPalette::Highlight, QColor(0, 0, 160));
        palette.setColor(group, QPalette::HighlightedText, selectedInk);
    }
    view.setPalette(palette);
    auto* delegate = new ListItemDelegate(&view);
    QStandardItemModel model;
    // Eight wide letters in front of the match make sure that the left half of the title holds no
    // marked character.
    model.appendRow(new QStandardItem(QStringLiteral("WWWWWWWW abc")));
    delegate->setFilterText(QStringLiteral("abc"));

    // The unmatched W's fill the title's first half: count the pixels there
    // that are near the normal ink and near the selected ink.
    auto inks = [&](QStyle::State state) {
        const QImage image = paintRow(&view, delegate, model.index(0, 0), state);
        // Read after painting, when the layout is current. The row starts at 0,0 in the image, so
        // label coordinates can be used as pixel coordinates.
        const QRect title = label(delegate, "TitleLabel")->geometry();
        std::pair<int, int> counts{0, 0};
        for (int y = title.top(); y <= title.bottom(); ++y) {
            for (int x = title.left(); x < title.left() + title.width() / 2; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Near black means all three channels below 60, near the selected ink means strong
                // red with little green and blue. The highlight colour (0, 0, 160) meets neither
                // test, and blended edge pixels between these limits are not counted.
                if (c.red() < 60 && c.green() < 60 && c.blue() < 60)
                    ++counts.first;
                if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
                    ++counts.second;
            }
        }
        return counts;
    };
    // Bare, and under a style sheet as the program's themes set one (it
    // overrides palettes set on widgets).
    for (const char* sheet : {"", "QWidget { font-family: \"DejaVu Sans\"; }"}) {
        SCOPED_TRACE(sheet);
        // The sheet is set on the whole application and so also restyles the row widget, which
        // must still switch between the two inks.
        qApp->setStyleSheet(QString::fromLatin1(sheet));
        const auto plain = inks(QStyle::State_Enabled | QStyle::State_Active);
        EXPECT_GT(plain.first, 20);
        EXPECT_EQ(plain.second, 0);
        const auto selected = inks(QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected);
        // Not one near-black pixel may remain, while the normal row above must have no red one;
        // the limit of 20 only asks for a clear amount of ink.
        EXPECT_EQ(selected.first, 0);
        EXPECT_GT(selected.second, 20);
        const auto again = inks(QStyle::State_Enabled | QStyle::State_Active);
        EXPECT_GT(again.first, 20) << "a row painted after a selected one takes the normal ink again";
    }
    // The style sheet would otherwise stay in force for the tests that run after this one.
    qApp->setStyleSheet(QString());
    // The filter is still set, so the title must carry its bold marks after all the changes of
    // state and style.
    EXPECT_TRUE(label(delegate, "TitleLabel")->text().contains(QLatin1String("<b>")));
}

} // namespace test_ListItemDelegateTest
