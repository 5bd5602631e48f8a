#pragma once

// Runs the work queued for the GUI thread (paints, queued signals, deferred
// deletes) but no user input, so that no user action interleaves with what
// the caller is in the middle of. Input that arrived meanwhile is handled on
// the next turn of the event loop.
void runQueuedWorkWithoutInput();
