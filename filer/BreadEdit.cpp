/*
 * Shows an address as a row of crumbs painted over a line edit, or as plain editable text. Changes
 * of text, address kind or separator only mark the crumbs as outdated; relayout, started by a
 * timer, rebuilds them if needed and then fits them to the width by shortening, hiding and
 * regrowing. The buttons are hidden and have no position of their own, so painting and hit testing
 * both walk the list and add up widths from the left of the text area. A press on a crumb is
 * reported after a delay, which leaves a double click time to switch to editing instead.
 */
#include "filer/BreadEdit.h"

#include "app/ApplicationTheme.h"
#include "filer/BreadButton.h"
#include "filer/BreadCrumb.h"
#include "kit/KitAddressBar.h"
#include "widgets/SideButton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMetaEnum>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

const QChar kChevronGlyph(0x00AB);
const QChar kArrowGlyph(0x25B8);
const QChar kOpenArrowGlyph(0x25BE);

QString kitIconName(int type)
{
    switch (type) {
    case BreadCrumb::EditorButton:
        return QStringLiteral("tovik::gotoEditor");
    case BreadCrumb::TerminalButton:
        return QStringLiteral("tovik::gotoTerminal");
    case BreadCrumb::FilerButton:
        return QStringLiteral("tovik::gotoFiler");
    case BreadCrumb::PropertyButton:
        return QStringLiteral("tovik::property");
    default:
        return QString();
    }
}

// An unknown state, such as the -1 that a failed key lookup returns, gives an empty name and does
// not index the table.
QString magicIconName(int state)
{
    static const char* const names[] = {"tovik::goto", "tovik::reload", "tovik::stopLoading"};
    return state >= 0 && state <= 2 ? QString::fromLatin1(names[state]) : QString();
}

// Style sheet rules that select on a property are not matched again when the property changes;
// taking the style off and putting it on again does that.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

BreadEdit::BreadEdit(QWidget* parent)
    : LineEdit(parent)
{
    auto makeTimer = [this] {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        return timer;
    };
    clickTimer_ = makeTimer();
    relayoutTimer_ = makeTimer();
    styleTimer_ = makeTimer();
    menuCloseTimer_ = makeTimer();
    connect(clickTimer_, &QTimer::timeout, this, &BreadEdit::onClickTimer);
    connect(relayoutTimer_, &QTimer::timeout, this, &BreadEdit::relayout);
    // A style change goes through two timers: this one waits until the changes stop coming, then
    // the usual relayout is queued.
    connect(styleTimer_, &QTimer::timeout, relayoutTimer_, [this] { relayoutTimer_->start(0); });
    connect(menuCloseTimer_, &QTimer::timeout, this, [] { KitAddressBar::openMenuButton() = nullptr; });
    connect(this, &QLineEdit::textChanged, this, [this] { segmentsDirty_ = true; });

    propertyButton_ = addKitButton(BreadCrumb::PropertyButton, false);
    propertyButton_->setCheckable(true);
    addSeparator(false);
    magicButton_ = addKitButton(BreadCrumb::MagicButton, true);
    // The button has no state property yet, so magicButtonState yields -1, the call is not taken
    // for a repetition, and the first icon gets set.
    setMagicButtonState(BreadCrumb::ReloadState);

    editing_ = false;
    relayoutTimer_->start(0);
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);
    update();
}

BreadEdit::~BreadEdit()
{
    for (BreadButton* button : buttons_)
        button->deleteLater();
}

SideButton* BreadEdit::addKitButton(int type, bool right)
{
    auto* button = new SideButton(this);
    const QMetaEnum types = QMetaEnum::fromType<BreadCrumb::ButtonType>();
    // The type is kept as the name of the enum value, which style sheets can select on; the
    // handlers turn it back into a number with keyToValue.
    button->setProperty("type", QString::fromLatin1(types.valueToKey(type)));
    const QString icon = kitIconName(type);
    if (!icon.isEmpty()) {
        button->setIcon(ApplicationTheme::instance()->icon(icon));
        button->setProperty("iconFile", icon);
    }
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this, [this, button] { onKitButtonClicked(button); });
    addWidget(button, right);
    return button;
}

