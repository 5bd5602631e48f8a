/*
 * Moves bytes between two descriptors through a non-blocking pipe with splice. fill adds to the
 * count of held bytes and drain subtracts from it; that count and the capacity tell when there is
 * room and when the pipe is empty.
 */
#include "transport/KernelPipe.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Room for a few of the segments a fast connection delivers at once, so one
// splice each way moves what one wake-up found.
constexpr int kPipeRoom = 1024 * 1024;
}

KernelPipe::KernelPipe()
{
    int ends[2];
    // On failure both ends stay -1, which usable() reports as false.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    out_ = ends[0];
    in_ = ends[1];
    // Short of the system's limit the pipe keeps its default size.
    ::fcntl(in_, F_SETPIPE_SZ, kPipeRoom);
    // The size is read back because the kernel may refuse or round the one requested.
    const int size = ::fcntl(in_, F_GETPIPE_SZ);
    capacity_ = size > 0 ? size : 65536;
}

KernelPipe::~KernelPipe()
{
    giveUp();
}

void KernelPipe::giveUp()
{
    for (int* fd : {&in_, &out_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    held_ = 0;
}

KernelPipe::Result KernelPipe::fill(int fd)
{
    if (!usable())
        return Result::Ended;
    // With no room left splice would be asked for zero bytes and return 0, which reads below as
    // the end of the source.
    if (held_ >= capacity_)
        return Result::Blocked;
    for (;;) {
        const ssize_t n = ::splice(fd, nullptr, in_, nullptr, size_t(capacity_ - held_),
            SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n > 0) {
            held_ += n;
            return Result::Done;
        }
        if (n == 0)
            return Result::Ended;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Result::Blocked;
        // EINVAL means splice does not work with this descriptor. Closing the pipe lets the caller
        // tell this from a real end through usable(), but discards whatever was held.
        if (errno == EINVAL)
            giveUp();
        return Result::Ended;
    }
}

KernelPipe::Result KernelPipe::drain(int fd)
{
    if (!usable())
        return Result::Ended;
    // With 300000 bytes held and room for 200000, the first pass leaves 100000 and the next
    // returns Blocked; a later call resumes with those.
    while (held_ > 0) {
        const ssize_t n = ::splice(out_, nullptr, fd, nullptr, size_t(held_), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n > 0) {
            held_ -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Result::Blocked;
        return Result::Ended;
    }
    return Result::Done;
}
