#pragma once

#include "text/storage/LineEndScanner.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

struct ChunkLineEnds;

// Reads one chunk of a file and finds its line ends, for the loader of huge
// files, which keeps a chunk's bytes in the file and needs only its line
// ends and its first and last byte. The chunk is read in pieces small enough
// to stay in the core's cache from the read to the scan, so that its bytes
// cross the memory bus once; one piece buffer is all the memory it holds.
// Each loading thread owns one; one thread at a time.
class FileChunkScanner {
public:
    static constexpr int64_t kPieceBytes = 128 * 1024;

    explicit FileChunkScanner(const QString& path);
    ~FileChunkScanner();

    // Reads at most length bytes at offset and fills ends with the chunk that
    // was read (its line ends compressed, counted from its first byte).
    // Returns the bytes read: fewer than length where the file ends, 0 past
    // its end; -1 when the file cannot be opened or read (error says why).
    int64_t scan(int64_t offset, int64_t length, ChunkLineEnds* ends, QString* error);

    // Tests and benchmarks pin the scanner's kernel through it.
    LineEndScanner& scanner() { return scanner_; }

private:
    QFile file_;
    LineEndScanner scanner_;
    std::unique_ptr<char[]> piece_;
};