void BreadEdit::onKitButtonClicked(SideButton* button)
{
    const int type = QMetaEnum::fromType<BreadCrumb::ButtonType>().keyToValue(
        button->property("type").toString().toLatin1().constData());
    const int state = QMetaEnum::fromType<BreadCrumb::MagicButtonState>().keyToValue(
        button->property("state").toString().toLatin1().constData());
    // In the goto state the button stands for the Return key, so the address is committed the same
    // way as by typing.
    if (type == BreadCrumb::MagicButton && state == BreadCrumb::GotoState)
        emit returnPressed();
    else
        emit buttonClicked(button, type, text());
}

int BreadEdit::magicButtonState() const
{
    return QMetaEnum::fromType<BreadCrumb::MagicButtonState>().keyToValue(
        magicButton_->property("state").toString().toLatin1().constData());
}

// The state changes at once and the icon 200 ms after the last change. The timer reads the state
// when it fires, so a quick run from reload to stop and back ends with the reload icon and no
// flicker between.
void BreadEdit::setMagicButtonState(int state)
{
    if (!magicIconTimer_) {
        magicIconTimer_ = new QTimer(this);
        magicIconTimer_->setSingleShot(true);
        const QPointer<SideButton> button(magicButton_);
        connect(magicIconTimer_, &QTimer::timeout, this, [this, button] {
            if (!button)
                return;
            const QString icon = magicIconName(magicButtonState());
            button->setIcon(ApplicationTheme::instance()->icon(icon));
            button->setProperty("iconFile", icon);
            repolish(button);
        });
    }
    if (state == magicButtonState())
        return;
    magicButton_->setProperty(
        "state", QString::fromLatin1(QMetaEnum::fromType<BreadCrumb::MagicButtonState>().valueToKey(state)));
    magicIconTimer_->start(200);
}

void BreadEdit::setAddressKind(AddressKind kind)
{
    // The kind decides whether the root gets a crumb and whether blanks are trimmed, so the same
    // text may need other crumbs.
    if (kind != addressKind_)
        segmentsDirty_ = true;
    addressKind_ = kind;
}

void BreadEdit::setAddress(const QString& text, const QRegularExpression& separator)
{
    setText(text);
    // The same text split another way needs new crumbs too.
    if (separator != separatorPattern_)
        segmentsDirty_ = true;
    separatorPattern_ = separator;
    // Each new address starts without a mark, so markImportant has to be called after this.
    importantMark_ = 0;
    setEditing(false);
    relayoutTimer_->start(0);
}

void BreadEdit::markImportant(bool last)
{
    // 1 marks the last crumb, 2 the crumb whose text equals the host of the URL, and 0 none. While
    // the crumbs are outdated the mark is just noted, and rebuildButtons applies it.
    importantMark_ = last ? 1 : 2;
    if (!segmentsDirty_)
        applyImportantMark();
}

void BreadEdit::setEditText(const QString& text)
{
    setText(text);
    setEditing(true);
}

// Leaving the editing mode queues a layout because fitButtons does nothing while editing, so width
// or text may have changed since the crumbs were last fitted.
void BreadEdit::setEditing(bool editing)
{
    editing_ = editing;
    if (editing)
        selectAll();
    else
        relayoutTimer_->start(0);
    setCursor(editing ? Qt::IBeamCursor : Qt::ArrowCursor);
    setMouseTracking(!editing);
    update();
}

// Returns the addresses of the hidden text crumbs, nearest first. With "/" and "usr" hidden from
// "/usr/lib/x", collapsedCount_ is 4, counting the two arrows, and the result is "/usr/" and then
// "/".
QStringList BreadEdit::crumbPaths() const
{
    QStringList paths;
    for (int i = collapsedCount_; i >= 1; --i) {
        if (buttons_.value(i) && buttons_[i]->property("type").toString() == QLatin1String("TextButton"))
            paths.append(text().left(buttons_[i]->segmentEnd()));
    }
    return paths;
}

