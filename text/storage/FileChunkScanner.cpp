/*
 * Scans a stretch of a file piece by piece, feeding each piece to the line-end scanner and keeping
 * only the result and the outer two bytes. The file and the piece buffer are set up by the first
 * scan and reused by later ones.
 */
#include "text/storage/FileChunkScanner.h"

#include "text/storage/TextChange.h"

#include <algorithm>

FileChunkScanner::FileChunkScanner(const QString& path)
    : file_(path)
    , scanner_(true)
{
}

FileChunkScanner::~FileChunkScanner() = default;

int64_t FileChunkScanner::scan(int64_t offset, int64_t length, ChunkLineEnds* ends, QString* error)
{
    if (!file_.isOpen() && !file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = file_.errorString();
        return -1;
    }
    if (!file_.seek(offset)) {
        *error = file_.errorString();
        return -1;
    }
    if (!piece_)
        piece_.reset(new char[kPieceBytes]);
    char* piece = piece_.get();
    scanner_.begin(0, length);
    int64_t done = 0;
    char first = 0;
    char last = 0;
    while (done < length) {
        // A length of 300000 is asked for as 131072, 131072 and 37856 bytes; a shorter read just
        // takes another round.
        const int64_t n = file_.read(piece, std::min(kPieceBytes, length - done));
        if (n < 0) {
            *error = file_.errorString();
            scanner_.finish();
            return -1;
        }
        if (n == 0)
            break;
        if (done == 0)
            first = piece[0];
        last = piece[n - 1];
        scanner_.feed(piece, n);
        done += n;
    }
    ends->chunkStart = static_cast<uint64_t>(offset);
    // Uses the bytes really read, so a chunk cut off by the end of the file ends there.
    ends->chunkEnd = static_cast<uint64_t>(offset + done);
    ends->firstByte = first;
    ends->lastByte = last;
    ends->compressedLineEnds = scanner_.finish();
    return done;
}
