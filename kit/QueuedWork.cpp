#include "kit/QueuedWork.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

void runQueuedWorkWithoutInput()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The X connection reads input on a thread of its own and wakes the loop
    // once per batch; the default (GLib) event loop reads the connection's
    // queue only after such a wake-up. A pass that leaves input aside uses it up:
    // without another one the keys already read wait until something else
    // wakes the loop, which for the last key typed may take long or never come.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
