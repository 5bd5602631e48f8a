/*
 * Passes each request for a menu or bar to the installed builder and makes a plain widget, or no
 * tool bars, where the builder's member is empty. All windows share the one builder, and install
 * affects only what is created after it.
 */
#include "kit/KitMenuBuilder.h"

#include "widgets/Menu.h"
#include "widgets/StatusBar.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>

namespace {

KitMenuBuilder::Builder& installedBuilder()
{
    static KitMenuBuilder::Builder builder;
    return builder;
}

} // namespace

void KitMenuBuilder::install(const Builder& builder)
{
    installedBuilder() = builder;
}

QMenu* KitMenuBuilder::createMenu(CKitConfig* kit, const QByteArray& name, QWidget* parent)
{
    // Tested before the builder is asked, so an empty name gives null either way.
    if (name.isEmpty())
        return nullptr;
    if (installedBuilder().createMenu)
        return installedBuilder().createMenu(kit, name, parent);
    return new Menu(QCoreApplication::translate("MenuBuilder", name.constData()), parent);
}

QMenuBar* KitMenuBuilder::createMenuBar(CKitConfig* kit, const QByteArray& name, QWidget* window)
{
    if (installedBuilder().createMenuBar)
        return installedBuilder().createMenuBar(kit, name, window);
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar"));
    return bar;
}

StatusBar* KitMenuBuilder::createStatusBar(CKitConfig* kit, QWidget* window)
{
    if (installedBuilder().createStatusBar)
        return installedBuilder().createStatusBar(kit, window);
    return new StatusBar(window);
}

QList<QToolBar*> KitMenuBuilder::createToolBars(CKitConfig* kit, const QByteArray& names, QWidget* parent)
{
    if (installedBuilder().createToolBars)
        return installedBuilder().createToolBars(kit, names, parent);
    return {};
}

void KitMenuBuilder::execMenu(QMenu* menu, const QPoint& globalPos)
{
    // exec runs an event loop in which the menu can be destroyed, for instance with its parent.
    // The guard is then null and the delete does nothing; an empty menu is deleted unshown.
    QPointer<QMenu> guard(menu);
    if (menu && !menu->isEmpty())
        menu->exec(globalPos);
    delete guard.data();
}
