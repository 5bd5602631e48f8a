#include "app/ProcessSetup.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void setUpProcess()
{
#ifdef __GLIBC__
    // Buffers of a quarter megabyte and more (text blocks, screen snapshots)
    // are mapped on their own and go back to the system when freed. Left to
    // the allocator, the threshold rises with the first such buffer freed,
    // and a long session's output leaves holes in the heap that the process
    // keeps: after a hundred million lines, 400 MB instead of 235.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}
