#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>

#include <functional>

class CKitConfig;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
class StatusBar;

// The menus, menu bar, status bar and tool bars that a kit's definition files
// describe. The builder lives in the actions layer above this one; the
// composition root installs it. Without it a kit window gets what a kit
// without definitions gets: empty menus titled with their translated names,
// an empty menu bar, a status bar without items and no tool bars.
// GUI thread only.
namespace KitMenuBuilder {

struct Builder {
    // A new menu owned by the caller, or null for an empty name.
    std::function<QMenu*(CKitConfig* kit, const QByteArray& name, QWidget* parent)> createMenu;
    // A menu bar named "MenuBar".
    std::function<QMenuBar*(CKitConfig* kit, const QByteArray& name, QWidget* window)> createMenuBar;
    // The kit window's status bar, named "StatusBar".
    std::function<StatusBar*(CKitConfig* kit, QWidget* window)> createStatusBar;
    // The tool bars listed under the names (separated by white space).
    std::function<QList<QToolBar*>(CKitConfig* kit, const QByteArray& names, QWidget* parent)> createToolBars;
};

// Members left empty keep the plain behaviour.
void install(const Builder& builder);

QMenu* createMenu(CKitConfig* kit, const QByteArray& name, QWidget* parent);
QMenuBar* createMenuBar(CKitConfig* kit, const QByteArray& name, QWidget* window);
StatusBar* createStatusBar(CKitConfig* kit, QWidget* window);
QList<QToolBar*> createToolBars(CKitConfig* kit, const QByteArray& names, QWidget* parent);

// Runs a menu made by createMenu at the position and deletes it; a null or
// empty menu shows nothing.
void execMenu(QMenu* menu, const QPoint& globalPos);

} // namespace KitMenuBuilder
