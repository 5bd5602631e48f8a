#pragma once

#include "text/regex/SubjectSource.h"

class CSuperBufferBase;

// Document storage as a matcher reads it: the storage's own contiguous pieces
// (read buffers of file blocks, halves of memory blocks) served in place.
class StorageSubject : public SubjectSource {
public:
    explicit StorageSubject(const CSuperBufferBase& storage);

    int64_t length() const override;
    const char* rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const override;
    // Straight from the storage: bytes outside its read buffers come from the
    // file without replacing a buffer that a window still points into.
    int64_t copyRange(char* out, int64_t position, int64_t count) const override;

private:
    const CSuperBufferBase& storage_;
};
