/*
 * Paints and measures the rows of a tree from one shared source, title(), which returns a title
 * already laid out with its matched characters marked. paint() and sizeHint() each fill a copy of
 * the view's option from the index first, because the option they are given does not yet hold the
 * row's text and icon. The filter is read afresh from the matcher of the tree's own delegate on
 * each call and is part of the cache key, so a new filter needs no clearing here. Row heights are
 * kept apart from titles, as they do not depend on the text.
 */
#include "panes/SessionTreeDelegate.h"

#include "widgets/FuzzyMatcher.h"
#include "widgets/ListItemDelegate.h"
#include "widgets/TreeItemDelegate.h"
#include "widgets/TreeView.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

SessionTreeDelegate::SessionTreeDelegate(TreeView* tree)
    : QStyledItemDelegate(tree)
    , tree_(tree)
{
}

SessionTreeDelegate::~SessionTreeDelegate() = default;

QPalette::ColorGroup SessionTreeDelegate::colorGroup(const QStyleOptionViewItem& option)
{
    if (!(option.state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
}

QColor SessionTreeDelegate::markColor(const QStyleOptionViewItem& option)
{
    const QPalette::ColorGroup group = colorGroup(option);
    const QColor highlight = option.palette.color(group, QPalette::Highlight);
    if (option.state & QStyle::State_Selected)
        return highlight;
    // A quarter of the way from the row's base to the selection colour.
    const QColor base = option.palette.color(group, QPalette::Base);
    // Each channel stays between the two colours: from 255 to 55 gives 255 + (-200) / 4 = 205.
    const auto mix = [](int from, int to) { return from + (to - from) / 4; };
    return QColor(mix(base.red(), highlight.red()), mix(base.green(), highlight.green()),
                  mix(base.blue(), highlight.blue()));
}

int SessionTreeDelegate::spacing() const
{
    // A style may answer -1 when it has no single spacing; clamped, so that margins and widths
    // never shrink below the contents.
    return std::max(0, tree_->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
}

const QTextLayout& SessionTreeDelegate::title(const QString& text, const QStyleOptionViewItem& option) const
{
    FuzzyMatcher* matcher = tree_->itemDelegate()->matcher();
    const QPalette::ColorGroup group = colorGroup(option);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor mark = markColor(option);
    // The separator keeps the parts of the key apart: text "ab" with filter "c" must not meet text
    // "a" with filter "bc".
    const QChar gap(0x1F);
    const QString key = text + gap + matcher->pattern() + gap + option.font.key() + gap
        + QString::number(ink.rgba(), 16) + gap + QString::number(mark.rgba(), 16);
    if (const QTextLayout* known = titles_.object(key))
        return *known;

    auto* layout = new QTextLayout(text, option.font);
    // lastMatchRuns tells of the matcher's latest match, so matchText has to run on this very text
    // just before it. A result of 0 leaves the title plain.
    if (!matcher->pattern().isEmpty() && matcher->matchText(text) != 0) {
        QTextCharFormat marked;
        marked.setFontWeight(QFont::Bold);
        marked.setForeground(ink);
        marked.setBackground(mark);
        QVector<QTextLayout::FormatRange> runs;
        for (const auto& [start, length] : matcher->lastMatchRuns(text.size()))
            runs.append({start, length, marked});
        layout->setFormats(runs);
    }
    layout->setCacheEnabled(true);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    // The cache owns the layout and may delete it at a later insert, so a caller must be done with
    // the returned reference before it asks for another title.
    titles_.insert(key, layout);
    return *layout;
}

void SessionTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const QIcon icon = opt.icon;
    const int iconWidth = opt.decorationSize.width();
    ListItemDelegate::drawRowPanel(painter, opt);
    if (!index.isValid())
        return;

    // The same third that sizeHint adds above and below: with a spacing of 6, a row 24 high leaves
    // a box of 20.
    const int margin = spacing() / 3;
    QRect box = option.rect.adjusted(0, margin, 0, -margin);
    // Rows without an icon keep their titles in line with the others.
    if (iconWidth >= 1) {
        if (!icon.isNull())
            icon.paint(painter, QRect(box.left(), box.top(), iconWidth, box.height()), option.decorationAlignment,
                       QIcon::Normal, QIcon::On);
        box.setLeft(box.left() + iconWidth);
    }
    if (text.isEmpty())
        return;
    const QTextLayout& layout = title(text, opt);
    const qreal height = layout.lineCount() > 0 ? layout.lineAt(0).height() : 0;
    painter->save();
    // The title is one unwrapped line and may be wider than the row; it is cut at the row's edge,
    // within the clip already set.
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->setPen(opt.palette.color(colorGroup(opt), opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                            : QPalette::Text));
    layout.draw(painter, QPointF(box.left(), box.top() + (box.height() - height) / 2));
    painter->restore();
}

QSize SessionTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style's row height for a one-line title depends on the font and the
    // icon, not on the title: asking the style per row measured every title
    // again when the tree fits its column (all rows a short filter shows).
    const QString heightKey = opt.font.key() + QLatin1Char('/') + QString::number(opt.decorationSize.height());
    auto known = rowHeights_.constFind(heightKey);
    if (known == rowHeights_.constEnd())
        known = rowHeights_.insert(heightKey, QStyledItemDelegate::sizeHint(option, index).height());
    const QSize base(0, *known);
    const int margin = spacing() / 3;
    // An icon 16 wide, a spacing of 6 and a title 80.2 wide give 16 + 6 + 81 = 103; rounding up
    // keeps the last character from being cut.
    int width = std::max(0, opt.decorationSize.width()) + spacing();
    int height = opt.decorationSize.height();
    if (!opt.text.isEmpty()) {
        const QTextLayout& layout = title(opt.text, opt);
        if (layout.lineCount() > 0) {
            width += int(std::ceil(layout.lineAt(0).naturalTextWidth()));
            height = std::max(height, int(std::ceil(layout.lineAt(0).height())));
        }
    }
    return QSize(width, std::max(base.height(), height + 2 * margin));
}
