#include "widgets/TabBar.h"

#include "widgets/TabSlideOffsets.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTimer>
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

void repolishTab(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// How long a tab takes to slide one place, as the base class animates it.
constexpr int kSlideMs = 250;

// While it lives the bar answers that it is hidden, so that the base class's
// refresh after a text or button change only marks the layout dirty instead
// of laying every tab out at once; the layout then waits for the next query
// of a tab's rectangle or for the bar's own refresh. Nothing else runs in
// between: the flag is back before the caller goes on.
class LayoutDeferral {
public:
    explicit LayoutDeferral(QWidget* bar)
        : bar_(bar)
        , shown_(bar->testAttribute(Qt::WA_WState_Visible))
    {
        if (shown_)
            bar_->setAttribute(Qt::WA_WState_Visible, false);
    }
    ~LayoutDeferral()
    {
        if (shown_)
            bar_->setAttribute(Qt::WA_WState_Visible, true);
    }
    LayoutDeferral(const LayoutDeferral&) = delete;
    LayoutDeferral& operator=(const LayoutDeferral&) = delete;

private:
    QWidget* bar_;
    bool shown_;
};

// Where a tab ends up when the tab at from moves to to.
int movedIndex(int from, int to, int index)
{
    if (index == from)
        return to;
    if (from < to && index > from && index <= to)
        return index - 1;
    if (to < from && index >= to && index < from)
        return index + 1;
    return index;
}

} // namespace

TabBar::TabBar(QWidget* parent)
    : QTabBar(parent)
    , slides_(std::make_unique<TabSlideOffsets>(this))
{
    textLabel_ = new QLabel(this);
    textLabel_->setObjectName(QStringLiteral("TextLabel"));
    textLabel_->hide();
    updateCloseSide();
    setShowSelectedTabCloseButtonOnly(true);
    connect(this, &QTabBar::currentChanged, this, &TabBar::onCurrentChanged);
    connect(this, &QTabBar::tabMoved, this, &TabBar::onTabMoved);
}

TabBar::~TabBar() = default;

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
    slides_->clear();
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
    slides_->clear();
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
    if (full == tabText(index))
        return;
    {
        // The base class drops the old text's cached size and grabs the new
        // mnemonic; the layout waits for the refresh below.
        LayoutDeferral defer(this);
        QTabBar::setTabText(index, full);
    }
    scheduleRefresh();
}

void TabBar::scheduleRefresh()
{
    if (!refreshTimer_) {
        refreshTimer_ = new QTimer(this);
        refreshTimer_->setSingleShot(true);
        refreshTimer_->setInterval(0);
        // Setting the elide mode is the base class's public way to refresh
        // its layout: lay out, keep the current tab in view, repaint.
        connect(refreshTimer_, &QTimer::timeout, this, [this] { setElideMode(elideMode()); });
    }
    refreshTimer_->start();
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
        repolishTab(button);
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
    if (widget) {
        // Shown while the bar still says it is shown: a child shown under a
        // hidden parent would wait for the parent's next show.
        widget->setParent(this);
        widget->lower();
        widget->show();
    }
    {
        // The base class hides the previous widget and records the new one.
        // It also lays the tabs out once on the spot, which only its private
        // state could avoid; its second layout, the refresh, is deferred.
        LayoutDeferral defer(this);
        QTabBar::setTabButton(index, side, widget);
    }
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
    setTabButton(index, closeSide_, nullptr);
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
        setTabButton(i, closeSide_, nullptr);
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
    slides_->swap(from, to);
    if (pressedIndex_ >= 0) {
        const int pressed = movedIndex(from, to, pressedIndex_);
        if (dragging_ && from < positions_.size() && pressedIndex_ < positions_.size()) {
            // The tab that the drag passed starts where it stood and slides
            // to its new place; the point that the dragged tab's offset is
            // measured from moves with that tab, so it stays under the pointer.
            if (style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0)
                slides_->slide(to, positions_.at(from) - position(to), kSlideMs);
            const int shift = position(pressed) - positions_.at(pressedIndex_);
            if (vertical())
                dragStart_.ry() += shift;
            else
                dragStart_.rx() += shift;
        }
        pressedIndex_ = pressed;
    }
    renumberTabs(from, to);
    if (dragging_)
        rememberPositions();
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
    layoutPending();
    QTabBar::setCurrentIndex(index);
}

int TabBar::tabAt(const QPoint& point) const
{
    layoutPending();
    return QTabBar::tabAt(point);
}

void TabBar::layoutPending() const
{
    // The base class lays out a pending layout before it answers any
    // question about a tab's rectangle, and only then.
    if (count() > 0)
        tabRect(0);
}

bool TabBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
        updateCloseSide();
        break;
    case QEvent::MouseButtonDblClick:
    case QEvent::Move:
    case QEvent::DragMove:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        layoutPending();
        break;
    default:
        break;
    }
    return QTabBar::event(event);
}

