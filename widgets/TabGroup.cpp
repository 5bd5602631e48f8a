/*
 * Keeps a tab bar and a page stack in step, index for index, and turns input on the bar into
 * selection changes or requests to the owner. Insertion fills the stack before the bar. Removal
 * starts at the stack, whose widgetRemoved signal drops the tab, while selection starts at the
 * bar, whose currentChanged signal moves the stack. Where the stack must change without touching
 * the tabs, its signals are blocked for the duration. One event filter serves the bar, its scroll
 * arrows and the header buttons. Zero-length timers postpone work that should not run inside the
 * event or signal that caused it.
 */
#include "widgets/TabGroup.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/WidgetUtils.h"
#include "widgets/CloseButtonAction.h"
#include "widgets/FilterEdit.h"
#include "widgets/FilterEditAction.h"
#include "widgets/TabBar.h"
#include "widgets/TabPageRole.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStyleOptionTabBarBase>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cmath>

namespace {

// Gives a null icon when there is no theme instance or no name, so callers can pass the result on
// unchecked.
QIcon tabGroupIcon(const QString& name)
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme && !name.isEmpty() ? theme->icon(name) : QIcon();
}

QString settingText(const char* key)
{
    return CGlobalConfig::setting(key).toString();
}

} // namespace

TabGroup::TabGroup(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TabGroup"));
    // makeHeaderButton installs the event filter at once, so eventFilter can already run before
    // the bar exists, for instance through the setEnabled(false) below. It copes because it
    // compares the watched object with members that are still null.
    leftButton_ = makeHeaderButton(QStringLiteral("TabScrollLeftButton"), tr("Scroll Left"), QStringLiteral("tovik::arrowLeft"));
    rightButton_ = makeHeaderButton(QStringLiteral("TabScrollRightButton"), tr("Scroll Right"), QStringLiteral("tovik::arrowRight"));
    // Both buttons start hidden and disabled. Their visibility then follows updateScrollButtons,
    // and their enabled state copies the bar's own arrows through eventFilter. Auto-repeat makes a
    // held button keep emitting clicked, so the tabs keep scrolling.
    for (QToolButton* b : {leftButton_, rightButton_}) {
        b->hide();
        b->setEnabled(false);
        b->setAutoRepeat(true);
    }

    stack_ = new QStackedWidget(this);
    stack_->setLineWidth(0);
    // This connection is what removes a tab when its page leaves the stack. Code that takes a page
    // out but wants to keep the tab has to block the stack's signals.
    connect(stack_, &QStackedWidget::widgetRemoved, this, &TabGroup::onWidgetRemoved);

    tabBar_ = new TabBar(this);
    tabBar_->setMovable(true);
    tabBar_->setDocumentMode(false);
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(false);
    tabBar_->setUsesScrollButtons(true);
    tabBar_->setElideMode(Qt::ElideRight);
    // Without tracking, mouse moves arrive only while a button is held down, and hover selection
    // in eventFilter would not see a plain hover.
    tabBar_->setAttribute(Qt::WA_MouseTracking);
    tabBar_->installEventFilter(this);
    connect(tabBar_, &QTabBar::currentChanged, this, &TabGroup::onCurrentChanged);
    connect(tabBar_, &QTabBar::tabBarClicked, this, &TabGroup::tabActivated);
    connect(tabBar_, &QTabBar::tabMoved, this, &TabGroup::onTabMoved);
    connect(tabBar_, &QTabBar::tabCloseRequested, this, &TabGroup::tabCloseRequested);
    connect(tabBar_, &TabBar::tabLayoutChanged, this, &TabGroup::onTabLayoutChanged);

    // QTabBar offers no accessor for its scroll arrows, so they are recognised by accessible name,
    // translated in QTabBar's own context to match the text Qt gave them. If neither is found,
    // both pointers stay null, scrollNeeded_ never becomes true and the group's scroll buttons
    // stay hidden.
    const QString scrollLeft = QCoreApplication::translate("QTabBar", "Scroll Left");
    const QString scrollRight = QCoreApplication::translate("QTabBar", "Scroll Right");
    for (QToolButton* arrow : tabBar_->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (arrow->accessibleName() == scrollLeft)
            barLeftArrow_ = arrow;
        else if (arrow->accessibleName() == scrollRight)
            barRightArrow_ = arrow;
    }
    // The header button does no scrolling of its own: it clicks the bar's arrow, which knows the
    // scroll offset. The filter on the arrow lets eventFilter copy its enabled state back to the
    // header button.
    if (barLeftArrow_) {
        barLeftArrow_->installEventFilter(this);
        connect(leftButton_, &QToolButton::clicked, barLeftArrow_, &QToolButton::click);
    }
    if (barRightArrow_) {
        barRightArrow_->installEventFilter(this);
        connect(rightButton_, &QToolButton::clicked, barRightArrow_, &QToolButton::click);
    }

    setTabsClosable(false);
    usesScrollButtons_ = false;
    QTimer::singleShot(0, this, &TabGroup::updateScrollButtons);

    setFocusPolicy(Qt::TabFocus);
    // Focus given to the group lands on the bar, including the setFocus call that eventFilter
    // makes when a tool button is pressed.
    setFocusProxy(tabBar_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tabBar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setContextMenuPolicy(Qt::CustomContextMenu);

    // The row holds only the scroll buttons and the bar at first; setButtons and setCornerWidget
    // extend it later. The page stack is not part of this layout.
    header_ = new QHBoxLayout(this);
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(0);
    header_->addWidget(leftButton_);
    header_->addWidget(tabBar_);
    header_->addWidget(rightButton_);
}

QToolButton* TabGroup::makeHeaderButton(const QString& objectName, const QString& text, const QString& iconName)
{
    // The default action supplies the button's text, tip and icon, so later changes belong on the
    // action, as setExpanded and setGroupName do. The action is a child of the button and goes
    // away with it.
    auto* button = new QToolButton(this);
    auto* action = new QAction(button);
    action->setText(text);
    action->setToolTip(text);
    action->setIcon(tabGroupIcon(iconName));
    action->setProperty("iconFile", iconName);
    button->setDefaultAction(action);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    button->installEventFilter(this);
    return button;
}

// Returns the position the page really got, or -1 for a null page. QStackedWidget appends when the
// index is out of range, so with three pages both -1 and 9 give 3, and the bar is then handed that
// resolved position instead of the raw index.
int TabGroup::insertTab(int index, QWidget* page, const QString& text, const QIcon& icon, const QString& toolTip)
{
    if (!page)
        return -1;
    // The stack has to come first. The first tab makes the bar emit currentChanged(0) from within
    // its insertTab, and onCurrentChanged drops an index that is not below the stack's count; with
    // the stack still empty, the first page would get no tabChanged.
    const int position = stack_->insertWidget(index, page);
    const int tab = tabBar_->insertTab(position, icon, text);
    tabBar_->setTabToolTip(tab, toolTip);
    // The bar's height is frozen once, from its size hint after the first insertion, and later
    // tabs leave it alone. The pending flag keeps a run of insertions in one event from queuing
    // the job several times, and the timer lets the bar have its tabs before it is measured.
    if (!tabBarHeightFixed_ && !heightFixPending_) {
        heightFixPending_ = true;
        QTimer::singleShot(0, this, [this] {
            tabBar_->hide();
            tabBar_->setFixedHeight(tabBar_->sizeHint().height());
            tabBar_->show();
            tabBarHeightFixed_ = true;
            heightFixPending_ = false;
        });
    }
    return position;
}

int TabGroup::addTab(QWidget* page, const QString& text, const QIcon& icon, const QString& toolTip)
{
    return insertTab(-1, page, text, icon, toolTip);
}

// Does nothing for a null page or one that is not in the stack. With close set, the page may veto
// by returning false from close(), and then both page and tab stay.
void TabGroup::removeTab(bool close, QWidget* page)
{
    if (!page || stack_->indexOf(page) < 0)
        return;
    if (close) {
        if (!page->close())
            return;
        // The deletion waits for the event loop, so the pointer is still good for removeWidget
        // below.
        page->deleteLater();
    }
    // The tab goes through onWidgetRemoved. Without close the page is only hidden and stays a
    // child of the stack, so the caller has to reparent or delete it if it should not live as long
    // as the stack.
    stack_->removeWidget(page);
}

// Swaps the page under an existing tab, leaving the tab's title, icon and data as they are. The
// old page is deleted later without being asked through close(), so it cannot refuse.
void TabGroup::replaceWidget(int index, QWidget* page)
{
    QWidget* old = stack_->widget(index);
    if (!old || old == page || !page)
        return;
    const int current = stack_->currentIndex();
    // An unblocked widgetRemoved would make onWidgetRemoved delete the tab that the new page is to
    // take over.
    const bool blocked = stack_->blockSignals(true);
    old->deleteLater();
    stack_->insertWidget(index, page);
    stack_->removeWidget(old);
    // Inserting pushes the old page one place up, and removing it while current makes the stack
    // choose another page. With index 1 current among three pages, the old page moves to 2 and its
    // removal leaves the former third page showing; setting 1 again brings up the new page.
    if (current >= index)
        stack_->setCurrentIndex(current);
    stack_->blockSignals(blocked);
}

void TabGroup::closeAll()
{
    // A page that refuses to close ends the pass: asking it again would loop.
    while (tabBar_->count() > 0) {
        // Taking page 0 each time works because removeWidget shifts the rest down and, through
        // onWidgetRemoved, lowers the bar's count that the loop tests.
        QWidget* page = stack_->widget(0);
        if (!page || !page->close())
            return;
        page->deleteLater();
        stack_->removeWidget(page);
    }
}

// The comparison is exact and case-sensitive; when titles repeat, the lowest index wins. Gives -1
// if none matches.
int TabGroup::indexOfTab(const QString& text) const
{
    for (int i = 0; i < tabBar_->count(); ++i) {
        if (tabBar_->tabTitle(i) == text)
            return i;
    }
    return -1;
}

int TabGroup::indexOf(QWidget* page) const
{
    return stack_->indexOf(page);
}

// Turns a position setting into an index for insertTab. A number is passed through without a range
// check, and the words are case-sensitive. "Last" and unknown text both give -1, which insertTab
// treats as append. "After" on the last of five tabs gives min(4 + 1, 5) = 5, which also appends.
int TabGroup::indexFromPosition(const QString& position) const
{
    bool ok = false;
    const int number = position.toInt(&ok);
    if (ok)
        return number;
    if (position == QLatin1String("First"))
        return 0;
    if (position == QLatin1String("Last"))
        return -1;
    if (position == QLatin1String("Before"))
        return std::max(currentIndex() - 1, 0);
    if (position == QLatin1String("After"))
        return std::min(currentIndex() + 1, count());
    return -1;
}

// Only the bar is told. The stack and tabChanged follow from onCurrentChanged, so setting the
// stack directly would leave the bar behind. QTabBar ignores an index out of range, which also
// makes setCurrentWidget harmless for a page that is not in the stack.
void TabGroup::setCurrentIndex(int index)
{
    tabBar_->setCurrentIndex(index);
}

void TabGroup::setCurrentWidget(QWidget* page)
{
    setCurrentIndex(stack_->indexOf(page));
}

int TabGroup::currentIndex() const
{
    return tabBar_->currentIndex();
}

QWidget* TabGroup::currentWidget() const
{
    return stack_->currentWidget();
}

QWidget* TabGroup::widget(int index) const
{
    return stack_->widget(index);
}

int TabGroup::count() const
{
    return tabBar_->count();
}

int TabGroup::tabAt(const QPoint& point) const
{
    return tabBar_->tabAt(point);
}

void TabGroup::setTabTitle(int index, const QString& text)
{
    // An unchanged title never reaches the bar, so callers may repeat the same title at the cost
    // of a comparison.
    if (tabBar_->tabTitle(index) != text)
        tabBar_->setTabTitle(index, text);
}

QString TabGroup::tabTitle(int index) const
{
    return tabBar_->tabTitle(index);
}

// Tab and page are switched together, so the content of a disabled tab takes no input either.
// keyPressEvent skips such tabs.
void TabGroup::setTabEnabled(int index, bool enabled)
{
    tabBar_->setTabEnabled(index, enabled);
    if (QWidget* page = stack_->widget(index))
        page->setEnabled(enabled);
}

bool TabGroup::isTabEnabled(int index) const
{
    return tabBar_->isTabEnabled(index);
}

QString TabGroup::tabToolTip(int index) const
{
    // A cross-cast from the widget to the role, hence dynamic_cast. A bad index gives a null
    // widget, the cast then yields null, and the bar's tip is used.
    if (const auto* page = dynamic_cast<const TabPageRole*>(stack_->widget(index)))
        return page->toolTip();
    return tabBar_->tabToolTip(index);
}

void TabGroup::setTabToolTip(int index, const QString& tip)
{
    tabBar_->setTabToolTip(index, tip);
}

void TabGroup::setTabState(int index, const QString& state)
{
    tabBar_->setTabState(index, state);
}

// The state is read back from the "state" property of the tab's right-side button; a tab without
// such a button reports an empty string.
QString TabGroup::tabState(int index) const
{
    QWidget* button = tabBar_->tabButton(index, QTabBar::RightSide);
    return button ? button->property("state").toString() : QString();
}

void TabGroup::setTabColor(int index, const QColor& color) { tabBar_->setTabColor(index, color); }
QColor TabGroup::tabColor(int index) const { return tabBar_->tabColor(index); }
void TabGroup::setTabIcon(int index, const QIcon& icon) { tabBar_->setTabIcon(index, icon); }
QIcon TabGroup::tabIcon(int index) const { return tabBar_->tabIcon(index); }
void TabGroup::setTabData(int index, const QVariant& data) { tabBar_->setTabData(index, data); }
QVariant TabGroup::tabData(int index) const { return tabBar_->tabData(index); }
void TabGroup::setShowSequenceNumbers(const QString& mode) { tabBar_->setShowSequenceNumbers(mode); }
void TabGroup::setShowSelectedTabCloseButtonOnly(bool on) { tabBar_->setShowSelectedTabCloseButtonOnly(on); }
bool TabGroup::showSelectedTabCloseButtonOnly() const { return tabBar_->showSelectedTabCloseButtonOnly(); }
bool TabGroup::tabsClosable() const { return tabBar_->tabsClosable(); }
void TabGroup::setMovable(bool movable) { tabBar_->setMovable(movable); }
bool TabGroup::isMovable() const { return tabBar_->isMovable(); }
// The group's own paintEvent reads this mode back from the bar and draws the base line only while
// it is on.
void TabGroup::setDocumentMode(bool on) { tabBar_->setDocumentMode(on); }
bool TabGroup::documentMode() const { return tabBar_->documentMode(); }
void TabGroup::setElideMode(Qt::TextElideMode mode) { tabBar_->setElideMode(mode); }
Qt::TextElideMode TabGroup::elideMode() const { return tabBar_->elideMode(); }
void TabGroup::setTabWhatsThis(int index, const QString& text) { tabBar_->setTabWhatsThis(index, text); }
QString TabGroup::tabWhatsThis(int index) const { return tabBar_->tabWhatsThis(index); }
void TabGroup::setIconSize(const QSize& size) { tabBar_->setIconSize(size); }
QSize TabGroup::iconSize() const { return tabBar_->iconSize(); }
void TabGroup::setAutoHide(bool hide) { tabBar_->setAutoHide(hide); }
bool TabGroup::autoHide() const { return tabBar_->autoHide(); }
void TabGroup::setDrawBase(bool drawBase) { tabBar_->setDrawBase(drawBase); }
void TabGroup::setExpanding(bool expanding) { tabBar_->setExpanding(expanding); }
void TabGroup::setSelectionBehaviorOnRemove(QTabBar::SelectionBehavior behavior)
{
    tabBar_->setSelectionBehaviorOnRemove(behavior);
}
QTabBar::SelectionBehavior TabGroup::selectionBehaviorOnRemove() const { return tabBar_->selectionBehaviorOnRemove(); }

// Hides QWidget's function of the same name, which is not virtual. A call through a QWidget
// pointer therefore reaches the base version, while this one switches the bar and the stack but
// not the frame itself.
void TabGroup::setUpdatesEnabled(bool on)
{
    tabBar_->setUpdatesEnabled(on);
    stack_->setUpdatesEnabled(on);
}

void TabGroup::setTabsClosable(bool closable)
{
    Q_UNUSED(closable)
    // The bar's own close buttons replace the base class's; the group never
    // turns the base ones on.
    if (tabBar_->tabsClosable()) {
        tabBar_->setTabsClosable(false);
        disconnect(tabBar_, &QTabBar::tabCloseRequested, this, &TabGroup::tabCloseRequested);
    }
}

// Creates one of the known header buttons, wires its click and appends it at the right end of the
// row, so the order of calls is the order on screen. An unknown name gives null. Call it once per
// name, because later lookups go by object name.
QToolButton* TabGroup::setButtons(const QString& objectName)
{
    struct Entry {
        const char* name;
        const char* text;
        const char* icon;
    };
    // The texts are only marked for translation here; tr() translates them when a button is made,
    // since a static table would otherwise hold on to the language of its first use.
    static const Entry table[] = {
        {"CloseButton", QT_TR_NOOP("Close"), "tovik::close"},
        {"ConfigButton", QT_TR_NOOP("Config"), "tovik::config"},
        {"ExpandButton", QT_TR_NOOP("Expand"), "tovik::expand"},
        {"TabGroupButton", QT_TR_NOOP("Group"), ""},
        {"TabAddButton", QT_TR_NOOP("Add Tab"), "tovik::addTab"},
        {"TabListButton", QT_TR_NOOP("List Tab"), "tovik::listTab"},
    };
    for (const Entry& entry : table) {
        if (objectName != QLatin1String(entry.name))
            continue;
        QToolButton* b = makeHeaderButton(objectName, tr(entry.text), QString::fromLatin1(entry.icon));
        if (objectName == QLatin1String("CloseButton"))
            connect(b, &QToolButton::clicked, this, &TabGroup::closeRequested);
        else if (objectName == QLatin1String("ConfigButton"))
            connect(b, &QToolButton::clicked, this, &TabGroup::configRequested);
        else if (objectName == QLatin1String("ExpandButton"))
            connect(b, &QToolButton::clicked, this, &TabGroup::onExpandClicked);
        else if (objectName == QLatin1String("TabGroupButton"))
            connect(b, &QToolButton::clicked, this, &TabGroup::tabGroupRequested);
        else if (objectName == QLatin1String("TabAddButton"))
            connect(b, &QToolButton::clicked, this, &TabGroup::tabAddRequested);
        else
            connect(b, &QToolButton::clicked, this, &TabGroup::showTabListMenu);
        header_->addWidget(b);
        return b;
    }
    return nullptr;
}

// The search is limited to direct children so that a button with the same object name inside a
// page or the bar is not picked up.
QToolButton* TabGroup::button(const QString& objectName) const
{
    return findChild<QToolButton*>(objectName, Qt::FindDirectChildrenOnly);
}

void TabGroup::setButtonVisible(const QString& objectName, bool visible)
{
    if (QToolButton* b = button(objectName))
        b->setVisible(visible);
}

void TabGroup::setExpanded(bool expanded)
{
    auto* b = findChild<QToolButton*>(QStringLiteral("ExpandButton"));
    if (!b)
        return;
    const QString iconName = expanded ? QStringLiteral("tovik::shrink") : QStringLiteral("tovik::expand");
    if (QAction* action = b->defaultAction()) {
        action->setIcon(tabGroupIcon(iconName));
        action->setProperty("iconFile", iconName);
    } else {
        b->setIcon(tabGroupIcon(iconName));
    }
    // onExpandClicked reads this property to decide which state to ask for next, so the owner has
    // to call setExpanded after acting on a request.
    b->setProperty("expanded", expanded);
}

// Asks for the opposite of the recorded state and does not change that state itself. Focus moves
// to the page from a timer, after directly connected handlers of the request have finished.
void TabGroup::onExpandClicked()
{
    auto* b = qobject_cast<QToolButton*>(sender());
    const bool expanded = b && b->property("expanded").toBool();
    emit expandRequested(!expanded);
    QTimer::singleShot(0, this, [this] {
        if (QWidget* page = stack_->currentWidget())
            page->setFocus(Qt::ActiveWindowFocusReason);
    });
}

void TabGroup::setGroupName(const QString& name)
{
    auto* b = findChild<QToolButton*>(QStringLiteral("TabGroupButton"));
    if (!b)
        return;
    QAction* action = b->defaultAction();
    QAbstractButton* target = b;
    // Group names come from saved layouts and the user.
    const QString tip = plainToolTip(tr("Group %1").arg(name));
    if (action) {
        action->setText(name);
        action->setToolTip(tip);
    } else {
        target->setText(name);
        b->setToolTip(tip);
    }
}

QString TabGroup::groupName() const
{
    auto* b = findChild<QToolButton*>(QStringLiteral("TabGroupButton"));
    return b ? b->text() : QString();
}

// Blocks in the menu's own event loop until the menu closes. The menu stays the caller's to
// delete.
void TabGroup::execMenuUnderButton(const QString& objectName, QMenu* menu)
{
    QToolButton* b = button(objectName);
    if (!b || !menu)
        return;
    // With auto-raise off the button keeps its frame while the menu is open. The popup can swallow
    // the real leave event, so one is posted afterwards to clear the hover look.
    b->setAutoRaise(false);
    menu->exec(b->mapToGlobal(QPoint(0, b->height())));
    b->setAutoRaise(true);
    QCoreApplication::postEvent(b, new QEvent(QEvent::Leave));
}

void TabGroup::showTabListMenu()
{
    if (tabBar_->count() == 0)
        return;
    // The menu has no parent and is deleted at the end through the guard, which is null if
    // something else has destroyed it by then. Rows and filter are children of the menu and go
    // with it.
    auto* menu = new QMenu();
    QPointer<QMenu> guard(menu);
    QPointer<TabGroup> group(this);
    CloseButtonAction* defaultRow = nullptr;
    QList<QAction*> rows;
    for (int i = 0; i < tabBar_->count(); ++i) {
        auto* row = new CloseButtonAction(menu);
        row->setText(tabBar_->tabTitle(i));
        row->setIcon(tabBar_->tabIcon(i));
        // Each row carries its tab index as data, and the handlers below copy that number into
        // their timers. They must not capture the row there, as the menu may be deleted before the
        // timer fires.
        row->setData(i);
        if (i == tabBar_->currentIndex())
            defaultRow = row;
        connect(row, &QAction::triggered, this, [this, row, guard] {
            const int index = row->data().toInt();
            if (row->isCloseClicked()) {
                QTimer::singleShot(0, this, [this, index] { emit tabCloseRequested(index); });
                if (guard)
                    guard->close();
            } else {
                QTimer::singleShot(0, this, [this, index] { setCurrentIndex(index); });
            }
        });
        rows.append(row);
    }

    auto* filter = new FilterEditAction(menu);
    QLabel* countLabel = filter->countLabel();
    FilterEdit* field = filter->filterEdit();
    // Runs on each filter change: hides the rows that do not contain the text, ignoring case,
    // shows the count and makes the first match the active action. "log" keeps "Changelog", and an
    // empty filter matches each titled row. The cast skips actions that are not tab rows, such as
    // the filter itself.
    connect(field, &FilterEdit::filterChanged, field, [menu, countLabel](const QString& text) {
        int matches = 0;
        QAction* first = nullptr;
        for (QAction* action : menu->actions()) {
            auto* row = dynamic_cast<CloseButtonAction*>(action);
            if (!row)
                continue;
            const QString title = row->text();
            if (title.isEmpty())
                continue;
            const bool visible = title.contains(text, Qt::CaseInsensitive);
            row->setVisible(visible);
            if (visible) {
                ++matches;
                if (!first)
                    first = row;
            }
        }
        countLabel->setText(QString::number(matches));
        menu->setActiveAction(first);
    });
    // Queued before the menu opens because execMenuUnderButton blocks; the menu's event loop then
    // delivers it, when the field is on screen and can take focus.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    countLabel->setText(QString::number(rows.size()));

    connect(menu, &QMenu::hovered, this, [menu](QAction* hovered) {
        for (QAction* action : menu->actions()) {
            if (auto* row = dynamic_cast<CloseButtonAction*>(action))
                row->setActive(row == hovered);
        }
    });
    if (defaultRow)
        defaultRow->setDefault();
    menu->setObjectName(QStringLiteral("TabListMenu"));
    menu->addAction(filter);
    menu->addActions(rows);
    if (defaultRow)
        menu->setDefaultAction(defaultRow);
    execMenuUnderButton(QStringLiteral("TabListButton"), menu);
    delete guard.data();
}

void TabGroup::setCornerWidget(QWidget* widget, Qt::Corner corner, Qt::Alignment alignment)
{
    // Qt numbers the corners 0 top left, 1 top right, 2 bottom left and 3 bottom right, so the low
    // bit means right. Top and bottom share a slot: BottomRightCorner is 3, and 3 & 1 = 1 picks
    // the right one.
    const bool right = (static_cast<int>(corner) & 1) != 0;
    QWidget*& slot = right ? rightCorner_ : leftCorner_;
    // The group deletes the widget it replaces, but not when the same one is set again. A null
    // widget just empties the slot.
    if (slot && slot != widget)
        slot->deleteLater();
    slot = widget;
    if (!widget)
        return;
    if (widget->parentWidget() != this)
        widget->setParent(this);
    // A right corner widget goes to the current end of the row, so buttons made later by
    // setButtons land to its right. A left one goes before the scroll-left button.
    if (right)
        header_->addWidget(widget, 0, alignment);
    else
        header_->insertWidget(0, widget, 0, alignment);
}

QWidget* TabGroup::cornerWidget(Qt::Corner corner) const
{
    return (static_cast<int>(corner) & 1) ? rightCorner_ : leftCorner_;
}

void TabGroup::setHoverToSelect(double seconds)
{
    // Written as a negation so that NaN switches the feature off as well as zero and negative
    // values. A null timer is the off state that eventFilter tests.
    if (!(seconds > 0)) {
        delete hoverTimer_;
        hoverTimer_ = nullptr;
        return;
    }
    if (!hoverTimer_) {
        hoverTimer_ = new QTimer(this);
        hoverTimer_->setSingleShot(true);
        connect(hoverTimer_, &QTimer::timeout, this, &TabGroup::onHoverTimeout);
    }
    const int ms = static_cast<int>(seconds * 1000);
    // The delay has a floor of 100 ms: 0.05 s gives 50 and is raised to 100, while 0.5 s gives
    // 500.
    hoverTimer_->setInterval(ms <= 100 ? 100 : ms);
}

int TabGroup::hoverInterval() const
{
    return hoverTimer_ ? hoverTimer_->interval() : 0;
}

void TabGroup::onHoverTimeout()
{
    // The index is -1 when the pointer rests on the part of the bar without tabs.
    if (hoverIndex_ != -1)
        setCurrentIndex(hoverIndex_);
}

// The flag governs only the group's own buttons. The bar's scrolling stays on regardless, since
// its arrows do the work and tell onTabLayoutChanged whether the tabs overflow. After switching
// on, the buttons appear with the next layout change that finds an arrow visible.
void TabGroup::setUsesScrollButtons(bool on)
{
    tabBar_->setUsesScrollButtons(true);
    if (!on && scrollNeeded_) {
        scrollNeeded_ = false;
        QTimer::singleShot(0, this, &TabGroup::updateScrollButtons);
    }
    usesScrollButtons_ = on;
}

void TabGroup::onTabLayoutChanged()
{
    if (!usesScrollButtons_)
        return;
    const bool needed = (barLeftArrow_ && barLeftArrow_->isVisible()) || (barRightArrow_ && barRightArrow_->isVisible());
    if (needed != scrollNeeded_) {
        scrollNeeded_ = needed;
        // Showing the buttons takes width from the bar and makes it lay out again, so that is left
        // until the layout signal has returned. updateScrollButtons reads the flags when it runs,
        // so several queued calls end in the same state.
        QTimer::singleShot(0, this, &TabGroup::updateScrollButtons);
    }
}

void TabGroup::updateScrollButtons()
{
    const bool show = usesScrollButtons_ && scrollNeeded_;
    leftButton_->setVisible(show);
    rightButton_->setVisible(show);
}

void TabGroup::setTabPosition(TabPosition position)
{
    tabPosition_ = position;
    applyTabShape();
}

void TabGroup::setTabShape(TabShape shape)
{
    tabShape_ = shape;
    applyTabShape();
}

void TabGroup::applyTabShape()
{
    // QTabBar::Shape lists the four rounded shapes as 0 to 3 in the order north, south, west,
    // east, then the triangular ones as 4 to 7. East with Triangular gives 3 + 4 = 7,
    // TriangularEast.
    const int shape = static_cast<int>(tabPosition_) + (tabShape_ == Triangular ? 4 : 0);
    tabBar_->setShape(static_cast<QTabBar::Shape>(shape));
}

void TabGroup::onCurrentChanged(int index)
{
    // The bar reports -1 once its last tab is gone; that is not passed on, so tabChanged always
    // carries a valid index.
    if (index >= 0 && index < stack_->count()) {
        stack_->setCurrentIndex(index);
        emit tabChanged(index);
    }
}

void TabGroup::onWidgetRemoved(int index)
{
    tabBar_->removeTab(index);
}

// The bar has already moved its tab, and the stack repeats the move: from 0 to 2, pages A B C
// become B C, then B C A. Signals are blocked because the removal would otherwise delete a tab.
void TabGroup::onTabMoved(int from, int to)
{
    const bool blocked = stack_->blockSignals(true);
    QWidget* page = stack_->widget(from);
    if (page) {
        const bool wasCurrent = stack_->currentWidget() == page;
        stack_->removeWidget(page);
        stack_->insertWidget(to, page);
        // Removing the current page made the stack select another, so the moved page is selected
        // again. If a different page was current, the stack adjusts its index by itself.
        if (wasCurrent)
            stack_->setCurrentWidget(page);
    }
    stack_->blockSignals(blocked);
}

// Returns true when the click was used, which makes eventFilter withhold it from the bar. The
// setting decides only for clicks on a tab; any value other than the two names leaves the click to
// the bar. A left double-click beside the tabs asks for a blank tab whatever the setting says.
bool TabGroup::handleClickAction(QMouseEvent* event, Qt::MouseButtons allowed)
{
    if (!(event->button() & allowed))
        return false;
    const char* key = nullptr;
    if (event->type() == QEvent::MouseButtonDblClick && event->button() == Qt::LeftButton)
        key = "tabbar.doubleClickAction";
    else if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::MiddleButton)
        key = "tabbar.middleClickAction";
    else if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::RightButton)
        key = "tabbar.rightClickAction";
    if (!key)
        return false;
    const int index = tabAt(event->pos());
    if (index >= 0) {
        const QString action = settingText(key);
        if (action.compare(QLatin1String("CloseTab"), Qt::CaseInsensitive) == 0) {
            emit tabCloseRequested(index);
            return true;
        }
        if (action.compare(QLatin1String("RenameTab"), Qt::CaseInsensitive) == 0) {
            emit tabRenameRequested(index);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        emit tabBlankRequested();
        return true;
    }
    return false;
}

