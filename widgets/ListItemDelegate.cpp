/*
 * Paints each row by filling one shared set of labels and rendering them to a pixmap. A paint
 * draws the style's panel, reads the row from its index and looks for a stored pixmap by key; only
 * a miss fills, colours, lays out and renders the labels. Size hints use the same labels, so these
 * hold whichever row came last and nothing may rely on them between calls. A new arrangement
 * empties the pixmap store, while the other settings are part of the key.
 */
#include "widgets/ListItemDelegate.h"

#include "app/WidgetUtils.h"
#include "widgets/FuzzyMatcher.h"
#include "widgets/HtmlLabel.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace {

// Far outside any screen: the row widget is only ever rendered, never shown.
const QPoint kListItemOffScreen(-16777215, -16777215);

// These numbers must stay equal to the ones in ListModel::Role, under which the rows store their
// values.
constexpr int kSubtitleRole = Qt::UserRole + 1;
constexpr int kTipRole = Qt::UserRole + 2;
constexpr int kCategoryRole = Qt::UserRole + 3;
constexpr int kArrowRole = Qt::UserRole + 6;

// The style sheet selects a label by its object name. Plain text shows markup characters in an
// item's text as they are written.
HtmlLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new HtmlLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setElideMode(Qt::ElideNone);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->move(kListItemOffScreen);
    label->hide();
    return label;
}

// Shown exactly when there is text; the text is only replaced when it changed.
void setItemLabelText(HtmlLabel* label, const QString& text)
{
    label->setVisible(!text.isEmpty());
    if (!text.isEmpty() && label->storedText() != text)
        label->setText(text);
}

// Rules that select on a dynamic property are not applied again when the property changes; taking
// the style off and on makes them match the new value.
void repolishListItem(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

ListItemDelegate::ListItemDelegate(QWidget* view)
    : EditDelegate(view)
    , matcher_(std::make_unique<FuzzyMatcher>(0))
{
    Q_ASSERT(view);
    titleLabel_ = makeLabel(view, "TitleLabel");
    subtitleLabel_ = makeLabel(view, "SubtitleLabel");
    iconLabel_ = makeLabel(view, "IconLabel");
    tipLabel_ = makeLabel(view, "TipLabel");
    arrowLabel_ = makeLabel(view, "ArrowLabel");
    dummyArrowLabel_ = makeLabel(view, "DummyArrowLabel");
    categoryLabel_ = makeLabel(view, "CategoryLabel");
    subtitleLabel_->setElideMode(Qt::ElideRight);
    // However long, a subtitle yields the room the title needs.
    subtitleLabel_->setMinimumWidth(1);
    titleLabel_->setMatcher(matcher_.get());
    arrowLabel_->setText(QString(QChar(0x25B8)));

    container_ = new QWidget(view);
    container_->setObjectName(QStringLiteral("ItemContainer"));
    container_->move(kListItemOffScreen);
    container_->hide();
    layout_ = new QHBoxLayout(container_);
    singleLine_ = true;
    relayout();
    // A new style, palette or font changes how every row looks.
    view->installEventFilter(this);
}

bool ListItemDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The render key covers the option's font and palette but not the style sheet, so pixmaps
    // drawn under the old look have to be dropped here.
    if (watched == parent()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::StyleChange || type == QEvent::PaletteChange || type == QEvent::FontChange)
            renderedRows_.clear();
    }
    return EditDelegate::eventFilter(watched, event);
}

// Defined here, where FuzzyMatcher is a complete type, as the unique_ptr needs to delete it.
ListItemDelegate::~ListItemDelegate() = default;

void ListItemDelegate::setFilterText(const QString& text)
{
    matcher_->setPattern(text.trimmed().toStdString());
}

void ListItemDelegate::setMatchMode()
{
    matcher_->setMode(FuzzyMatcher::FuzzyWordStart);
}

void ListItemDelegate::setSingleLine(bool singleLine)
{
    singleLine_ = singleLine;
    relayout();
}

void ListItemDelegate::setIconPosition(int position)
{
    if (position != Near && position != Far)
        return;
    iconPosition_ = position;
    relayout();
}

void ListItemDelegate::setSubtitlePosition(int position)
{
    if (position != Near && position != Far)
        return;
    subtitlePosition_ = position;
    relayout();
}

