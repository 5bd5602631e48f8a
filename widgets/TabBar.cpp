#include "widgets/TabBar.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QToolButton>

#include <algorithm>

namespace {

const char* const StateProperty = "state";

QString prefixFor(int position)
{
    return QString::number(position + 1) + QLatin1Char('.');
}

QString stripPrefix(const QString& text)
{
    const int dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.mid(dot + 1);
}

void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

TabBar::TabBar(QWidget* parent)
    : QTabBar(parent)
{
    textLabel_ = new QLabel(this);
    textLabel_->setObjectName(QStringLiteral("TextLabel"));
    textLabel_->hide();
    updateCloseSide();
    setShowSelectedTabCloseButtonOnly(true);
    connect(this, &QTabBar::currentChanged, this, &TabBar::onCurrentChanged);
    connect(this, &QTabBar::tabMoved, this, &TabBar::onTabMoved);
}

bool TabBar::isNumberedPosition(int position) const
{
    if (numbering_ == QLatin1String("All"))
        return true;
    return numbering_ == QLatin1String("FirstNine") && position <= 9;
}

void TabBar::ensureListSize(int index)
{
    // Tabs can reach the base class without passing insertTab (a caller of the
    // base interface); the lists are grown on demand so they never lag behind.
    const int size = std::max(index + 1, count());
    if (numbered_.size() < size)
        numbered_.resize(size);
    if (colors_.size() < size)
        colors_.resize(size);
    if (states_.size() < size)
        states_.resize(size);
}

int TabBar::insertTab(int index, const QIcon& icon, const QString& text)
{
    if (index < 0 || index > count())
        index = count();
    ensureListSize(count() - 1);
    const bool numbered = isNumberedPosition(index);
    colors_.insert(index, QColor());
    states_.insert(index, QString());
    numbered_.insert(index, numbered);
    const int position = QTabBar::insertTab(index, icon, numbered ? prefixFor(index) + text : text);
    if (numbered)
        renumberTabs(position, count());
    return position;
}

void TabBar::removeTab(int index)
{
    if (index >= 0) {
        if (index < numbered_.size())
            numbered_.remove(index);
        if (index < colors_.size())
            colors_.remove(index);
        if (index < states_.size())
            states_.remove(index);
    }
    QTabBar::removeTab(index);
    if (isNumberedPosition(index))
        renumberTabs(index, count());
}

void TabBar::setTabTitle(int index, const QString& text)
{
    if (index < 0 || index >= count())
        return;
    ensureListSize(index);
    const bool numbered = isNumberedPosition(index);
    numbered_[index] = numbered;
    const QString full = numbered ? prefixFor(index) + text : text;
    if (full != tabText(index))
        QTabBar::setTabText(index, full);
}

QString TabBar::tabTitle(int index) const
{
    const QString text = tabText(index);
    if (!text.isEmpty() && index >= 0 && index < numbered_.size() && numbered_.at(index))
        return stripPrefix(text);
    return text;
}

void TabBar::renumberTabs(int first, int last)
{
    if (first == last)
        return;
    const int top = count() - 1;
    first = std::max(std::min(first, top), 0);
    last = std::max(std::min(last, top), 0);
    if (last < first)
        std::swap(first, last);
    if (count() == 0)
        return;
    ensureListSize(last);
    for (int position = first; position <= last; ++position) {
        QString text = tabText(position);
        if (!text.isEmpty() && numbered_.at(position))
            text = stripPrefix(text);
        setTabTitle(position, text);
    }
}

void TabBar::setShowSequenceNumbers(const QString& mode)
{
    if (mode == numbering_)
        return;
    numbering_ = mode;
    renumberTabs(0, count());
}

void TabBar::setTabColor(int index, const QColor& color)
{
    if (index < 0 || index >= count())
        return;
    ensureListSize(index);
    if (colors_.at(index) == color)
        return;
    colors_[index] = color;
    update(tabRect(index));
}

QColor TabBar::tabColor(int index) const
{
    return index >= 0 && index < colors_.size() ? colors_.at(index) : QColor();
}

void TabBar::setTabState(int index, const QString& state)
{
    if (index < 0 || index >= count())
        return;
    ensureListSize(index);
    if (states_.at(index) == state)
        return;
    states_[index] = state;
    if (state.isEmpty()) {
        dropCloseButton(index);
    } else if (!selectedOnly_ || index == currentIndex()) {
        QToolButton* button = closeButton(index);
        if (button) {
            button->setProperty(StateProperty, state);
        } else {
            button = createCloseButton(state);
            setCloseButton(index, button);
        }
        repolish(button);
    }
    update(tabRect(index));
}

QString TabBar::tabState(int index) const
{
    return index >= 0 && index < states_.size() ? states_.at(index) : QString();
}

void TabBar::setShowSelectedTabCloseButtonOnly(bool on)
{
    selectedOnly_ = on;
    for (int i = 0; i < count(); ++i) {
        const bool wanted = !on || i == currentIndex();
        if (!closeButton(i)) {
            if (wanted)
                setCloseButton(i, createCloseButton(tabState(i)));
        } else if (!wanted) {
            dropCloseButton(i);
        }
    }
    update();
}

void TabBar::setHighlightTopLeft(const QSize& size)
{
    highlightTopLeft_ = size;
    update();
}

void TabBar::setHighlightBottomRight(const QSize& size)
{
    highlightBottomRight_ = size;
    update();
}

QToolButton* TabBar::closeButton(int index) const
{
    return qobject_cast<QToolButton*>(tabButton(index, closeSide_));
}

void TabBar::setCloseButton(int index, QWidget* widget)
{
    setTabButton(index, closeSide_, widget);
}

void TabBar::setTabButton(int index, ButtonPosition side, QWidget* widget)
{
    if (index < 0 || index >= count())
        return;
    if (QWidget* previous = tabButton(index, side))
        previous->hide();
    if (widget) {
        widget->setParent(this);
        widget->lower();
        widget->show();
    }
    // The base class lays the tabs out here at once; without its private
    // layout-dirty flag there is no way to defer that.
    QTabBar::setTabButton(index, side, widget);
    update();
}

QToolButton* TabBar::createCloseButton(const QString& state)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("CloseButton"));
    button->setToolTip(tr("Close Tab"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(StateProperty, state);
    connect(button, &QToolButton::clicked, this, &TabBar::onCloseClicked);
    return button;
}

void TabBar::dropCloseButton(int index)
{
    QToolButton* button = closeButton(index);
    if (!button)
        return;
    QTabBar::setTabButton(index, closeSide_, nullptr);
    button->hide();
    button->deleteLater();
}

void TabBar::updateCloseSide()
{
    const auto side = static_cast<ButtonPosition>(style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
    if (side == closeSide_)
        return;
    for (int i = 0; i < count(); ++i) {
        auto* button = qobject_cast<QToolButton*>(tabButton(i, closeSide_));
        if (!button)
            continue;
        QTabBar::setTabButton(i, closeSide_, nullptr);
        setTabButton(i, side, button);
    }
    closeSide_ = side;
}

void TabBar::onCurrentChanged(int index)
{
    if (selectedOnly_) {
        for (int i = 0; i < count(); ++i) {
            if (i != index)
                dropCloseButton(i);
        }
        if (index >= 0 && !tabState(index).isEmpty() && !closeButton(index))
            setCloseButton(index, createCloseButton(tabState(index)));
    }
}

void TabBar::onTabMoved(int from, int to)
{
    ensureListSize(std::max(from, to));
    std::swap(numbered_[from], numbered_[to]);
    std::swap(colors_[from], colors_[to]);
    std::swap(states_[from], states_[to]);
    if (pressedIndex_ == from)
        pressedIndex_ = to;
    renumberTabs(from, to);
}

void TabBar::onCloseClicked()
{
    QObject* button = sender();
    for (int i = 0; i < count(); ++i) {
        if (tabButton(i, closeSide_) == button) {
            emit tabCloseRequested(i);
            return;
        }
    }
}

void TabBar::setCurrentIndex(int index)
{
    QTabBar::setCurrentIndex(index);
}

int TabBar::tabAt(const QPoint& point) const
{
    return QTabBar::tabAt(point);
}

bool TabBar::event(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        updateCloseSide();
    return QTabBar::event(event);
}

void TabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    emit tabLayoutChanged();
}

void TabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressedIndex_ = QTabBar::tabAt(event->pos());
        pressPos_ = event->pos();
    }
    QTabBar::mousePressEvent(event);
}

