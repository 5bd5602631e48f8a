#pragma once

#include <cstddef>
#include <cstdint>

// The whole byte path (transport, commander, input pattern, named commands,
// core, snapshots) fed with an arbitrary stream. The first bytes pick the
// terminal type, the encoding and the chunk sizes, so that mutations also
// explore sequences and characters split across reads. Returns after the
// stream is consumed and one snapshot is built; a fault shows as a crash or a
// sanitizer report.
void feedTerminalBytes(const uint8_t* data, size_t size);
