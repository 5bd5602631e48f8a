/*
 * The icon name is read from the property at each theme change, so a button without one keeps its
 * icon; the event still goes on to QPushButton.
 */
#include "widgets/SideButton.h"

#include "app/ApplicationTheme.h"
#include "app/ThemeChangeEvent.h"

SideButton::SideButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

bool SideButton::event(QEvent* event)
{
    if (event->type() == ThemeChangeEvent::Type) {
        const QString name = property("iconFile").toString();
        if (!name.isEmpty())
            setIcon(ApplicationTheme::instance()->icon(name));
        event->accept();
    }
    return QPushButton::event(event);
}
