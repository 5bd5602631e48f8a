#pragma once

#include "app/Tovik.h"

#include <QString>

class AbstractKitWindow;
class QObject;
class QWidget;

// What a text view needs of the kit window it lives in, beyond the input
// routing of AbstractKitWindow: the window's status line, its side panes, its
// search pane and its active view. The window framework's kit window
// implements it beside AbstractKitWindow; a kit window without it gives the
// views no status, no pane and no search.
class TextViewWindow {
public:
    virtual ~TextViewWindow() = default;

    virtual void showStatusMessage(QWidget* widget, const QString& text, Tovik::MessageLevel level,
                                   int timeoutMs) = 0;
    virtual void setPaneVisible(const QString& pane, bool visible) = 0;
    // Asks the window's search pane to search for the text (empty: what the pane holds).
    virtual void requestSearch(bool forward, const QString& findText) = 0;
    virtual bool isActiveView(const QWidget* view) const = 0;
};

// The nearest kit window among the object's parents, or null.
AbstractKitWindow* kitWindowOf(const QObject* object);
// The kit's name: the window's object name without "Window" ("Terminal").
QString kitWindowName(const AbstractKitWindow* window);
// The window's services for text views, or null when it offers none.
TextViewWindow* textViewWindowOf(const QObject* object);
