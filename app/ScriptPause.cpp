#include "app/ScriptPause.h"

#include <QCoreApplication>
#include <QThread>

namespace {

ScriptPause::Clock& installedClock()
{
    static ScriptPause::Clock clock = {nullptr, nullptr};
    return clock;
}

} // namespace

ScriptPause::ScriptPause()
{
    // Scripts run on the GUI thread only: work on another thread holds none up.
    const QCoreApplication* app = QCoreApplication::instance();
    if (installedClock().pause && app && QThread::currentThread() == app->thread())
        token_ = installedClock().pause();
}

ScriptPause::~ScriptPause()
{
    if (token_ != 0 && installedClock().resume)
        installedClock().resume(token_);
}

void ScriptPause::setClock(const Clock& clock)
{
    installedClock() = clock;
}