BreadButton* BreadEdit::createButton(int type, int segmentEnd, const QString& label)
{
    auto* button = new BreadButton(this);
    button->setProperty("type", QString::fromLatin1(QMetaEnum::fromType<BreadCrumb::ButtonType>().valueToKey(type)));
    button->setSegmentEnd(segmentEnd);
    button->setIcon(QIcon());
    button->setSegmentText(label);
    // Measuring changes the button's style state again and again. The flag makes the style change
    // handlers ignore what it causes, which would otherwise start a new measurement or layout.
    measuring_ = true;
    button->computeWidths();
    measuring_ = false;
    button->installEventFilter(this);
    if (type == BreadCrumb::ChevronButton)
        buttons_.prepend(button);
    else
        buttons_.append(button);
    return button;
}

// Builds the row as the chevron, then text crumbs with an arrow between each two, so text crumbs
// have odd indexes. assignPriorities relies on that.
void BreadEdit::rebuildButtons()
{
    segmentsDirty_ = false;
    for (BreadButton* button : buttons_)
        button->deleteLater();
    buttons_.clear();
    // These may point to buttons that are about to be deleted.
    pressedButton_ = nullptr;
    hoveredButton_ = nullptr;
    collapsedCount_ = 0;

    createButton(BreadCrumb::ChevronButton, 0, QString(kChevronGlyph));
    const QString address = text();
    const int length = address.size();
    // Holds the start and end of each separator, between an empty range at the start and one at
    // the end. "/usr//lib" gives (0,0), (0,1), (4,6) and (9,9); the crumbs are the gaps, here
    // "usr" and "lib", besides the root.
    QVector<QPair<int, int>> ranges;
    ranges.append({0, 0});
    if (separatorPattern_.isValid() && !separatorPattern_.pattern().isEmpty()) {
        auto matches = separatorPattern_.globalMatch(address);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const int start = match.capturedStart();
            const int end = match.capturedEnd();
            if (ranges.size() > 1 && ranges.last().second == start)
                ranges.last().second = end;
            else
                ranges.append({start, end});
        }
    }
    ranges.append({length, length});
    // The root of a local path is a crumb of its own, so that it stays
    // clickable (its menu lists the volumes).
    if (addressKind_ == LocalPathAddress && ranges.size() > 2 && ranges[1].first == 0) {
        // Shows a single "/" even if the path starts with several, while the crumb's address
        // covers them all.
        createButton(BreadCrumb::TextButton, ranges[1].second, address.left(1));
        if (ranges[1].second != length)
            createButton(BreadCrumb::ArrowButton, ranges[1].second, QString(kArrowGlyph));
    }
    for (int i = 1; i < ranges.size(); ++i) {
        const int start = ranges[i].first;
        const int end = ranges[i].second;
        const int previousEnd = ranges[i - 1].second;
        // Skips a separator at the very start, which leaves no text before it, and the empty rest
        // after a trailing separator: "/usr/" ends with the crumb "usr".
        if (start == 0 || start == previousEnd)
            continue;
        // Blanks around a session group's ">" are spacing; in a path they
        // belong to the name, which its crumb then shows by name.
        QString segment = address.mid(previousEnd, start - previousEnd);
        if (addressKind_ != LocalPathAddress)
            segment = segment.trimmed();
        createButton(BreadCrumb::TextButton, end, segment);
        // An arrow needs a separator with more address behind it, so the row never ends with one.
        if (start < end && end != length)
            createButton(BreadCrumb::ArrowButton, end, QString(kArrowGlyph));
    }
    assignPriorities();
    if (importantMark_)
        applyImportantMark();
}

// Sets the order of shortening: middle crumbs first, then the first and the one before the last,
// and the last crumb at the end. With four text crumbs the priorities are 1, 0, 1 and 2. Chevron
// and arrows keep the default 3 and are not cut.
void BreadEdit::assignPriorities()
{
    const int count = buttons_.size();
    for (int i = 1; i < count; i += 2) {
        if (i == 1 || i == count - 3)
            buttons_[i]->setPriority(1);
        else if (i == count - 1)
            buttons_[i]->setPriority(2);
        else
            buttons_[i]->setPriority(0);
    }
}

