#pragma once

#include <cstddef>

// The storage behind GapBuffer. Small blocks come from the C heap; blocks of
// at least kGapBufferMappedFrom bytes are mappings of their own, which grow
// and shrink by moving pages instead of bytes. A text growing by half past
// tens of megabytes would otherwise copy all of it into freshly faulted
// memory in one step, a stall of hundreds of milliseconds while output
// streams in.
//
// Which of the two a block is follows from its size alone, so callers pass
// the size they allocated. Every function leaves the block as it was when it
// returns null.
constexpr size_t kGapBufferMappedFrom = size_t(2) << 20;

void* gapBufferAllocate(size_t bytes);
void* gapBufferResize(void* block, size_t oldBytes, size_t newBytes);
void gapBufferFree(void* block, size_t bytes);

// Bytes that gap buffers of every thread have moved to bring their gaps to
// an edit, since the process started: what an edit far from the last one
// costs each store that follows it (benchmarks and tests read it).
void gapBufferNoteMoved(size_t bytes);
long long gapBufferBytesMoved();
