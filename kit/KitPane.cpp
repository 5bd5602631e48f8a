/*
 * Holds the behaviour that side panes share, above all building their content late. While pending_
 * is set, saved state waits in the "History" property; loadIfPending, called when the pane is
 * shown, runs initialize and then restores that state. From then on history() asks the pane
 * itself. The object name picks the title, the icon, the tool bars and the context menu, so it has
 * to be set first.
 */
#include "app/SuperApplication.h"
#include "kit/KitPane.h"

#include "app/ThemeChangeEvent.h"
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitMenuBuilder.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "widgets/FilterEdit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

KitPane::KitPane(const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    updateTitleAndIcon();
}

KitPane::~KitPane() = default;

bool KitPane::containsFocus() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

// "FilerPane" becomes "Filer"; contextMenuEvent builds its menu name from this.
QString KitPane::kind() const
{
    QString name = objectName();
    return name.remove(QStringLiteral("Pane"));
}

void KitPane::loadIfPending()
{
    if (!pending_)
        return;
    initialize();
    // Cleared only after initialize, so history() still returns the saved bytes while the content
    // is being built.
    pending_ = false;
    const QByteArray history = property("History").toByteArray();
    if (!history.isEmpty()) {
        // Emptied before the restore, so that the saved state is applied only once.
        setProperty("History", QVariant());
        restoreState(history);
    }
}

void KitPane::updateTitleAndIcon()
{
    setWindowIcon(paneIcon(objectName()));
    setWindowTitle(barOrPaneTitle(objectName()));
}

void KitPane::setupLayout()
{
    // A widget takes no second layout while it has one, so the old one must go first.
    delete layout();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

// Needs the column made by setupLayout and does nothing without it. A pane outside a kit window
// gets an empty tool bar row.
void KitPane::createToolBar()
{
    auto* column = qobject_cast<QVBoxLayout*>(layout());
    if (!column)
        return;
    if (!toolBarLayout_) {
        toolBarLayout_ = new QHBoxLayout;
        toolBarLayout_->setContentsMargins(0, 0, 0, 0);
        toolBarLayout_->setSpacing(0);
    }
    if (KitWindow* window = findKitWindow(this)) {
        for (QToolBar* bar : KitMenuBuilder::createToolBars(window->kitConfig(), objectName().toUtf8(), this)) {
            toolBarLayout_->addWidget(bar);
            for (QWidget* widget : bar->findChildren<QWidget*>()) {
                // eventFilter moves the focus to the pane on a mouse press; filter edits are left
                // out so that a click in them lets the user type.
                if (!qobject_cast<FilterEdit*>(widget))
                    widget->installEventFilter(this);
            }
        }
    }
    column->addLayout(toolBarLayout_, 0);
}

void KitPane::setupLayoutWithToolBar()
{
    setupLayout();
    createToolBar();
}

QLabel* KitPane::createInfoLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps markup characters in the message from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setBackgroundRole(QPalette::Base);
    label->setAutoFillBackground(true);
    return label;
}

FilterEdit* KitPane::filterEdit() const
{
    return findChild<FilterEdit*>();
}

// A pane that was never shown hands back the state it was given, so saving does not lose it.
QByteArray KitPane::history() const
{
    return pending_ ? property("History").toByteArray() : saveState();
}

// While the pane is pending the argument is not applied, and true is returned: loadIfPending takes
// the state from the property instead.
bool KitPane::restoreHistory(const QByteArray& history)
{
    if (pending_ || history.isEmpty())
        return true;
    setProperty("History", QVariant());
    return restoreState(history);
}

void KitPane::setVisible(bool visible)
{
    // A pane made current in a hidden dock is not shown yet: it is built when it is.
    if (visible && (!parentWidget() || parentWidget()->isVisible()))
        loadIfPending();
    QWidget::setVisible(visible);
}

// Catches a pane that appears together with its parent, where setVisible is not called on the pane
// itself.
void KitPane::showEvent(QShowEvent* event)
{
    loadIfPending();
    QWidget::showEvent(event);
}

bool KitPane::event(QEvent* event)
{
    if (event->type() == ThemeChangeEvent::Type) {
        updateTitleAndIcon();
        event->accept();
    }
    return QWidget::event(event);
}

