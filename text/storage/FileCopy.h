#pragma once

#include <atomic>
#include <cstdint>

// Copying between two open files inside the kernel where it can, through a
// buffer where it cannot (another file system, a kernel without the call).
namespace FileCopy {

// Copies the bytes [offset, offset + count) of one file to the same place in
// another; returns the bytes copied, fewer (errno set) when a read or a
// write failed or the source ended early, or when stop was raised between
// two pieces.
int64_t copyRange(int from, int to, int64_t offset, int64_t count, const std::atomic<bool>* stop = nullptr);

} // namespace FileCopy
