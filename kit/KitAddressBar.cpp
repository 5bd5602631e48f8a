/*
 * Shares one open drop-down and its button among address bars through self-clearing pointers.
 */
#include "kit/KitAddressBar.h"

#include <QMenu>

QPointer<QMenu>& KitAddressBar::openMenu()
{
    static QPointer<QMenu> menu;
    return menu;
}

QPointer<QObject>& KitAddressBar::openMenuButton()
{
    static QPointer<QObject> button;
    return button;
}
