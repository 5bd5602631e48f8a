#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// While the screen is locked, no input reaches anything but the lock screen:
// an application-wide filter drops keys, mouse buttons, wheels, shortcuts and
// drops for every other widget, so that neither the windows behind, nor
// floating panes, dialogs or other main windows, nor the key maps and key
// routing that see input through later filters can act. Every other top-level
// window gets a cover over its contents. Installed for the lifetime of the
// guard, which the locked page owns. A lock in a window of its own is kept
// above every modal window shown meanwhile; close requests of the window
// manager close nothing. GUI thread only.
class LockInputGuard : public QObject {
    Q_OBJECT

public:
    // The focus target gets the focus back whenever something else of the
    // locked window takes it (a click gives focus before any filter sees it).
    LockInputGuard(QWidget* lockScreen, QWidget* focusTarget);
    ~LockInputGuard() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool insideLockScreen(QObject* object) const;
    void coverWindow(QWidget* window);
    void bringLockForward();

    QPointer<QWidget> lockScreen_;
    QPointer<QWidget> focusTarget_;
    QList<QPointer<QWidget>> covers_;
};
