/*
 * Counts the calling thread's affinity mask, falling back to hardware_concurrency, whose 0 for
 * "unknown" becomes 1.
 */
#include "app/UsableCores.h"

#include <algorithm>
#include <sched.h>
#include <thread>

int usableCores()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
