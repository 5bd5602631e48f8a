#pragma once

#include <cstdint>

// Marks native work that a script waits for: a save, a load, a search. While
// one is alive on the GUI thread, the script that called it is not using its
// time budget, so a long save is not taken for a hung script. Cheap when no
// script runs. GUI thread only.
//
// The layer that watches scripts installs the clock; the layers below only
// mark their work.
class ScriptPause {
public:
    // Stops the clock of the innermost script run and returns a token for
    // that run (0 for none); resume takes the token back.
    struct Clock {
        uint64_t (*pause)();
        void (*resume)(uint64_t token);
    };

    ScriptPause();
    ~ScriptPause();
    ScriptPause(const ScriptPause&) = delete;
    ScriptPause& operator=(const ScriptPause&) = delete;

    static void setClock(const Clock& clock);

private:
    uint64_t token_ = 0;
};
