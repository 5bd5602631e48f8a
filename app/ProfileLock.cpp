/*
 * Claims a profile folder with flock() on a file inside it. The descriptor stays open in a
 * process-wide record, because closing it would drop the lock, and the file carries the holder's
 * process id for a copy that is refused.
 */
#include "app/ProfileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct HeldProfile {
    QString folder;
    int fd = -1;
};

HeldProfile& heldProfile()
{
    static HeldProfile profile;
    return profile;
}

int64_t holderOf(int fd)
{
    char text[32] = {};
    const ssize_t count = ::pread(fd, text, sizeof text - 1, 0);
    return count > 0 ? QByteArray(text, int(count)).trimmed().toLongLong() : 0;
}

void writeHolder(int fd)
{
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Emptied first: writing 99 over 12345 would otherwise leave stray digits after the new line.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
}

} // namespace

ProfileLock::Result ProfileLock::hold(const QString& folder, int64_t* holder)
{
    if (holder)
        *holder = 0;
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                                                 : info.canonicalFilePath();
    HeldProfile& current = heldProfile();
    // Needed for correctness too: a second open of the same file conflicts with this process's own
    // flock(), and would come back as InUse.
    if (current.fd >= 0 && current.folder == canonical)
        return Result::Held;

    // Close-on-exec: the shells the program starts must not inherit the
    // lock and keep the profile taken after the program is gone.
    const QByteArray path = QFile::encodeName(canonical + QStringLiteral("/profile.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Unlockable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close(), which may change errno.
        const bool busy = errno == EWOULDBLOCK;
        if (busy && holder)
            *holder = holderOf(fd);
        ::close(fd);
        return busy ? Result::InUse : Result::Unlockable;
    }
    writeHolder(fd);
    if (current.fd >= 0)
        ::close(current.fd);
    current.folder = canonical;
    current.fd = fd;
    return Result::Held;
}
