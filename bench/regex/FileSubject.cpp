#include "FileSubject.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool FileSubject::load(const std::string& path, std::string* error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    blocks_.clear();
    length_ = 0;
    for (;;) {
        std::unique_ptr<char[]> block(new char[BlockSize]);
        const size_t n = std::fread(block.get(), 1, BlockSize, file);
        if (n > 0) {
            blocks_.push_back(std::move(block));
            length_ += static_cast<int64_t>(n);
        }
        if (n < static_cast<size_t>(BlockSize))
            break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        *error = path + ": read error";
    return !failed;
}

const char* FileSubject::rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const
{
    if (position < 0 || position >= length_)
        return nullptr;
    const int64_t index = position / BlockSize;
    *runStart = index * BlockSize;
    *runEnd = std::min(length_, *runStart + BlockSize);
    return blocks_[static_cast<size_t>(index)].get();
}
