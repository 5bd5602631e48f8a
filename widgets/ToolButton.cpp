/*
 * Keeps no menu of its own: both accessors go through QToolButton's, typed as Menu.
 */
#include "widgets/ToolButton.h"

#include "widgets/Menu.h"

ToolButton::ToolButton(QWidget* parent)
    : QToolButton(parent)
{
}

Menu* ToolButton::menu() const
{
    return qobject_cast<Menu*>(QToolButton::menu());
}

void ToolButton::setMenu(Menu* menu)
{
    QToolButton::setMenu(menu);
}
