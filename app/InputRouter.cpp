/*
 * Walks up from a widget to find the kit its input belongs to, and finds the list view under the
 * mouse for wheel input that starts outside one.
 */
#include "app/InputRouter.h"

#include "app/AbstractKitWindow.h"
#include "app/AbstractMainWindow.h"
#include "app/SuperApplication.h"

#include <QListView>
#include <QMenu>

QObject* InputRouter::kitFor(QWidget* widget) const
{
    if (qobject_cast<QMenu*>(widget))
        return nullptr;
    // A modal widget anywhere up the chain keeps its input, even when a kit window lies above it.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->windowModality() != Qt::NonModal)
            return nullptr;
    }
    for (QObject* object = widget; object; object = object->parent()) {
        if (qobject_cast<AbstractKitWindow*>(object))
            return object;
    }
    // Widgets outside a kit window fall back to their main window's active kit, if that callback
    // is set.
    AbstractMainWindow* window = mainWindowOf(widget);
    if (window && activeKitOf_)
        return activeKitOf_(window);
    return nullptr;
}

QListView* InputRouter::wheelTarget(QWidget* widget, const QList<AbstractMainWindow*>& windows)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QListView*>(w))
            return nullptr;
    }
    for (AbstractMainWindow* window : windows) {
        // findChildren lists parents before their children.
        const QList<QListView*> views = window->findChildren<QListView*>();
        // With nested views under the mouse, the outer one therefore wins.
        for (QListView* view : views) {
            if (view->isVisible() && view->underMouse())
                return view;
        }
    }
    return nullptr;
}
