/*
 * Forwards menu-building calls to the Qt base classes and registers the pointer types by name
 * during static initialization.
 */
#include "widgets/Menu.h"

namespace {
// Scripts pass and receive these pointers.
const int menuTypes = [] {
    qRegisterMetaType<Menu*>("Menu*");
    return qRegisterMetaType<QAction*>("QAction*");
}();
} // namespace

Menu::Menu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
    Q_UNUSED(menuTypes);
}

void Menu::addAction(QAction* action)
{
    // Appends the action without taking ownership, so the caller keeps it alive.
    QWidget::addAction(action);
}

QAction* Menu::addAction(const QIcon& icon, const QString& text)
{
    return QMenu::addAction(icon, text);
}

QAction* Menu::addMenu(Menu* menu)
{
    return QMenu::addMenu(menu);
}

QAction* Menu::addSection(const QIcon& icon, const QString& text)
{
    return QMenu::addSection(icon, text);
}

void Menu::addSeparator()
{
    QMenu::addSeparator();
}
