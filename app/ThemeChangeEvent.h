#pragma once

#include <QEvent>

class AbstractMainWindow;
class QObject;

// Sent synchronously to every widget of every window, children before their
// window, after the program switched away from an earlier theme. Not sent when
// the first theme is applied at start-up. It carries nothing: receivers ask the
// theme manager for whatever they show.
class ThemeChangeEvent : public QEvent {
public:
    static constexpr QEvent::Type Type = static_cast<QEvent::Type>(11001);

    ThemeChangeEvent()
        : QEvent(Type)
    {
    }
};

// The nearest main window among an object and its parents, or null. Defined
// with the application object, which finds its windows the same way.
AbstractMainWindow* mainWindowOf(QObject* object);
