#include "bench/regex/StorageSubject.h"

#include "text/storage/CSuperBufferBase.h"

StorageSubject::StorageSubject(const CSuperBufferBase& storage)
    : storage_(storage)
{
}

int64_t StorageSubject::length() const
{
    return storage_.length();
}

const char* StorageSubject::rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const
{
    // The storage answers past its end with a zero byte; a subject answers nothing.
    if (position < 0 || position >= storage_.length())
        return nullptr;
    return storage_.rangePointer(position, runStart, runEnd);
}

int64_t StorageSubject::copyRange(char* out, int64_t position, int64_t count) const
{
    return storage_.getCharRange(out, position, count);
}
