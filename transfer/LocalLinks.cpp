/*
 * Reads and makes symbolic links with system calls that act on the link itself, not on its target.
 * Both methods write the reason of a failure through the failure pointer without checking it, so
 * it must not be null; on success the string is left as it was.
 */
#include "transfer/LocalLinks.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reasonOf(const char* text, const QString& path, int code)
{
    return QCoreApplication::translate("LocalLinks", text).arg(path, QString::fromLocal8Bit(std::strerror(code)));
}

} // namespace

QString LocalLinks::read(const QString& path, QString* failure)
{
    const QByteArray name = QFile::encodeName(path);
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(name.constData(), buffer.data(), buffer.size());
        if (length < 0) {
            *failure = reasonOf("Cannot read the link %1: %2", path, errno);
            return QString();
        }
        // readlink() cuts a long target short without an error, so a full buffer may hold only a
        // part: 256 bytes read into 256 are read again into 512.
        if (size_t(length) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), int(length)));
        buffer.resize(buffer.size() * 2);
    }
}

bool LocalLinks::make(const QString& path, const QString& target, QString* failure)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(target);
    if (to.isEmpty() || to.contains('\0')) {
        *failure = QCoreApplication::translate("LocalLinks", "Cannot make the link %1: its target is empty.").arg(path);
        return false;
    }
    struct stat there {};
    // symlink() fails on a name that exists, so an old link has to go first. lstat() does not
    // follow it, so a link to a folder is replaced too.
    if (::lstat(name.constData(), &there) == 0) {
        if (!S_ISLNK(there.st_mode)) {
            *failure = reasonOf("Cannot make the link %1: %2", path, EEXIST);
            return false;
        }
        if (::unlink(name.constData()) != 0) {
            *failure = reasonOf("Cannot make the link %1: %2", path, errno);
            return false;
        }
    }
    if (::symlink(to.constData(), name.constData()) != 0) {
        *failure = reasonOf("Cannot make the link %1: %2", path, errno);
        return false;
    }
    return true;
}
