#pragma once

#include <mutex>

// The one lock of the engine: it serialises compilation and guards the
// engine's process-wide tables (the node pool, the shared class cache, the
// case-fold tables).
std::mutex& regexGlobalMutex();

// Frees the engine's process-wide state (shared classes, recycled nodes, fold
// tables); the next use builds it again. Run at shutdown.
void releaseRegexGlobals();
