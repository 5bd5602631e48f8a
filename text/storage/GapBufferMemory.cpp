#include "text/storage/GapBufferMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kGapBufferHugeFrom = size_t(4) << 20;

bool gapBufferIsMapped(size_t bytes)
{
    return bytes >= kGapBufferMappedFrom;
}

// Huge pages save a fault per 4 KiB first written, once a block is a few
// megabytes. The advice always covers the whole mapping: a mapping split by
// advice given to a part of it can no longer be remapped as one.
void gapBufferAdvise(void* block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (bytes >= kGapBufferHugeFrom)
        madvise(block, bytes, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

void* gapBufferMap(size_t bytes)
{
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    gapBufferAdvise(block, bytes);
    return block;
}

// Moves a block between the heap and a mapping, or the other way.
void* gapBufferMoveBetweenKinds(void* block, size_t oldBytes, size_t newBytes)
{
    void* moved = gapBufferAllocate(newBytes);
    if (!moved)
        return nullptr;
    if (block)
        std::memcpy(moved, block, std::min(oldBytes, newBytes));
    gapBufferFree(block, oldBytes);
    return moved;
}

} // namespace

void* gapBufferAllocate(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    return gapBufferIsMapped(bytes) ? gapBufferMap(bytes) : std::malloc(bytes);
}

void* gapBufferResize(void* block, size_t oldBytes, size_t newBytes)
{
    if (!block || oldBytes == 0)
        return gapBufferAllocate(newBytes);
    const bool wasMapped = gapBufferIsMapped(oldBytes);
    if (wasMapped != gapBufferIsMapped(newBytes))
        return gapBufferMoveBetweenKinds(block, oldBytes, newBytes);
    if (!wasMapped)
        return std::realloc(block, newBytes);
    void* grown = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED)
        return nullptr;
    if (newBytes > oldBytes)
        gapBufferAdvise(grown, newBytes);
    return grown;
}

void gapBufferFree(void* block, size_t bytes)
{
    if (!block)
        return;
    if (gapBufferIsMapped(bytes))
        munmap(block, bytes);
    else
        std::free(block);
}
