#include "dialogs/LockInputGuard.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Keeps a cover the size of the window it covers, above the window's contents.
class LockCover : public QWidget {
public:
    explicit LockCover(QWidget* window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("LockCover"));
        setAttribute(Qt::WA_StyledBackground);
        setAutoFillBackground(true);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
        raise();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return false;
    }
};

bool isLockedInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::WhatsThis:
        return true;
    default:
        return false;
    }
}

} // namespace

LockInputGuard::LockInputGuard(QWidget* lockScreen, QWidget* focusTarget)
    : QObject(nullptr)
    , lockScreen_(lockScreen)
    , focusTarget_(focusTarget)
{
    const QWidget* own = lockScreen->window();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != own && window->isVisible())
            coverWindow(window);
    }
    // Installed last, so that it sees input before every filter installed
    // earlier, the application's key routing among them.
    qApp->installEventFilter(this);
}

LockInputGuard::~LockInputGuard()
{
    qApp->removeEventFilter(this);
    for (const QPointer<QWidget>& cover : covers_)
        delete cover.data();
}

bool LockInputGuard::insideLockScreen(QObject* object) const
{
    for (QObject* o = object; o; o = o->parent()) {
        if (o == lockScreen_)
            return true;
    }
    return false;
}

void LockInputGuard::coverWindow(QWidget* window)
{
    for (QObject* child : window->children()) {
        if (dynamic_cast<LockCover*>(child))
            return;
    }
    covers_.append(new LockCover(window));
}

// A modal window shown later blocks every window shown before it: shown
// again, the lock is the latest, and the keyboard is its own again.
void LockInputGuard::bringLockForward()
{
    if (!lockScreen_ || !lockScreen_->isWindow())
        return;
    lockScreen_->hide();
    lockScreen_->show();
    lockScreen_->raise();
    lockScreen_->activateWindow();
    if (focusTarget_)
        focusTarget_->setFocus(Qt::OtherFocusReason);
}

bool LockInputGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Close && event->spontaneous()) {
        // The window manager's close (Alt+F4) would close a window, or ask
        // about it in a box that nobody can answer while locked.
        event->ignore();
        return true;
    }
    if (type == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && !insideLockScreen(widget) && widget != lockScreen_->window()
            && !dynamic_cast<LockCover*>(widget)) {
            coverWindow(widget);
            // Later: the window joins the modal ones once it is shown.
            if (widget->isModal())
                QTimer::singleShot(0, this, &LockInputGuard::bringLockForward);
        }
        return false;
    }
    if (type == QEvent::FocusIn && watched->isWidgetType() && !insideLockScreen(watched)
        && static_cast<QWidget*>(watched)->window() == lockScreen_->window()) {
        // At once: keys already queued behind the focus change must not land
        // on the widget that took it.
        if (focusTarget_)
            focusTarget_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!isLockedInput(type))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Accepted, the key is no shortcut of any window: inside the lock
        // screen it then reaches the focused field, elsewhere it is dropped.
        event->accept();
        return watched->isWidgetType() && !insideLockScreen(watched);
    }
    if (type == QEvent::Shortcut)
        return true;
    // A window hands its input on to its widgets, which are judged one by one.
    if (!watched->isWidgetType())
        return false;
    return type == QEvent::Wheel || !insideLockScreen(watched);
}
