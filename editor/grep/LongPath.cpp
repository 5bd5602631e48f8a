#include "editor/grep/LongPath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Well below PATH_MAX, so that each piece is accepted whatever its end.
constexpr int kPieceLimit = PATH_MAX / 2;

// A handle on the folder reached by `dir` (opened relative to `at`), walked in
// pieces; `at` is AT_FDCWD or a handle the caller keeps.
int openFolderInPieces(int at, const QByteArray& dir)
{
    int current = at;
    int from = 0;
    if (dir.startsWith('/')) {
        current = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (current < 0)
            return -1;
        from = 1;
    }
    while (from < dir.size()) {
        int cut = dir.size();
        if (cut - from > kPieceLimit) {
            cut = dir.lastIndexOf('/', from + kPieceLimit);
            if (cut <= from) {
                // One component longer than any folder name may be.
                if (current != at)
                    ::close(current);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const QByteArray piece = dir.mid(from, cut - from);
        const int next = ::openat(current, piece.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int saved = errno;
        if (current != at)
            ::close(current);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        current = next;
        from = cut + 1;
    }
    if (current == at)
        current = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return current;
}

} // namespace

namespace LongPath {

int open(const QByteArray& path, int flags)
{
    if (path.size() < kPieceLimit)
        return ::open(path.constData(), flags | O_CLOEXEC);
    QByteArray name;
    const int dir = openParent(path, &name);
    if (dir < 0)
        return -1;
    const int fd = ::openat(dir, name.constData(), flags | O_CLOEXEC);
    const int saved = errno;
    ::close(dir);
    errno = saved;
    return fd;
}

int openParent(const QByteArray& path, QByteArray* name)
{
    return openParentAt(AT_FDCWD, path, name);
}

int openParentAt(int at, const QByteArray& path, QByteArray* name)
{
    const int slash = path.lastIndexOf('/');
    *name = path.mid(slash + 1);
    if (name->isEmpty()) {
        errno = EISDIR;
        return -1;
    }
    if (slash < 0)
        return ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (slash == 0)
        return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return openFolderInPieces(at, path.left(slash));
}

} // namespace LongPath
