#pragma once

#include <cstdint>

// Asks the system to back the 2 MiB-aligned interior of a large, freshly
// allocated region with huge pages. A text of tens of megabytes otherwise
// costs a page fault for every 4 KiB that is first written, which on virtual
// machines takes longer than writing the bytes. Regions below a few megabytes
// are left alone; the advice is a hint, and a system without huge pages (or
// one that refuses) simply keeps small pages.
void adviseHugePages(void* address, int64_t bytes);

// Writes one byte of every page of a fresh region of a few tens of megabytes
// from a few threads at once, before the region is filled. The system clears
// every page it hands out at the first write; a single thread that fills the
// region waits for each clearing in turn, and on a busy virtual machine those
// waits cost several times the copy itself. Only for memory whose content
// does not matter yet; small regions are left alone.
void prefaultPages(void* address, int64_t bytes);