void BreadEdit::applyImportantMark()
{
    QString host;
    if (importantMark_ == 2)
        host = QUrl(text()).host(QUrl::FullyDecoded);
    const int last = buttons_.size() - 1;
    for (int i = 0; i < buttons_.size(); ++i) {
        BreadButton* button = buttons_[i];
        bool important = false;
        if (importantMark_ == 1)
            important = i == last && i > 0;
        else if (importantMark_ == 2)
            important = !host.isEmpty() && button->property("type").toString() == QLatin1String("TextButton") &&
                button->segmentText() == host;
        if (button->property("important").toBool() != important) {
            button->setProperty("important", important);
            measuring_ = true;
            repolish(button);
            measuring_ = false;
        }
    }
}

void BreadEdit::relayout()
{
    if (segmentsDirty_)
        rebuildButtons();
    fitButtons();
}

// Starts from full length each time, so crumbs grow back when the line gets wider. If shortening
// every text crumb to two characters is not enough, collapseCrumbs hides some.
void BreadEdit::fitButtons()
{
    if (editing_)
        return;
    const int available = lineEditTextRect(this).width();
    int sum = 0;
    measuring_ = true;
    for (BreadButton* button : buttons_) {
        if (button->priority() <= 2 && button->shownLength() != button->fullLength())
            button->applyShownLength(button->fullLength());
        sum += button->width();
    }
    // Two average characters are kept free beside the crumbs. With crumbs of 520 pixels,
    // characters of 7 and 400 available, 134 pixels have to go.
    int overflow = 2 * fontMetrics().averageCharWidth() + sum - available;
    for (int level = 0; level <= 2 && overflow > 0; ++level) {
        QList<BreadButton*> crumbs;
        for (BreadButton* button : buttons_) {
            if (button->priority() == level)
                crumbs.append(button);
        }
        if (crumbs.isEmpty())
            continue;
        std::stable_sort(crumbs.begin(), crumbs.end(),
                         [](BreadButton* a, BreadButton* b) { return a->shownLength() > b->shownLength(); });
        // Cuts the longest crumbs of a level down to the next shorter ones, then all of these
        // together. Lengths 9, 7 and 4 become 8, 7, 4, then 7, 7, 4, then 6, 6, 4. The order by
        // length survives each round, so the inner loop may stop at the first shorter crumb.
        for (int longest = crumbs.first()->shownLength(); longest > 2 && overflow >= 1; --longest) {
            for (BreadButton* button : crumbs) {
                if (overflow < 1 || button->shownLength() < longest)
                    break;
                if (button->shownLength() == longest)
                    overflow -= button->shrinkByOne();
            }
        }
        // Shrinking only counted so far; the text of each button is set once, here.
        for (BreadButton* button : crumbs)
            button->applyShownLength(button->shownLength());
    }
    measuring_ = false;
    collapsedCount_ = 0;
    if (overflow > 0)
        collapseCrumbs(overflow);
    // Crumbs may have moved under the pointer, so a press or hover from before the layout no
    // longer counts. A click still waiting for its timer is dropped with it.
    pressedButton_ = nullptr;
    hoveredButton_ = nullptr;
    update();
}

void BreadEdit::collapseCrumbs(int overflow)
{
    // The last crumb names where the address leads: the crumbs to its left
    // are hidden before it is cut.
    BreadButton* last = buttons_.size() > 1 ? buttons_.last() : nullptr;
    if (last && last->property("type").toString() != QLatin1String("TextButton"))
        last = nullptr;
    const int full = last ? last->fullLength() : 0;
    measuring_ = true;
    if (last && full >= 2 && last->shownLength() != full) {
        // Giving the last crumb its full text back costs room that hiding must now find as well:
        // with 15 pixels missing and a growth from 20 to 60, 55 are missing.
        overflow += last->widthAt(full) - last->width();
        last->applyShownLength(full);
    }
    overflow = hideCrumbsUpTo(buttons_.size() - 1, overflow);
    if (last && overflow >= 1) {
        while (overflow >= 1 && last->shownLength() > 2)
            overflow -= last->shrinkByOne();
        last->applyShownLength(last->shownLength());
    }
    measuring_ = false;
    // Reached with pixels still missing only when the last crumb, cut to two characters, does not
    // fit either; then it may be hidden too.
    overflow = hideCrumbsUpTo(buttons_.size(), overflow);
    if (collapsedCount_ > 0)
        regrowVisibleCrumbs(-overflow);
}