bool TabGroup::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (qobject_cast<QToolButton*>(watched))
            setFocus(Qt::ActiveWindowFocusReason);
        if (watched == tabBar_ && handleClickAction(static_cast<QMouseEvent*>(event), Qt::RightButton | Qt::MiddleButton))
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == tabBar_ && handleClickAction(static_cast<QMouseEvent*>(event), Qt::LeftButton))
            return true;
        break;
    case QEvent::MouseMove:
        if (watched == tabBar_ && hoverTimer_) {
            const int index = tabAt(static_cast<QMouseEvent*>(event)->pos());
            // The timer restarts only when the pointer reaches another tab, so small movements
            // within one tab do not put off the selection.
            if (index != hoverIndex_) {
                hoverIndex_ = index;
                hoverTimer_->start();
            }
        }
        break;
    case QEvent::Leave:
        if (watched == tabBar_ && hoverTimer_) {
            hoverIndex_ = -1;
            hoverTimer_->stop();
        }
        break;
    case QEvent::EnabledChange:
        // Either arrow changing refreshes both header buttons, each from its own arrow.
        if (watched == barLeftArrow_ || watched == barRightArrow_) {
            if (barLeftArrow_)
                leftButton_->setEnabled(barLeftArrow_->isEnabled());
            if (barRightArrow_)
                rightButton_->setEnabled(barRightArrow_->isEnabled());
        }
        break;
    case QEvent::ToolTip:
        if (watched == tabBar_) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int index = tabAt(help->pos());
            if (index >= 0) {
                QToolTip::showText(help->globalPos(), tabToolTip(index), this);
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

// Ctrl+Tab steps forward, and Ctrl+Shift+Tab, which Qt may report as Backtab, steps back. Other
// keys, or a bar with fewer than two tabs, are ignored so that the parent widget gets the event.
void TabGroup::keyPressEvent(QKeyEvent* event)
{
    const bool tabKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tabKey || !(event->modifiers() & Qt::ControlModifier) || tabBar_->count() <= 1) {
        event->ignore();
        return;
    }
    const int step = (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) ? -1 : 1;
    const int total = tabBar_->count();
    int index = tabBar_->currentIndex();
    // Wraps at both ends and skips disabled tabs: with four tabs and 3 current, forward goes to 4,
    // which becomes 0. The loop takes at most one full round, so it ends even if no tab is
    // enabled.
    for (int i = 0; i < total; ++i) {
        index += step;
        if (index < 0)
            index = total - 1;
        else if (index >= total)
            index = 0;
        if (tabBar_->isTabEnabled(index)) {
            setCurrentIndex(index);
            break;
        }
    }
    if (!QApplication::focusWidget())
        tabBar_->setFocus();
}

