#pragma once

#include <cstdint>

// Asks the system to back the 2 MiB-aligned interior of a large, freshly
// allocated region with huge pages. A text of tens of megabytes otherwise
// costs a page fault for every 4 KiB that is first written, which on virtual
// machines takes longer than writing the bytes. Regions below a few megabytes
// are left alone; the advice is a hint, and a system without huge pages (or
// one that refuses) simply keeps small pages.
void adviseHugePages(void* address, int64_t bytes);