// Hides crumbs from the left and returns the pixels still missing, or a negative number for room
// left over. Buttons 1 to collapsedCount_ are the hidden ones and the chevron at 0 stays, so a
// second call goes on where the first stopped.
int BreadEdit::hideCrumbsUpTo(int end, int overflow)
{
    for (int i = collapsedCount_ + 1; i < end && overflow >= 1; ++i) {
        if (buttons_[i]->property("type").toString() != QLatin1String("TextButton"))
            continue;
        collapsedCount_ = i;
        overflow -= buttons_[i]->width();
        // The arrow behind a hidden crumb goes with it. With 50 pixels missing, a crumb of 30 and
        // its arrow of 12 leave 8, so the next crumb is hidden as well.
        if (i + 1 < buttons_.size() && buttons_[i + 1]->property("type").toString() == QLatin1String("ArrowButton")) {
            ++i;
            collapsedCount_ = i;
            overflow -= buttons_[i]->width();
        }
    }
    return overflow;
}

void BreadEdit::regrowVisibleCrumbs(int room)
{
    // Every crumb was cut to two characters before any was hidden, so hiding
    // usually frees more than was missing: the crumbs still shown take that
    // room back, the last first, in the reverse of the shortening order.
    measuring_ = true;
    for (int level = 2; level >= 0; --level) {
        for (int i = buttons_.size() - 1; i > collapsedCount_; --i) {
            BreadButton* button = buttons_[i];
            if (button->priority() != level)
                continue;
            int shown = button->shownLength();
            const int full = button->fullLength();
            // Adds characters while the next one fits: with 20 pixels of room and 7 for each
            // character, the crumb gets two more and 6 pixels go on to the next crumb.
            while (shown < full && button->widthAt(shown + 1) - button->widthAt(shown) <= room) {
                room -= button->widthAt(shown + 1) - button->widthAt(shown);
                ++shown;
            }
            if (shown != button->shownLength())
                button->applyShownLength(shown);
        }
    }
    measuring_ = false;
}

// Finds the crumb by adding up widths as paintEvent and buttonPosition do. The three have to skip
// the same hidden range, or clicks and menus would land beside the painted crumbs.
BreadButton* BreadEdit::buttonAt(const QPoint& point) const
{
    if (!rect().contains(point))
        return nullptr;
    int x = lineEditTextRect(const_cast<BreadEdit*>(this)).left();
    for (int i = 0; i < buttons_.size(); ++i) {
        if (i >= 1 && i <= collapsedCount_)
            continue;
        const int width = buttons_[i]->width();
        if (point.x() >= x && point.x() < x + width)
            return buttons_[i];
        x += width;
    }
    return nullptr;
}

int BreadEdit::buttonPosition(const QObject* crumb) const
{
    int x = lineEditTextRect(const_cast<BreadEdit*>(this)).left();
    for (int i = 0; i < buttons_.size(); ++i) {
        if (i >= 1 && i <= collapsedCount_)
            continue;
        if (buttons_[i] == crumb)
            return x;
        x += buttons_[i]->width();
    }
    // A crumb that is hidden or not in the list gets the position behind the last visible one.
    return x;
}

QString BreadEdit::addressUpTo(const BreadButton* button) const
{
    return text().left(button->segmentEnd());
}

// While a menu is showing, the crumb it belongs to looks pressed; otherwise it is the one the
// mouse was pressed on.
BreadButton* BreadEdit::activeButton() const
{
    QMenu* menu = KitAddressBar::openMenu();
    if (menu && menu->isVisible())
        return qobject_cast<BreadButton*>(KitAddressBar::openMenuButton().data());
    return pressedButton_;
}

