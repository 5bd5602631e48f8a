/*
 * Builds one icon holding both check states from the theme's icon, and again at each theme event.
 */
#include "widgets/SwitchButton.h"

#include "app/ApplicationTheme.h"
#include "app/ThemeChangeEvent.h"

SwitchButton::SwitchButton(const QString& iconName, QWidget* parent)
    : QPushButton(parent)
{
    buildIcon(iconName);
    setProperty("iconFile", iconName);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
}

void SwitchButton::buildIcon(const QString& name)
{
    const QIcon source = ApplicationTheme::instance()->icon(name);
    QIcon icon;
    icon.addPixmap(iconPixmap(source, QIcon::Normal), QIcon::Normal, QIcon::Off);
    // Filed under Normal mode, so a checked button shows the disabled rendering while still
    // enabled.
    icon.addPixmap(iconPixmap(source, QIcon::Disabled), QIcon::Normal, QIcon::On);
    setIcon(icon);
}

bool SwitchButton::event(QEvent* event)
{
    if (event->type() == ThemeChangeEvent::Type) {
        // Setting this property elsewhere changes the icon only at the next theme event; an empty
        // name keeps the current one.
        const QString name = property("iconFile").toString();
        if (!name.isEmpty())
            buildIcon(name);
        event->accept();
    }
    return QPushButton::event(event);
}
