#include "actions/WidePipeProcess.h"

#include <fcntl.h>
#include <unistd.h>

void WidePipeProcess::setupChildProcess()
{
    // In the child, between fork and exec: only calls that are safe there.
    // The size belongs to the pipe, so the child's end sets it for both.
    constexpr int wide = 1 << 20;
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, wide);
    fcntl(STDERR_FILENO, F_SETPIPE_SZ, wide);
}
