#pragma once

#include "text/storage/LineEndScanner.h"

#include <QString>

class CSuperBuffer64;

// Loads a file into 64-bit storage by reference, the way the file loader
// does: 4 MiB chunks are read, scanned for line ends on a worker thread (the
// list zstd-compressed) and appended by the calling thread as file blocks.
// Shared by the benchmarks that need a huge text in storage.
class ChunkLoader {
public:
    // Overlapped: one thread reads while another scans the previous chunk.
    // Serial: one thread reads and scans each chunk in turn.
    enum class Mode { Overlapped, Serial };

    explicit ChunkLoader(Mode mode = Mode::Overlapped, LineEndScanner::Kernel kernel = LineEndScanner::bestKernel());

    // False with a message when the file cannot be read or the storage refuses a chunk.
    bool load(CSuperBuffer64& storage, const QString& path, QString* error);

private:
    Mode mode_;
    LineEndScanner::Kernel kernel_;
};