bool KitPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        setFocus(Qt::ActiveWindowFocusReason);
    } else if (event->type() == QEvent::ToolTip) {
        auto* button = qobject_cast<QToolButton*>(watched);
        QAction* action = button ? button->defaultAction() : nullptr;
        // The button's action stands for another one held in its "dynamic" property, and the
        // shortcut is looked up for that one.
        QAction* real = action ? qvariant_cast<QAction*>(action->property("dynamic")) : nullptr;
        auto* main = qobject_cast<MainWindow*>(mainWindowOf(this));
        if (real && main) {
            const QString keys = main->shortcutTextOf(real, Tovik::WidgetMode);
            if (!keys.isEmpty()) {
                static const QRegularExpression ellipsis(QStringLiteral("\\.{3}"));
                // "Save &As..." with the keys Ctrl+S gives "Save As (Ctrl+S)". The event is not
                // consumed, so the button goes on to show the new tip.
                QString text = real->text();
                text.remove(QLatin1Char('&'));
                text.remove(ellipsis);
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                action->setToolTip(QStringLiteral("%1 (%2)").arg(text, keys));
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KitPane::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A plain Escape asks to hide the pane for 0, asks for the view to get the focus for 1 and
    // takes the default path for 2; another value swallows the key.
    switch (escapeAction()) {
    case 0:
        Q_EMIT hideRequest();
        break;
    case 1:
        Q_EMIT focusViewRequest();
        break;
    case 2:
        QWidget::keyPressEvent(event);
        break;
    default:
        break;
    }
}

void KitPane::contextMenuEvent(QContextMenuEvent* event)
{
    KitWindow* window = findKitWindow(this);
    if (!window || !wantsContextMenu(event))
        return;
    // The mask drops flags such as the keypad's. Exactly one held key selects a variant: with
    // Shift, kind "Filer" gives "Filer Shift Popup", while none or several give "Filer Popup".
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QString word;
    if (held == Qt::ShiftModifier)
        word = QStringLiteral("Shift ");
    else if (held == Qt::ControlModifier)
        word = QStringLiteral("Ctrl ");
    else if (held == Qt::AltModifier)
        word = QStringLiteral("Alt ");
    else if (held == Qt::MetaModifier)
        word = QStringLiteral("Meta ");
    const QString name = QStringLiteral("%1 %2Popup").arg(kind(), word);
    KitMenuBuilder::execMenu(KitMenuBuilder::createMenu(window->kitConfig(), name.toUtf8(), this), event->globalPos());
}

// Tab and Backtab go round the visible widgets of focusChain without leaving the pane. Only when
// none is visible does the default order apply.
bool KitPane::focusNextPrevChild(bool next)
{
    const QList<QWidget*> chain = focusChain();
    const bool anyVisible = std::any_of(chain.begin(), chain.end(), [](QWidget* w) { return w && w->isVisible(); });
    if (!anyVisible)
        return QWidget::focusNextPrevChild(next);
    const int n = chain.size();
    int at = chain.indexOf(focusWidget());
    // With the focus outside the chain, the start lies just beyond its end, so the first step
    // reaches index 0 going forward or n - 1 going back.
    if (at < 0)
        at = next ? -1 : n;
    for (int step = 0; step < n; ++step) {
        // Adding n keeps the remainder from going negative: in a chain of three, one step back
        // from 0 gives 2.
        at = next ? (at + 1) % n : (at - 1 + n) % n;
        QWidget* candidate = chain[at];
        // A null entry ends the search; true keeps the focus where it is.
        if (!candidate)
            return true;
        if (candidate->isVisible()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

// The object itself counts as well as its parents; null gives null.
KitPane* findKitPane(const QObject* object)
{
    for (QObject* o = const_cast<QObject*>(object); o; o = o->parent()) {
        if (auto* pane = qobject_cast<KitPane*>(o))
            return pane;
    }
    return nullptr;
}

// A pane outside a dock, or in a dock that is not in a splitter of a kit window, is judged by the
// widgets' own visibility; otherwise the window's dock area has the last word.
bool isPaneVisible(const KitPane* pane)
{
    if (!pane || !pane->isVisible())
        return false;
    KitDock* dock = findKitDock(pane);
    if (!dock)
        return true;
    if (!dock->isVisible())
        return false;
    auto* splitter = qobject_cast<QSplitter*>(dock->parentWidget());
    KitWindow* window = findKitWindow(dock);
    if (!splitter || !window)
        return true;
    const Tovik::DockArea area = window->dockAreaOf(splitter);
    return window->isDockAreaVisible(area);
}
