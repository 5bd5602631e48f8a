#pragma once

// A string served in runs of a fixed length, read in place, so that
// strings, windows and greedy runs cross run edges.

#include "text/regex/SubjectSource.h"

#include <algorithm>
#include <string>
#include <utility>

class RunSource : public SubjectSource {
public:
    RunSource(std::string text, int64_t runLength)
        : text_(std::move(text))
        , runLength_(runLength)
    {
    }
    int64_t length() const override { return static_cast<int64_t>(text_.size()); }
    const char* rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const override
    {
        if (position < 0 || position >= length())
            return nullptr;
        *runStart = position / runLength_ * runLength_;
        *runEnd = std::min(length(), *runStart + runLength_);
        return text_.data() + *runStart;
    }

private:
    std::string text_;
    int64_t runLength_;
};
