#pragma once

#include <cstdint>

// A text as a match context reads it: runs of contiguous bytes at 64-bit
// positions. Document storage, file readers and plain buffers implement it;
// installSubjectSource makes a MatchContext read it in place.
class SubjectSource {
public:
    virtual ~SubjectSource() = default;

    virtual int64_t length() const = 0;
    // The run of contiguous bytes that contains the position (0 <= position <
    // length()), with its bounds; null for a position outside the text.
    virtual const char* rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const = 0;
    // Copies up to count bytes from position; the number copied.
    virtual int64_t copyRange(char* out, int64_t position, int64_t count) const;
    // The nearest character boundary at or before the position.
    virtual int64_t charBoundaryBefore(int64_t position) const { return position; }
    // Bytes at or after this position read as 0, except CR and LF.
    virtual int64_t searchLimit() const { return INT64_MAX; }
    // A count, of the calling thread, that moves whenever a run rangePointer
    // handed out on that thread may have been given other bytes (a file read
    // through buffers that later reads fill again): holders of a run compare
    // it before they read the run again. Null where runs stay as they are.
    virtual const uint64_t* runsVersion() const { return nullptr; }
};
