#pragma once

#include <cstdint>

// How the engine sees a subject: one byte at a time at a signed 64-bit
// position, so that storage of any size is searched in place. The position
// travels as its two 32-bit halves. The reader must answer any non-negative
// position, also at or beyond the end of the subject; what it returns there is
// compared or ignored, never trusted.
using ByteAtFunction = char (*)(uint32_t positionLow, uint32_t positionHigh, void* userData);

// The first members of every match context. Anything laid out this way (a
// document's codec adapter, for example) can be handed to the subject forms of
// the encoding operations.
struct ByteReader {
    ByteAtFunction byteAt = nullptr;
    void* userData = nullptr;
    // Where the subject begins for a match: none begins before it, and
    // look-behinds, "\b", "\B" and "^" read nothing before it, as at the
    // text's start (a lexer's line start, so that a line reads as a subject
    // of its own). It must be a character's start. "\A" keeps to the text's
    // start, position 0. A match context sets it with setReadStart.
    int64_t readStart = 0;

    uint8_t at(int64_t position) const
    {
        const uint64_t p = static_cast<uint64_t>(position);
        return static_cast<uint8_t>(
            byteAt(static_cast<uint32_t>(p), static_cast<uint32_t>(p >> 32), userData));
    }
};

// The byte reader of a subject that is one contiguous buffer in memory; the
// user data is a MemorySubject. Positions outside the buffer read as 0.
struct MemorySubject {
    const char* data = nullptr;
    int64_t length = 0;
};
char memoryByteReader(uint32_t positionLow, uint32_t positionHigh, void* userData);

// Whether the reader reads its bytes unchanged from runs of memory that it can
// lend (a plain buffer, an unmasked document source without a search limit).
// Only such readers may be read in place; the others transform bytes on the
// way (masking, search limits) or are unknown.
bool lendsRuns(const ByteReader* reader);
// The run of contiguous subject bytes that holds the position, with its
// bounds, when the reader lends runs and the position lies in the subject;
// null otherwise.
const char* readerRun(const ByteReader* reader, int64_t position, int64_t* runStart, int64_t* runEnd);
