/*
 * Keeps the start and end positions of a match's groups in two parallel malloc arrays that grow
 * together, and holds one such record per thread. Sizing goes through resize, on which set, copy
 * and resizeClear build; a failed growth leaves null arrays and allocated 0, a state that clear
 * and free also accept. The thread functions share one thread_local owner, which takes over the
 * region handed to it and frees the one it replaces.
 */
#include "text/regex/MatchRegion.h"

#include "text/regex/CaptureTreeNode.h"
#include "text/regex/ErrorCodes.h"

#include <cstdlib>
#include <memory>

namespace {

constexpr int MinimumSlots = 10;

void freeArrays(MatchRegion* region)
{
    std::free(region->starts);
    std::free(region->ends);
    region->starts = nullptr;
    region->ends = nullptr;
    region->allocated = 0;
}

} // namespace

MatchRegion* MatchRegion::create()
{
    auto* region = static_cast<MatchRegion*>(std::malloc(sizeof(MatchRegion)));
    if (region)
        init(region);
    return region;
}

void MatchRegion::init(MatchRegion* region)
{
    region->allocated = 0;
    region->count = 0;
    region->starts = nullptr;
    region->ends = nullptr;
    region->history = nullptr;
}

int MatchRegion::resize(MatchRegion* region, int n)
{
    region->count = n;
    const int wanted = n < MinimumSlots ? MinimumSlots : n;
    if (region->starts && region->allocated >= wanted)
        return 0;
    const size_t bytes = sizeof(int64_t) * static_cast<size_t>(wanted);
    // realloc may move the block, so the new address is stored at once: the old one would dangle
    // if the second call then failed.
    void* starts = std::realloc(region->starts, bytes);
    if (starts)
        region->starts = static_cast<int64_t*>(starts);
    void* ends = starts ? std::realloc(region->ends, bytes) : nullptr;
    if (ends)
        region->ends = static_cast<int64_t*>(ends);
    // A realloc that fails leaves its old block allocated, so both arrays are released here.
    if (!starts || !ends) {
        freeArrays(region);
        return ErrorMemory;
    }
    region->allocated = wanted;
    return 0;
}

void MatchRegion::clear(MatchRegion* region)
{
    // After a failed resize count is already n while allocated is 0; the second bound keeps the
    // loop off the null arrays.
    for (int i = 0; i < region->count && i < region->allocated; ++i) {
        region->starts[i] = -1;
        region->ends[i] = -1;
    }
    CaptureTreeNode::free(region->history);
    region->history = nullptr;
}

int MatchRegion::resizeClear(MatchRegion* region, int n)
{
    const int r = resize(region, n);
    if (r != 0)
        return r;
    clear(region);
    return 0;
}

int MatchRegion::set(MatchRegion* region, int slot, int64_t start, int64_t end)
{
    if (slot < 0)
        return ErrorInvalidArgument;
    // A slot below allocated is stored without touching count: with 10 slots, slot 7 leaves it
    // alone, while slot 12 makes it 13.
    if (slot >= region->allocated) {
        const int r = resize(region, slot + 1);
        if (r != 0)
            return r;
    }
    region->starts[slot] = start;
    region->ends[slot] = end;
    return 0;
}

void MatchRegion::copy(MatchRegion* to, const MatchRegion* from)
{
    if (to == from)
        return;
    if (resize(to, from->count) != 0)
        return;
    for (int i = 0; i < from->count; ++i) {
        to->starts[i] = from->starts[i];
        to->ends[i] = from->ends[i];
    }
    CaptureTreeNode::free(to->history);
    to->history = from->history ? CaptureTreeNode::clone(from->history) : nullptr;
}

void MatchRegion::free(MatchRegion* region)
{
    if (!region)
        return;
    if (region->allocated > 0)
        freeArrays(region);
    CaptureTreeNode::free(region->history);
    std::free(region);
}

CaptureTreeNode* regionCaptureTree(const MatchRegion* region)
{
    return region ? region->history : nullptr;
}

namespace {

struct RegionDeleter {
    void operator()(MatchRegion* region) const { MatchRegion::free(region); }
};

// Each thread's region dies with its thread.
thread_local std::unique_ptr<MatchRegion, RegionDeleter> threadRegion;

} // namespace

MatchRegion* threadMatchRegion()
{
    if (!threadRegion)
        threadRegion.reset(MatchRegion::create());
    return threadRegion.get();
}

void setThreadMatchRegion(MatchRegion* region)
{
    // Resetting to the pointer already held would free the region and go on holding its address.
    if (threadRegion.get() != region)
        threadRegion.reset(region);
}

MatchRegion* currentThreadMatchRegion()
{
    return threadRegion.get();
}

void releaseThreadMatchRegion()
{
    threadRegion.reset();
}
