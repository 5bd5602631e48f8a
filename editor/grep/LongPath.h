#pragma once

#include <QByteArray>

// Opening files whose paths run past the system's path limit: the path is
// walked a piece at a time from directory handle to directory handle, so
// that no single call sees more than the limit. Shorter paths take one call.
namespace LongPath {

// open(2) of the path with the flags (O_CLOEXEC added); -1 with errno set.
int open(const QByteArray& path, int flags);

// A handle on the folder that holds the path's last component, and that
// component's name; -1 with errno set. "name" alone gives the current folder.
int openParent(const QByteArray& path, QByteArray* name);
// The same for a path relative to the folder handle at (kept by the caller).
int openParentAt(int at, const QByteArray& path, QByteArray* name);

} // namespace LongPath