// Builds the row layout anew for the current settings. The spacer and the subtitle slot belong to
// the layout being cleared, so both must be assigned again before fillRow uses them; the labels
// are reused.
void ListItemDelegate::relayout()
{
    renderedRows_.clear();
    clearLayout(layout_, false);
    spacer_ = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // With a spacing of 6, a single line gets margins of 6 at the sides and 2 above and below; two
    // lines get 6 all round.
    const int s = container_->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    // The subtitle is elided at its end: its beginning says what the entry is.
    subtitleLabel_->setAlignment((subtitlePosition_ == Far && singleLine_ ? Qt::AlignRight : Qt::AlignLeft) |
                                 Qt::AlignVCenter);
    if (singleLine_) {
        layout_->setContentsMargins(s, s / 3, s, s / 3);
        layout_->addWidget(categoryLabel_);
        layout_->addWidget(titleLabel_);
        if (subtitlePosition_ == Far)
            layout_->addItem(spacer_);
        layout_->addWidget(subtitleLabel_);
        subtitleSlot_ = layout_->itemAt(layout_->count() - 1);
        if (subtitlePosition_ != Far)
            layout_->addItem(spacer_);
    } else {
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(titleLabel_);
        column->addWidget(subtitleLabel_);
        layout_->setContentsMargins(s, s, s, s);
        layout_->addWidget(categoryLabel_);
        layout_->addLayout(column);
        layout_->addItem(spacer_);
        subtitleSlot_ = column;
    }
    layout_->addWidget(tipLabel_);
    layout_->addWidget(arrowLabel_);
    layout_->addWidget(dummyArrowLabel_);
    // Index 1 is just after the category label, which comes first in both arrangements, so a near
    // icon stands before the title or its column.
    if (iconPosition_ == Near)
        layout_->insertWidget(1, iconLabel_);
    else
        layout_->addWidget(iconLabel_);
}

ListItemDelegate::RowContent ListItemDelegate::readRow(const QStyleOptionViewItem& option,
                                                      const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    RowContent row;
    row.title = opt.text;
    if (row.title.isEmpty())
        row.title = index.data(Qt::DisplayRole).toString();
    row.iconSize = opt.decorationSize.width();
    row.icon = opt.icon;
    row.decorationAlignment = opt.decorationAlignment;
    row.displayAlignment = opt.displayAlignment;
    // A part that is switched off reads as empty, which makes setItemLabelText hide its label.
    row.subtitle = showSubtitle_ ? index.data(kSubtitleRole).toString() : QString();
    row.tip = showTip_ ? index.data(kTipRole).toString() : QString();
    row.arrow = index.data(kArrowRole).toBool();
    if (showCategory_)
        row.category = index.data(kCategoryRole).toString();
    // The shortcut replaces the row's own tip and shows even with tips switched off. Row 0 reads
    // Alt+1 and row 8 reads Alt+9, matching the keys that ListView::eventFilter takes.
    if (auto* view = qobject_cast<ListView*>(parent())) {
        if (view->altShortcuts() && index.row() < view->visibleRows())
            row.tip = QStringLiteral("Alt+%1").arg(index.row() + 1);
    }
    return row;
}

void ListItemDelegate::fillRow(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    fillRow(readRow(option, index));
}

// Const, yet it changes the shared labels: each part must be set or hidden here, or it would show
// what the previous row left.
void ListItemDelegate::fillRow(const RowContent& row) const
{
    categoryLabel_->setVisible(showCategory_);
    if (showCategory_) {
        if (categoryLabel_->storedText() != row.category)
            categoryLabel_->setText(row.category);
        categoryLabel_->setAlignment(row.displayAlignment);
        categoryLabel_->setProperty("category", row.category);
        repolishListItem(categoryLabel_);
    }

    const int iconSize = row.iconSize;
    const bool iconShown = iconSize >= 1 && showIcon_;
    iconLabel_->setVisible(iconShown);
    if (iconShown) {
        iconLabel_->setFixedWidth(iconSize);
        // A row without an icon gets a transparent picture of the same size, so its title starts
        // where the others do.
        if (row.icon.isNull()) {
            QPixmap blank(iconSize, iconSize);
            blank.fill(Qt::transparent);
            iconLabel_->setPixmap(blank);
        } else {
            // An icon may hold no picture as large as asked: one 16 pixels wide in a slot of 24 is
            // scaled up to 24.
            iconLabel_->setPixmap(row.icon.pixmap(QSize(iconSize, iconSize), QIcon::Normal, QIcon::Off)
                                      .scaledToWidth(iconSize, Qt::SmoothTransformation));
        }
        iconLabel_->setAlignment(row.decorationAlignment);
    }

    setItemLabelText(titleLabel_, row.title);
    setItemLabelText(subtitleLabel_, row.subtitle);
    setItemLabelText(tipLabel_, row.tip);

    // While arrows are on, exactly one of the two labels is visible: a row without an arrow keeps
    // an empty slot of the same width, so the tips line up.
    if (showArrow_) {
        arrowLabel_->setVisible(row.arrow);
        // The arrow's laid-out width: a hidden arrow may never have been laid out.
        dummyArrowLabel_->setFixedWidth(arrowLabel_->sizeHint().width());
        dummyArrowLabel_->setVisible(!row.arrow);
    } else {
        arrowLabel_->setVisible(false);
        dummyArrowLabel_->setVisible(false);
    }

    // A shown subtitle takes all the room the row has left, so that it is
    // elided to that room and not to the width of the row painted before.
    const bool fills = !row.subtitle.isEmpty();
    layout_->setStretch(layout_->indexOf(spacer_), fills ? 0 : 1);
    layout_->setStretch(layout_->indexOf(subtitleSlot_), fills ? 1 : 0);
}

