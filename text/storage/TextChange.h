#pragma once

#include <QByteArray>

#include <cstdint>

class KnownLineEnds;

// One change of a document's text, filled by the document model before the
// storage applies it (CSuperBufferBase::describeChange fills it from the
// storage's own line queries). Lines are those before the change.
struct TextChange {
    int64_t position = 0;
    // The document model's own tag (0 for undo and redo); the storage ignores it.
    uint64_t tag = 0;
    int64_t insertedLength = 0;
    int64_t deletedLength = 0;
    // The line that holds position (the last line at or past the end).
    int64_t firstLine = 0;
    // The line that holds position + deletedLength when something is deleted, else firstLine.
    int64_t lastLine = 0;
    // The inserted text begins with LF right after a CR that is not followed by LF.
    bool joinsLineEnd = false;
    const char* inserted = nullptr;
    // The inserted text's line ends where the one inserting it knows them;
    // null for the storage to find them in the text.
    KnownLineEnds* lineEnds = nullptr;
    // Line count after minus before; written by the document model afterwards.
    int64_t lineDelta = 0;
};

// One chunk of a loaded file, handed from the file loader to the storage for
// exactly one append: its place in the file, its first and last byte, and its
// line ends as a zstd-compressed packed list counted from its first byte.
struct ChunkLineEnds {
    uint64_t chunkStart = 0;
    uint64_t chunkEnd = 0;
    char firstByte = 0;
    char lastByte = 0;
    QByteArray compressedLineEnds;
};
