#pragma once

#include "text/regex/SubjectSource.h"

#include <memory>
#include <string>
#include <vector>

// A file read into memory in fixed blocks, served as runs of contiguous bytes
// the way the text storage serves its windows.
class FileSubject : public SubjectSource {
public:
    static constexpr int64_t BlockSize = 4 << 20;

    // False with a message when the file cannot be read.
    bool load(const std::string& path, std::string* error);

    int64_t length() const override { return length_; }
    const char* rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const override;

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    int64_t length_ = 0;
};
