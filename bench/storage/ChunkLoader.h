#pragma once

#include "text/storage/LineEndScanner.h"

#include <QString>

class CSuperBuffer64;

// Loads a file into 64-bit storage by reference, the way the file loader
// does: 4 MiB chunks are read and scanned for line ends on worker threads
// (the list zstd-compressed, the bytes read in cache-sized pieces and never
// kept) and appended in file order by the calling thread as file blocks.
// Shared by the benchmarks that need a huge text in storage.
class ChunkLoader {
public:
    // Overlapped: several workers each read and scan whole chunks while the
    // calling thread appends the finished ones. Serial: one worker reads and
    // scans each chunk in turn.
    enum class Mode { Overlapped, Serial };

    explicit ChunkLoader(Mode mode = Mode::Overlapped, LineEndScanner::Kernel kernel = LineEndScanner::bestKernel());

    // Workers of the overlapped mode (default: the cores, at most four).
    void setWorkers(int workers) { workers_ = workers; }
    int workers() const;

    // False with a message when the file cannot be read or the storage refuses a chunk.
    bool load(CSuperBuffer64& storage, const QString& path, QString* error);

    // CPU seconds of the last load: the appending thread's, and all workers'
    // (reading in the kernel, scanning and compressing in user time).
    double appendCpuSeconds() const { return appendCpu_; }
    double workerKernelSeconds() const { return workerKernel_; }
    double workerUserSeconds() const { return workerUser_; }

private:
    Mode mode_;
    LineEndScanner::Kernel kernel_;
    int workers_ = 0;
    double appendCpu_ = 0;
    double workerKernel_ = 0;
    double workerUser_ = 0;
};
