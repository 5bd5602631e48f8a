/*
 * Copies a byte range between two descriptors at equal offsets, first with copy_file_range and, if
 * that is refused, with pread and pwrite from the point reached. Explicit offsets are used
 * throughout, so neither descriptor's own position moves.
 */
#include "text/storage/FileCopy.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Also bounds how much is copied between two looks at the stop flag.
constexpr int64_t kCopyPiece = 1 << 20;

} // namespace

namespace FileCopy {

int64_t copyRange(int from, int to, int64_t offset, int64_t count, const std::atomic<bool>* stop)
{
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    const int64_t end = offset + count;
    loff_t in = offset;
    loff_t out = offset;
    while (in < end && !stopped()) {
        const auto piece = static_cast<size_t>(std::min(end - in, kCopyPiece));
        const ssize_t n = ::copy_file_range(from, &in, to, &out, piece, 0);
        if (n > 0)
            continue;
        // The source ended before the range did. That sets no errno by itself, so one is supplied
        // for the caller.
        if (n == 0) {
            errno = EIO;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            break;
        // No copy in the kernel between these two: through a buffer.
        std::unique_ptr<char[]> buffer(new char[kCopyPiece]);
        while (in < end && !stopped()) {
            const ssize_t got = ::pread(from, buffer.get(), static_cast<size_t>(std::min(end - in, kCopyPiece)), in);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got == 0)
                    errno = EIO;
                return in - offset;
            }
            // pwrite may take only part of the buffer; the rest is written before in moves on.
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::pwrite(to, buffer.get() + done, static_cast<size_t>(got - done), out);
                if (put < 0 && errno == EINTR)
                    continue;
                // out counts the bytes written so far, while in still stands at the start of this
                // piece.
                if (put <= 0)
                    return out - offset;
                done += put;
                out += put;
            }
            in += got;
        }
        break;
    }
    return std::min<int64_t>(in, out) - offset;
}

} // namespace FileCopy
