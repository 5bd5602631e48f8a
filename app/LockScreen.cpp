#include "app/LockScreen.h"

namespace {

LockScreen::Handler& handler()
{
    static LockScreen::Handler instance;
    return instance;
}

bool locked = false;

} // namespace

void LockScreen::setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

bool LockScreen::lock(AbstractMainWindow* window)
{
    if (locked || !handler())
        return false;
    // Set before the handler runs: a modal lock dialog spins the event loop, and
    // the window's periodic check must not lock again underneath it.
    locked = true;
    handler()(window);
    return true;
}

void LockScreen::unlocked()
{
    locked = false;
}

bool LockScreen::isLocked()
{
    return locked;
}
