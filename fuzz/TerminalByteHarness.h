#pragma once

#include <cstddef>
#include <cstdint>

// What a stream left behind, for callers that check more than survival.
struct TerminalByteOutcome {
    bool fed = false; // false when the stream was too short to pick a set-up
    int rows = 0;
    int columns = 0;
    int cursorRow = 0;
    int cursorColumn = 0;
    int scrollbackLimit = 0;
    int scrolledLineCount = 0; // in the snapshot built at the end
    // Held by the core just before that snapshot was built: the trim between
    // refreshes, which the snapshot's own trim would hide.
    int heldScrolledLines = 0;
    int64_t heldScrolledBytes = 0;
    int64_t heldScrolledBytesBound = 0;
};

// The whole byte path (transport, commander, input pattern, named commands,
// core, snapshots) fed with an arbitrary stream. The first bytes pick the
// terminal type, the encoding and the chunk sizes, so that mutations also
// explore sequences and characters split across reads. Returns after the
// stream is consumed and one snapshot is built; a fault shows as a crash or a
// sanitizer report, and a cursor off the screen or more scrolled lines or
// bytes than the history keeps abort.
TerminalByteOutcome feedTerminalBytes(const uint8_t* data, size_t size);
