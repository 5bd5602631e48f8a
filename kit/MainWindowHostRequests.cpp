/*
 * Carries out window moves and numbered window operations, each only when the setting read by
 * allowsHostWindowOperations() permits it. A result of false tells the caller that nothing was
 * done.
 */
#include "kit/MainWindow.h"

#include "app/CGlobalConfig.h"

#include <QScreen>

bool MainWindow::allowsHostWindowOperations() const
{
    return CGlobalConfig::setting("terminal.allowWindowOperations").toBool();
}

bool MainWindow::hostMoveWindow(const QPoint& point)
{
    if (!allowsHostWindowOperations())
        return false;
    move(point);
    return true;
}

bool MainWindow::hostWindowOperation(int operation)
{
    // The range check lets the default branch below stand for operation 8 alone, the full screen
    // toggle. A new operation needs both its own case and a higher limit here.
    if (!allowsHostWindowOperations() || operation < 0 || operation > 8)
        return false;
    QScreen* screen = windowScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    switch (operation) {
    case 0:
        showFullScreen();
        break;
    case 1:
        lower();
        break;
    case 2:
        resize(width(), available.height());
        move(x(), 0);
        break;
    case 3:
        resize(available.width(), height());
        move(0, y());
        break;
    case 4:
        showMaximized();
        break;
    case 5:
        showMinimized();
        break;
    case 6:
        showNormal();
        break;
    case 7:
        raise();
        break;
    default:
        setFullScreen(!isFullScreen());
        break;
    }
    return true;
}