// Replaces QFrame's painting altogether, so no frame is drawn. In document mode it draws the bar's
// base line across the whole group, buttons included, rather than under the bar alone.
void TabGroup::paintEvent(QPaintEvent*)
{
    if (!tabBar_->documentMode())
        return;
    QStyleOptionTabBarBase option;
    option.initFrom(tabBar_);
    option.shape = tabBar_->shape();
    option.documentMode = true;
    if (tabBar_->parentWidget()) {
        QStyleOptionTab tabOption;
        tabOption.shape = tabBar_->shape();
        const int overlap = tabBar_->style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, &tabOption, tabBar_);
        // The strip lies on the edge facing the pages: with a height of 30 and an overlap of 2,
        // north tabs put it at y = 28 and south tabs at 0. Vertical shapes get an empty rectangle.
        // With no overlap the bar's own rectangle from initFrom is kept.
        if (overlap > 0) {
            switch (tabBar_->shape()) {
            case QTabBar::RoundedNorth:
            case QTabBar::TriangularNorth:
                option.rect = QRect(0, height() - overlap, width(), overlap);
                break;
            case QTabBar::RoundedSouth:
            case QTabBar::TriangularSouth:
                option.rect = QRect(0, 0, width(), overlap);
                break;
            default:
                option.rect = QRect();
                break;
            }
        }
    }
    QPainter painter(this);
    tabBar_->style()->drawPrimitive(QStyle::PE_FrameTabBarBase, &option, &painter, tabBar_);
}