QString ListItemDelegate::renderKey(const RowContent& row, const QStyleOptionViewItem& option, qreal ratio) const
{
    const QStyle::State state =
        option.state & (QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_Enabled | QStyle::State_Active);
    // The separator keeps neighbouring texts apart: without it, title "ab" with subtitle "c" and
    // title "a" with subtitle "bc" would share a key.
    const QChar gap(0x1F);
    // The ninth number packs the arrow into bit 0, the decoration alignment from bit 1 and the
    // display alignment from bit 9: an arrow with left and vertically centred (129) for both gives
    // 1 + 258 + 66048 = 66307. The closing settings need no gaps, as each is a single digit.
    return row.title + gap + row.subtitle + gap + row.tip + gap + row.category + gap + matcher_->pattern() + gap
        + option.font.key() + gap
        + QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
              .arg(QString::number(row.icon.cacheKey()), QString::number(row.iconSize),
                   QString::number(option.rect.width()), QString::number(option.rect.height()),
                   QString::number(int(state)), QString::number(option.palette.cacheKey()),
                   QString::number(ratio), QString::number(matcher_->mode()),
                   QString::number(int(row.arrow) | int(row.decorationAlignment) << 1
                                   | int(row.displayAlignment) << 9))
        + QStringLiteral(" %1%2%3%4%5%6%7%8")
              .arg(int(singleLine_))
              .arg(int(showArrow_))
              .arg(int(showCategory_))
              .arg(int(showIcon_))
              .arg(int(showSubtitle_))
              .arg(int(showTip_))
              .arg(iconPosition_)
              .arg(subtitlePosition_);
}

void ListItemDelegate::inkRow(const QStyleOptionViewItem& option) const
{
    // The labels write in the view's ink, which on a selected row would stand
    // dark on the selection: there they take the selection's text colour (the
    // matched characters keep the marks they carry). The ink goes in as the
    // row's own style sheet, since the themes' style sheet overrides a palette
    // set on a widget; it is set only when it changes, as each setting
    // polishes the row again.
    QString sheet;
    if (option.state & QStyle::State_Selected) {
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QColor ink = option.palette.color(group, QPalette::HighlightedText);
        sheet = QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); }")
                    .arg(ink.red())
                    .arg(ink.green())
                    .arg(ink.blue())
                    .arg(ink.alpha());
    }
    // For an unselected row the sheet is empty, which takes off the colour that a selected row
    // painted earlier left on the shared widget.
    if (container_->styleSheet() != sheet)
        container_->setStyleSheet(sheet);
}

void ListItemDelegate::drawRowPanel(QPainter* painter, QStyleOptionViewItem option)
{
    option.state &= ~QStyle::State_HasFocus;
    option.showDecorationSelected = true;
    option.text.clear();
    option.icon = QIcon();
    option.decorationSize = QSize(-1, -1);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);
}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // The panel goes straight to the painter on each call and is not part of the stored pixmap; an
    // invalid index gets the panel alone.
    initStyleOption(&opt, index);
    drawRowPanel(painter, opt);

    if (!index.isValid())
        return;
    // Laying out a row's labels is the dear part of painting it: a row drawn
    // before with the same texts, highlight, size and state is drawn again
    // from what it looked like then.
    const RowContent row = readRow(option, index);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QString key = renderKey(row, option, ratio);
    if (const QPixmap* drawn = renderedRows_.object(key)) {
        painter->drawPixmap(option.rect.topLeft(), *drawn);
        return;
    }
    fillRow(row);
    inkRow(option);
    container_->setFixedSize(option.rect.size());
    // Two passes around the text update: the first gives the labels the widths this row leaves
    // them, the second places them again should their size hints have changed.
    layout_->activate();
    for (HtmlLabel* label : container_->findChildren<HtmlLabel*>())
        label->updateText();
    layout_->activate();
    auto* image = new QPixmap(option.rect.size() * ratio);
    image->setDevicePixelRatio(ratio);
    image->fill(Qt::transparent);
    {
        // The scope ends this painter before the pixmap is drawn elsewhere. DrawChildren alone
        // leaves out the container's own background, so the panel shows through.
        QPainter rowPainter(image);
        container_->render(&rowPainter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    }
    // Drawn before the insert, which hands the pixmap to the cache to own and delete. Each counts
    // as 1 of the 256 allowed; beyond that the least recently used go.
    painter->drawPixmap(option.rect.topLeft(), *image);
    renderedRows_.insert(key, image);
}

QSize ListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Measured with this row's own texts: the labels hold the row painted last.
    if (index.isValid())
        fillRow(option, index);
    // The title column caches its size apart from the row.
    subtitleSlot_->invalidate();
    layout_->invalidate();
    // The tallest of the three wins: a style height of 20, an icon of 16 and a layout of 28 give
    // 28.
    return QSize(option.rect.width(),
                 std::max({QStyledItemDelegate::sizeHint(option, index).height(),
                           option.decorationSize.height(), layout_->sizeHint().height()}));
}
