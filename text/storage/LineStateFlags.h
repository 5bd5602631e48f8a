#pragma once

#include "text/storage/LineStateArray.h"

#include <memory>

// The per-line flag bytes of a document (or of the display lines of a view):
// value 4 marks a changed line for the background lexer, values 1 and 2 the
// save state that the change margin shows. The storage inserts, removes and
// marks entries with every change. GUI thread only.
class LineStateFlags {
public:
    enum : unsigned char { Saved = 1, ChangedSinceSave = 2, Changed = 4 };

    explicit LineStateFlags(unsigned char defaultValue = 0);
    ~LineStateFlags();

    LineStateArray& array() { return *array_; }
    const LineStateArray& array() const { return *array_; }
    void reset();
    bool setBits(int64_t start, unsigned char setMask, unsigned char clearMask, int64_t count)
    {
        return array_->setBits(start, setMask, clearMask, count);
    }
    unsigned char defaultValue() const { return defaultValue_; }

private:
    std::unique_ptr<LineStateArray> array_;
    unsigned char defaultValue_;
};
