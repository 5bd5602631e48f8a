#pragma once

#include "text/regex/SubjectSource.h"

#include <string>

// A file mapped into memory, served in runs of BlockSize bytes the way the
// text storage serves its 4 MiB windows.
class FileSubject : public SubjectSource {
public:
    static constexpr int64_t BlockSize = 4 << 20;

    FileSubject() = default;
    ~FileSubject() override;
    FileSubject(const FileSubject&) = delete;
    FileSubject& operator=(const FileSubject&) = delete;

    // False with a message when the file cannot be mapped.
    bool load(const std::string& path, std::string* error);

    int64_t length() const override { return length_; }
    const char* rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const override;

private:
    const char* data_ = nullptr;
    int64_t length_ = 0;
};
