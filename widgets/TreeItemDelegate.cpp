/*
 * Draws each row in two layers: the style paints the panel from an option stripped of text and
 * icon, then one set of hidden widgets is loaded with the row's content and rendered over it.
 * paint() and sizeHint() refill the same labels and container for row after row, so each sets
 * visibility, text and size limits itself instead of counting on what the previous row left.
 * Without a view no widgets exist: paint() then stops after the panel and sizeHint() gives the
 * base size.
 */
#include "widgets/TreeItemDelegate.h"

#include "app/WidgetUtils.h"
#include "widgets/FuzzyMatcher.h"
#include "widgets/HtmlLabel.h"
#include "widgets/TreeView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Far outside any screen: the row widget is only ever rendered, never shown.
const QPoint kTreeItemOffScreen(-16777215, -16777215);

QStyle* treeRowStyle(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

TreeItemDelegate::TreeItemDelegate(TreeView* view)
    : EditDelegate(view)
    , matcher_(std::make_unique<FuzzyMatcher>(0))
{
    if (!view)
        return;
    iconLabel_ = new HtmlLabel(view);
    iconLabel_->setObjectName(QStringLiteral("IconLabel"));
    titleLabel_ = new HtmlLabel(view);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    itemContainer_ = new QWidget(view);
    itemContainer_->setObjectName(QStringLiteral("ItemContainer"));
    for (QWidget* widget : {static_cast<QWidget*>(iconLabel_), static_cast<QWidget*>(titleLabel_), itemContainer_}) {
        widget->move(kTreeItemOffScreen);
        widget->hide();
    }
    titleLabel_->setTextFormat(Qt::PlainText);
    // The label gets the same matcher object that setFilterText() changes in place.
    titleLabel_->setMatcher(matcher_.get());
    iconLabel_->setElideMode(Qt::ElideNone);
    iconLabel_->setTextFormat(Qt::PlainText);
    rowLayout_ = new QHBoxLayout(itemContainer_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(0);
    relayout();
}

TreeItemDelegate::~TreeItemDelegate() = default;

void TreeItemDelegate::setFilterText(const QString& text)
{
    matcher_->setPattern(text.trimmed().toStdString());
}

void TreeItemDelegate::setSingleLine(bool singleLine)
{
    singleLine_ = singleLine;
    relayout();
}

void TreeItemDelegate::setIconColumns(const QList<int>& columns)
{
    if (columns != iconColumns_)
        iconColumns_ = columns;
}

void TreeItemDelegate::relayout()
{
    if (!itemContainer_)
        return;
    clearLayout(rowLayout_, false);
    // With a spacing of 6, a single-line row gets 2 above and below and 6 at the right; the other
    // shape gets 6 on all three sides.
    const int m = itemContainer_->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    if (singleLine_) {
        rowLayout_->setContentsMargins(0, m / 3, m, m / 3);
        rowLayout_->addWidget(titleLabel_);
    } else {
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(titleLabel_);
        rowLayout_->addLayout(column);
        rowLayout_->addStretch(1);
        rowLayout_->setContentsMargins(0, m, m, m);
    }
    // Inserted last but at position 0, so the icon stands before the title in either shape.
    rowLayout_->insertWidget(0, iconLabel_);
}

// The title label elides to the width it was last given, and its size hint
// follows the text it shows: measured while still elided, a short row would
// pass its narrow width on to every longer row after it. So the whole text is
// put in before the label is measured, and eliding, if the view wants it,
// happens at the label's width for this row.
void TreeItemDelegate::fillTitle(const QString& text, Qt::TextElideMode mode) const
{
    titleLabel_->setElideMode(mode);
    titleLabel_->setText(text);
    titleLabel_->updateText();
}

void TreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus;
    opt.showDecorationSelected = true;
    // Text, icon and icon size are saved before they are blanked; left in the option, the style
    // would draw them beneath the row widget's own.
    QString text = opt.text;
    const QIcon icon = opt.icon;
    opt.text.clear();
    opt.icon = QIcon();
    const QSize decorationSize = opt.decorationSize;
    opt.decorationSize = QSize(-1, -1);
    treeRowStyle(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    if (!index.isValid() || !itemContainer_)
        return;
    if (text.isEmpty())
        text = index.data(Qt::DisplayRole).toString();

    const int w = decorationSize.width();
    // iconColumns_ starts empty, so no column shows an icon until setIconColumns() names it. A
    // hidden label takes no room in the layout, and the title moves to the left edge.
    if (w >= 1 && iconColumns_.contains(index.column())) {
        iconLabel_->setVisible(true);
        iconLabel_->setFixedWidth(w);
        if (icon.isNull()) {
            // Rows without an icon keep their titles in line with the others.
            if (placeholderPixmap_.size() != decorationSize) {
                placeholderPixmap_ = QPixmap(decorationSize);
                placeholderPixmap_.fill(Qt::transparent);
            }
            iconLabel_->setPixmap(placeholderPixmap_);
        } else {
            // QIcon may hand back a pixmap smaller than asked for, say 16 pixels for a width of
            // 24; scaling brings it to the full width.
            iconLabel_->setPixmap(icon.pixmap(QSize(w, w), QIcon::Normal, QIcon::On)
                                      .scaledToWidth(w, Qt::SmoothTransformation));
        }
        iconLabel_->setAlignment(option.decorationAlignment);
    } else {
        iconLabel_->setVisible(false);
    }

    titleLabel_->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        fillTitle(text, opt.textElideMode);
        titleLabel_->setAlignment(option.displayAlignment);
    }

    painter->save();
    // The container renders from its own origin, so the painter is moved to the row; restore()
    // undoes this for the next one.
    painter->translate(option.rect.topLeft());
    // Without eliding, the container may grow past the row's rectangle to its full contents.
    // Otherwise it is pinned to the rectangle, which limits the title's width, and the layout is
    // run at once because rendering follows directly.
    if (opt.textElideMode == Qt::ElideNone) {
        itemContainer_->setMinimumSize(0, 0);
        itemContainer_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        itemContainer_->adjustSize();
    } else {
        itemContainer_->setFixedSize(option.rect.size());
        itemContainer_->layout()->activate();
    }
    // Only the children are drawn: the container's own background would cover the panel.
    itemContainer_->render(painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    painter->restore();
}

QSize TreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    if (!index.isValid() || !itemContainer_)
        return base;
    const bool iconShown = iconColumns_.contains(index.column());
    iconLabel_->setVisible(iconShown);
    if (iconShown) {
        int w = option.decorationSize.width();
        if (w == 0)
            w = itemContainer_->style()->pixelMetric(QStyle::PM_ListViewIconSize);
        iconLabel_->setFixedWidth(w);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    titleLabel_->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        fillTitle(text, Qt::ElideNone);
    // A fixed size from the last paint would keep the measure from following the text.
    itemContainer_->setMinimumSize(0, 0);
    itemContainer_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    itemContainer_->adjustSize();
    // The width is the container's alone, the height the largest of three: with 18 from the base,
    // an icon of 16 and a container of 22, the row asks for 22.
    return QSize(itemContainer_->width(),
                 std::max({base.height(), option.decorationSize.height(), itemContainer_->height()}));
}
