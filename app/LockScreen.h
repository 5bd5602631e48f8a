#pragma once

#include <functional>

class AbstractMainWindow;

// The screen lock shown when the user was idle longer than the lock-screen
// timeout. The lock dialog lives in a higher layer and installs itself as the
// handler; without one, a due lock does nothing. GUI thread only.
class LockScreen {
public:
    // Shows the lock over the window; the handler calls unlocked() once the
    // user has unlocked.
    using Handler = std::function<void(AbstractMainWindow* window)>;

    static void setHandler(Handler handler);
    // Hands the lock to the handler unless the screen is locked already; false
    // when nothing was shown (locked already, or no handler).
    static bool lock(AbstractMainWindow* window);
    static void unlocked();
    static bool isLocked();
};
