#include "kit/KitWindow.h"

KitWindow::KitWindow(const QString& kind, QWidget* parent)
    : AbstractKitWindow(parent)
{
    setObjectName(kind + "Window");
}

bool KitWindow::eventFilter(QObject* watched, QEvent* event)
{
    return AbstractKitWindow::eventFilter(watched, event);
}
