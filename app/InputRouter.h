#pragma once

#include <QList>

#include <functional>

class AbstractMainWindow;
class QEvent;
class QListView;
class QObject;
class QWidget;

// Where the application's event filter hands user input: keyboard and mouse
// buttons to the kit window that owns the receiving widget, so its key maps and
// modes see them first, and the wheel to a list view under the pointer (a
// completion list above an editor scrolls while the editor has the focus).
// Used only by the application object; GUI thread only.
class InputRouter {
public:
    // The current kit window of a main window; the window framework installs it.
    using ActiveKitOf = std::function<QObject*(AbstractMainWindow*)>;

    void setActiveKitOf(ActiveKitOf activeKitOf) { activeKitOf_ = std::move(activeKitOf); }

    // The kit window that should see an input event of the widget first, or
    // null when the event goes its normal way: menus and modal dialogs keep
    // their input.
    QObject* kitFor(QWidget* widget) const;

    // The list view that should take a wheel event addressed to the widget:
    // the first visible one under the pointer, in window order and then child
    // order; null when the widget is a list view or inside one, or none is
    // under the pointer.
    static QListView* wheelTarget(QWidget* widget, const QList<AbstractMainWindow*>& windows);

private:
    ActiveKitOf activeKitOf_;
};