void TabBar::mouseMoveEvent(QMouseEvent* event)
{
    if (isMovable() && pressedIndex_ >= 0 && (event->buttons() & Qt::LeftButton)
        && (event->pos() - pressPos_).manhattanLength() > QApplication::startDragDistance())
        dragging_ = true;
    QTabBar::mouseMoveEvent(event);
}

void TabBar::mouseReleaseEvent(QMouseEvent* event)
{
    QTabBar::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        pressedIndex_ = -1;
        update();
    }
}

void TabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int spacing = style()->proxy()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, nullptr);
    // While a tab is dragged the base class shows it on a widget of its own.
    const int selected = dragging_ ? pressedIndex_ : currentIndex();
    for (int i = 0; i < count(); ++i) {
        if (i != selected)
            drawTab(painter, i, spacing);
    }
    if (selected >= 0 && selected < count() && !dragging_)
        drawTab(painter, selected, spacing);
}

void TabBar::drawTab(QPainter& painter, int index, int spacing)
{
    QStyleOptionTab option;
    initStyleOption(&option, index);
    if (option.rect.left() < 0 && option.rect.right() < 0)
        return;
    style()->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, this);

    const QColor color = tabColor(index);
    if (color.isValid()) {
        const QRect fill = option.rect.adjusted(highlightTopLeft_.width(), highlightTopLeft_.height(),
                                                -highlightBottomRight_.width(), -highlightBottomRight_.height());
        painter.fillRect(fill, color);
    }

    if (!option.icon.isNull()) {
        QSize requested = option.iconSize;
        if (requested.width() < 0 || requested.height() < 0) {
            const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
            requested = QSize(side, side);
        }
        const QSize actual = option.icon.actualSize(requested).boundedTo(requested);
        const QIcon::Mode mode = (option.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled;
        const QIcon::State state = (option.state & QStyle::State_Selected) ? QIcon::On : QIcon::Off;
        const QPixmap pixmap = option.icon.pixmap(option.iconSize, mode, state);
        const int top = (option.rect.top() + option.rect.bottom()) / 2 - actual.height() / 2;
        painter.drawPixmap(QRect(QPoint(option.rect.left() + spacing, top), actual), pixmap);
    }

    const QRect textRect =
        style()->subElementRect(QStyle::SE_TabBarTabText, &option, this).adjusted(spacing, 0, -spacing, 0);

    const QString state = tabState(index);
    if (textLabel_->property(StateProperty).toString() != state) {
        textLabel_->setProperty(StateProperty, state);
        repolish(textLabel_);
    }
    painter.setFont(textLabel_->font());
    const QString text = textLabel_->fontMetrics().elidedText(tabText(index), elideMode(),
                                                              textRect.right() - textRect.left() + 1, 0);
    style()->proxy()->drawItemText(&painter, textRect, static_cast<int>(textLabel_->alignment()),
                                   textLabel_->palette(), textLabel_->isEnabled(), text, QPalette::WindowText);
}