QSize TabBar::tabSizeHint(int index) const
{
    // The text is painted in the style's text rectangle less the spacing on
    // either side: the tab is made that much wider, or every title would be
    // elided to nothing.
    QSize size = QTabBar::tabSizeHint(index);
    size.rwidth() += 2 * std::max(textSpacing(), 0);
    return size;
}

int TabBar::textSpacing() const
{
    return style()->proxy()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, nullptr);
}

bool TabBar::vertical() const
{
    switch (shape()) {
    case RoundedWest:
    case RoundedEast:
    case TriangularWest:
    case TriangularEast:
        return true;
    default:
        return false;
    }
}

int TabBar::position(int index) const
{
    const QRect rect = tabRect(index);
    return vertical() ? rect.y() : rect.x();
}

void TabBar::rememberPositions()
{
    positions_.resize(count());
    for (int i = 0; i < count(); ++i)
        positions_[i] = position(i);
}

int TabBar::dragOffset() const
{
    const QPoint moved = dragPointer_ - dragStart_;
    return vertical() ? moved.y() : moved.x();
}

void TabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    emit tabLayoutChanged();
}

void TabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        layoutPending();
        pressedIndex_ = QTabBar::tabAt(event->pos());
        pressPos_ = event->pos();
        dragStart_ = event->pos();
        dragPointer_ = event->pos();
        dragging_ = false;
    }
    QTabBar::mousePressEvent(event);
}

void TabBar::mouseMoveEvent(QMouseEvent* event)
{
    if (isMovable() && pressedIndex_ >= 0 && (event->buttons() & Qt::LeftButton) && !dragging_
        && (event->pos() - pressPos_).manhattanLength() > QApplication::startDragDistance())
        dragging_ = true;
    if (dragging_) {
        rememberPositions();
        // The base class moves the dragged tab only while the left button
        // alone is down.
        if (event->buttons() == Qt::LeftButton)
            dragPointer_ = event->pos();
    }
    QTabBar::mouseMoveEvent(event);
    if (dragging_)
        update();
}

void TabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragging_ && pressedIndex_ >= 0 && pressedIndex_ < count()
        && style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0) {
        // The dropped tab slides from where it was let go, quicker the
        // shorter the way.
        const int length = dragOffset();
        const QRect rect = tabRect(pressedIndex_);
        const int extent = std::max(vertical() ? rect.height() : rect.width(), 1);
        slides_->slide(pressedIndex_, length, std::min(kSlideMs, std::abs(length) * kSlideMs / extent));
    }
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
    const int spacing = textSpacing();
    const bool dragged = dragging_ && pressedIndex_ >= 0 && pressedIndex_ < count();
    const int selected = dragged ? pressedIndex_ : currentIndex();
    for (int i = 0; i < count(); ++i) {
        if (i != selected)
            drawTab(painter, i, spacing, slides_->offset(i));
    }
    if (selected < 0 || selected >= count())
        return;
    if (dragged)
        placeMovingTab(selected);
    else
        drawTab(painter, selected, spacing, slides_->offset(selected));
}

void TabBar::placeMovingTab(int index)
{
    // While a tab is dragged the base class shows it on a widget of its own,
    // which follows the pointer only when it is placed here.
    if (!movingTab_)
        movingTab_ = findMovingTab();
    if (!movingTab_)
        return;
    QRect rect = tabRect(index);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarTabOverlap, nullptr, this);
    if (vertical()) {
        rect.translate(0, dragOffset());
        rect.adjust(0, -overlap, 0, overlap);
    } else {
        rect.translate(dragOffset(), 0);
        rect.adjust(-overlap, 0, overlap, 0);
    }
    movingTab_->setGeometry(rect);
}

QWidget* TabBar::findMovingTab() const
{
    // The base class makes it when a drag starts: a plain widget among the
    // bar's children that is neither the text label nor any tab's button.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == textLabel_ || child->metaObject() != &QWidget::staticMetaObject || !child->isVisible())
            continue;
        bool isButton = false;
        for (int i = 0; i < count() && !isButton; ++i)
            isButton = tabButton(i, LeftSide) == child || tabButton(i, RightSide) == child;
        if (!isButton)
            return child;
    }
    return nullptr;
}

void TabBar::drawTab(QPainter& painter, int index, int spacing, int offset)
{
    QStyleOptionTab option;
    initStyleOption(&option, index);
    if (offset != 0)
        option.rect.translate(vertical() ? QPoint(0, offset) : QPoint(offset, 0));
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
        repolishTab(textLabel_);
    }
    painter.setFont(textLabel_->font());
    const QString text = textLabel_->fontMetrics().elidedText(tabText(index), elideMode(),
                                                              textRect.right() - textRect.left() + 1, 0);
    style()->proxy()->drawItemText(&painter, textRect, static_cast<int>(textLabel_->alignment()),
                                   textLabel_->palette(), textLabel_->isEnabled(), text, QPalette::WindowText);
}
