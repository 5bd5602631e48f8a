/*
 * Maps a whole file read-only and hands it out in block-aligned runs. load sets the pointer and
 * length that rangePointer computes its runs from, and the destructor unmaps, so a pointer handed
 * out is valid only while the object lives.
 */
#include "FileSubject.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

FileSubject::~FileSubject()
{
    if (data_)
        munmap(const_cast<char*>(data_), static_cast<size_t>(length_));
}

bool FileSubject::load(const std::string& path, std::string* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        *error = path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    length_ = static_cast<int64_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file loads with data_ left null.
    if (length_ > 0) {
        void* mapped = mmap(nullptr, static_cast<size_t>(length_), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            *error = path + ": " + std::strerror(errno);
            close(fd);
            length_ = 0;
            return false;
        }
        madvise(mapped, static_cast<size_t>(length_), MADV_SEQUENTIAL);
        data_ = static_cast<const char*>(mapped);
    }
    close(fd);
    return true;
}

const char* FileSubject::rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const
{
    // Position 5000000 gives a run from 4194304 to 8388608, or to the file's end if that comes
    // first.
    if (position < 0 || position >= length_)
        return nullptr;
    *runStart = position / BlockSize * BlockSize;
    *runEnd = std::min(length_, *runStart + BlockSize);
    return data_ + *runStart;
}
