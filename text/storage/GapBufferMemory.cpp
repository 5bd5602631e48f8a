#include "text/storage/GapBufferMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kGapBufferHugeFrom = size_t(4) << 20;
constexpr size_t kGapBufferHugePage = size_t(2) << 20;

bool gapBufferIsMapped(size_t bytes)
{
    return bytes >= kGapBufferMappedFrom;
}

// Mappings start on a huge-page boundary and span whole huge pages: only then
// can the kernel back all of them with huge pages and move those whole when a
// mapping moves. Otherwise most of a large text sits in small pages, and on a
// virtual machine touching those again after a while costs a fault each.
size_t gapBufferMappedLength(size_t bytes)
{
    return (bytes + kGapBufferHugePage - 1) & ~(kGapBufferHugePage - 1);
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
    const size_t length = gapBufferMappedLength(bytes);
    // One huge page more than needed, trimmed to an aligned start.
    void* raw = mmap(nullptr, length + kGapBufferHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t start = (first + kGapBufferHugePage - 1) & ~uintptr_t(kGapBufferHugePage - 1);
    const size_t before = start - first;
    if (before > 0)
        munmap(raw, before);
    if (kGapBufferHugePage - before > 0)
        munmap(reinterpret_cast<char*>(start) + length, kGapBufferHugePage - before);
    void* block = reinterpret_cast<void*>(start);
    gapBufferAdvise(block, length);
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
    const size_t oldLength = gapBufferMappedLength(oldBytes);
    const size_t newLength = gapBufferMappedLength(newBytes);
    if (newLength == oldLength)
        return block;
    void* resized = mremap(block, oldLength, newLength, 0);
    if (resized == MAP_FAILED) {
        // No room to grow in place: the pages move to an aligned place of their own.
        void* target = gapBufferMap(newBytes);
        if (!target)
            return nullptr;
        resized = mremap(block, oldLength, newLength, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (resized == MAP_FAILED) {
            munmap(target, newLength);
            return nullptr;
        }
    }
    if (newLength > oldLength)
        gapBufferAdvise(resized, newLength);
    return resized;
}

void gapBufferFree(void* block, size_t bytes)
{
    if (!block)
        return;
    if (gapBufferIsMapped(bytes))
        munmap(block, gapBufferMappedLength(bytes));
    else
        std::free(block);
}

namespace {
std::atomic<long long> gapBufferMoved{0};
}

void gapBufferNoteMoved(size_t bytes)
{
    gapBufferMoved.fetch_add(static_cast<long long>(bytes), std::memory_order_relaxed);
}

long long gapBufferBytesMoved()
{
    return gapBufferMoved.load(std::memory_order_relaxed);
}
