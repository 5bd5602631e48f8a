#include "widgets/ListItemDelegate.h"

#include "app/WidgetUtils.h"
#include "widgets/FuzzyMatcher.h"
#include "widgets/HtmlLabel.h"
#include "widgets/ListView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Far outside any screen: the row widget is only ever rendered, never shown.
const QPoint kListItemOffScreen(-16777215, -16777215);

constexpr int kSubtitleRole = Qt::UserRole + 1;
constexpr int kTipRole = Qt::UserRole + 2;
constexpr int kCategoryRole = Qt::UserRole + 3;
constexpr int kArrowRole = Qt::UserRole + 6;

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
}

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

void ListItemDelegate::relayout()
{
    clearLayout(layout_, false);
    spacer_ = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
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
    if (iconPosition_ == Near)
        layout_->insertWidget(1, iconLabel_);
    else
        layout_->addWidget(iconLabel_);
}

void ListItemDelegate::fillRow(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QString title = opt.text;
    if (title.isEmpty())
        title = index.data(Qt::DisplayRole).toString();
    const int iconSize = opt.decorationSize.width();
    const QString subtitle = showSubtitle_ ? index.data(kSubtitleRole).toString() : QString();
    QString tip = showTip_ ? index.data(kTipRole).toString() : QString();
    const bool arrow = index.data(kArrowRole).toBool();

    if (auto* view = qobject_cast<ListView*>(parent())) {
        if (view->altShortcuts() && index.row() < view->visibleRows())
            tip = QStringLiteral("Alt+%1").arg(index.row() + 1);
    }

    categoryLabel_->setVisible(showCategory_);
    if (showCategory_) {
        const QString category = index.data(kCategoryRole).toString();
        if (categoryLabel_->storedText() != category)
            categoryLabel_->setText(category);
        categoryLabel_->setAlignment(opt.displayAlignment);
        categoryLabel_->setProperty("category", category);
        repolishListItem(categoryLabel_);
    }

    const bool iconShown = iconSize >= 1 && showIcon_;
    iconLabel_->setVisible(iconShown);
    if (iconShown) {
        iconLabel_->setFixedWidth(iconSize);
        if (opt.icon.isNull()) {
            QPixmap blank(iconSize, iconSize);
            blank.fill(Qt::transparent);
            iconLabel_->setPixmap(blank);
        } else {
            iconLabel_->setPixmap(opt.icon.pixmap(QSize(iconSize, iconSize), QIcon::Normal, QIcon::Off)
                                      .scaledToWidth(iconSize, Qt::SmoothTransformation));
        }
        iconLabel_->setAlignment(opt.decorationAlignment);
    }

    setItemLabelText(titleLabel_, title);
    setItemLabelText(subtitleLabel_, subtitle);
    setItemLabelText(tipLabel_, tip);

    if (showArrow_) {
        arrowLabel_->setVisible(arrow);
        // The arrow's laid-out width: a hidden arrow may never have been laid out.
        dummyArrowLabel_->setFixedWidth(arrowLabel_->sizeHint().width());
        dummyArrowLabel_->setVisible(!arrow);
    } else {
        arrowLabel_->setVisible(false);
        dummyArrowLabel_->setVisible(false);
    }

    // A shown subtitle takes all the room the row has left, so that it is
    // elided to that room and not to the width of the row painted before.
    const bool fills = !subtitle.isEmpty();
    layout_->setStretch(layout_->indexOf(spacer_), fills ? 0 : 1);
    layout_->setStretch(layout_->indexOf(subtitleSlot_), fills ? 1 : 0);
}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus;
    opt.showDecorationSelected = true;
    opt.text.clear();
    opt.icon = QIcon();
    opt.decorationSize = QSize(-1, -1);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    if (!index.isValid())
        return;
    fillRow(option, index);

    painter->save();
    painter->translate(option.rect.topLeft());
    container_->setFixedSize(option.rect.size());
    layout_->activate();
    for (HtmlLabel* label : container_->findChildren<HtmlLabel*>())
        label->updateText();
    layout_->activate();
    container_->render(painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    painter->restore();
}

QSize ListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Measured with this row's own texts: the labels hold the row painted last.
    if (index.isValid())
        fillRow(option, index);
    // The title column caches its size apart from the row.
    subtitleSlot_->invalidate();
    layout_->invalidate();
    return QSize(option.rect.width(),
                 std::max({QStyledItemDelegate::sizeHint(option, index).height(),
                           option.decorationSize.height(), layout_->sizeHint().height()}));
}