void BreadEdit::paintEvent(QPaintEvent* event)
{
    LineEdit::paintEvent(event);
    if (editing_)
        return;
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    panel.rect = rect();
    // Painted over what the base class has drawn, so that the plain address does not show through
    // between the crumbs.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    const QRect area = lineEditTextRect(this);
    BreadButton* active = activeButton();
    int x = area.left();
    for (int i = 0; i < buttons_.size(); ++i) {
        if (i >= 1 && i <= collapsedCount_)
            continue;
        BreadButton* button = buttons_[i];
        QStyleOptionToolButton option;
        button->fillStyleOption(&option);
        option.rect = QRect(x, 0, button->width(), height());
        // The button's own state says nothing about the mouse, as it is never shown; pressed and
        // hovered come from the pointers kept here.
        option.state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver);
        const QString type = button->property("type").toString();
        const QString arrow = QString(button == active ? kOpenArrowGlyph : kArrowGlyph);
        if (type == QLatin1String("ArrowButton"))
            option.text = arrow;
        else if (type == QLatin1String("ChevronButton"))
            option.text = collapsedCount_ > 0 ? QString(kChevronGlyph) : arrow;
        if (button == active)
            option.state |= QStyle::State_Sunken;
        else if (button == hoveredButton_)
            option.state = (option.state | QStyle::State_MouseOver) & ~QStyle::State_Raised;
        button->style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, button);
        x += button->width();
    }
    if (text().isEmpty() && !placeholderText().isEmpty()) {
        QColor colour = palette().color(QPalette::Text);
        colour.setAlpha(120);
        painter.setPen(colour);
        const QRect room(x, area.top(), qMax(0, area.right() - x), area.height());
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(placeholderText(), Qt::ElideRight, room.width()));
    }
}

void BreadEdit::mousePressEvent(QMouseEvent* event)
{
    if (editing_) {
        LineEdit::mousePressEvent(event);
        return;
    }
    pressedButton_ = nullptr;
    if (event->button() != Qt::LeftButton)
        return;
    if (BreadButton* button = buttonAt(event->pos())) {
        pressedButton_ = button;
        update();
        // Outlasts the double-click interval by 100 ms, so a second click can still stop the first
        // from being reported.
        clickTimer_->start(QApplication::doubleClickInterval() + 100);
    } else {
        setEditing(true);
        setFocus(Qt::MouseFocusReason);
    }
}

void BreadEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (editing_) {
        LineEdit::mouseReleaseEvent(event);
        return;
    }
    // Releasing on another crumb, or beside them, takes the press back. A release on the same
    // crumb changes nothing here, and the timer reports the click.
    if (event->button() == Qt::LeftButton && buttonAt(event->pos()) != pressedButton_) {
        clickTimer_->stop();
        pressedButton_ = nullptr;
        update();
    }
}

void BreadEdit::onClickTimer()
{
    if (BreadButton* button = pressedButton_) {
        const int type = QMetaEnum::fromType<BreadCrumb::ButtonType>().keyToValue(
            button->property("type").toString().toLatin1().constData());
        emit buttonClicked(button, type, addressUpTo(button));
        pressedButton_ = nullptr;
        update();
    }
}

void BreadEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Read before the base class gets the event, so the rest depends on the mode in which the
    // double click began.
    const bool wasEditing = editing_;
    LineEdit::mouseDoubleClickEvent(event);
    if (wasEditing)
        return;
    // Otherwise the first of the two clicks would still be reported as a single one.
    if (clickTimer_->isActive())
        clickTimer_->stop();
    BreadButton* button = buttonAt(event->pos());
    if (!button || button != pressedButton_)
        return;
    setEditing(true);
    setFocus(Qt::MouseFocusReason);
    pressedButton_ = nullptr;
    const int index = buttons_.indexOf(button);
    if (index < 1)
        return;
    if (addressKind_ == LocalPathAddress && index != buttons_.size() - 1) {
        setSelection(0, button->segmentEnd());
    } else {
        const int from = buttons_[index - 1]->segmentEnd();
        setSelection(from, text().size() - from);
    }
}

void BreadEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (editing_) {
        LineEdit::mouseMoveEvent(event);
        return;
    }
    BreadButton* button = buttonAt(event->pos());
    // Moves within one crumb end here, so buttonHovered is sent once for each crumb entered.
    if (button == hoveredButton_)
        return;
    hoveredButton_ = button;
    update();
    QToolTip::hideText();
    if (!button)
        return;
    const int type = QMetaEnum::fromType<BreadCrumb::ButtonType>().keyToValue(
        button->property("type").toString().toLatin1().constData());
    // With a menu around, the hover is reported without a tool tip, which would lie over the menu.
    if (KitAddressBar::openMenu()) {
        emit buttonHovered(button, type, addressUpTo(button));
        return;
    }
    if (button->property("partial").toBool()) {
        const QPoint at(buttonPosition(button), lineEditTextRect(this).bottom());
        // Crumb texts come from hosts and file names: shown as plain text.
        QToolTip::showText(mapToGlobal(at), QStringLiteral("<qt>%1</qt>").arg(button->shownText().toHtmlEscaped()), this);
    }
    emit buttonHovered(button, type, addressUpTo(button));
}

void BreadEdit::enterEvent(QEvent* event)
{
    setCursor(editing_ ? Qt::IBeamCursor : Qt::ArrowCursor);
    LineEdit::enterEvent(event);
}

void BreadEdit::leaveEvent(QEvent* event)
{
    hoveredButton_ = nullptr;
    update();
    LineEdit::leaveEvent(event);
}

void BreadEdit::resizeEvent(QResizeEvent* event)
{
    LineEdit::resizeEvent(event);
    if (!editing_)
        relayoutTimer_->start(0);
}

bool BreadEdit::event(QEvent* event)
{
    const bool handled = LineEdit::event(event);
    // New side widgets change the room the crumbs have.
    if (event->type() == QEvent::LayoutRequest && !editing_)
        relayoutTimer_->start(0);
    return handled;
}

void BreadEdit::changeEvent(QEvent* event)
{
    LineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange && !measuring_)
        styleTimer_->start(200);
}

bool BreadEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* button = qobject_cast<BreadButton*>(watched)) {
        // New fonts or margins make the table of widths wrong, so it is measured again at once.
        // The layout that uses it waits 200 ms, because each button gets its own event.
        if (event->type() == QEvent::StyleChange && !measuring_) {
            measuring_ = true;
            button->computeWidths();
            measuring_ = false;
            styleTimer_->start(200);
        }
        return false;
    }
    if (qobject_cast<SideButton*>(watched)) {
        // Qt offers the focus of a click to the parents of a widget that does not take it.
        // Refusing focus while the pointer is over a side button keeps such a click from focusing
        // the line.
        if (event->type() == QEvent::Enter)
            setFocusPolicy(Qt::NoFocus);
        else if (event->type() == QEvent::Leave)
            setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (qobject_cast<QMenu*>(watched) && event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        // Moves over this line while a menu is open are handled as its own and kept from the menu;
        // moves elsewhere go on to the base class.
        if (QApplication::widgetAt(move->globalPos()) == this) {
            onMenuMouseMove(move);
            return true;
        }
    }
    return LineEdit::eventFilter(watched, event);
}

void BreadEdit::onMenuMouseMove(QMouseEvent* event)
{
    QMouseEvent local(QEvent::MouseMove, mapFromGlobal(event->globalPos()), event->globalPos(), event->button(),
                      event->buttons(), event->modifiers());
    mouseMoveEvent(&local);
}

void BreadEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The standard menu acts on the text and its selection, which are visible only in editing
    // mode.
    if (!editing_)
        setEditing(true);
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->exec(event->globalPos());
}

void BreadEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Switched after the drag event has been answered, not in the middle of its handling.
    QTimer::singleShot(0, this, [this] {
        setEditing(true);
        setFocus(Qt::OtherFocusReason);
    });
}

void BreadEdit::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasText()) {
        // Dropped text replaces the whole address and is left for editing; it is not committed
        // until the user confirms it.
        setText(event->mimeData()->text());
        setEditing(true);
    }
    event->acceptProposedAction();
}
