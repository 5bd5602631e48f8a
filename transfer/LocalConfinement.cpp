/*
 * Checks names and paths against a chosen root folder, and opens files for writing without
 * following a final link. staysInside() expects a canonical root, as canonicalFolder() gives it,
 * and resolves the links in the path before comparing the two as text. Its answer holds only for
 * the moment of the check, which is why openForWriting() refuses a link by itself.
 */
#include "transfer/LocalConfinement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

bool LocalConfinement::isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString LocalConfinement::canonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    return canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
}

bool LocalConfinement::staysInside(const QString& canonicalRoot, const QString& path)
{
    if (canonicalRoot.isEmpty() || path.contains(QChar(0)))
        return false;
    // Resolve the deepest part that exists; what follows it is made later
    // by us, component by component, and checked again then.
    QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString tail;
    QFileInfo info(absolute);
    // With "/home/u/dl/a/b" and no "a" yet, the walk stops at "/home/u/dl" and tail is "/a/b".
    // exists() is false for a dangling link, so isSymLink() is asked as well.
    while (!info.exists() && !info.isSymLink()) {
        const int slash = absolute.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        tail = absolute.mid(slash) + tail;
        absolute = absolute.left(slash);
        info = QFileInfo(absolute);
    }
    QString resolved;
    if (info.isSymLink()) {
        // The link itself stands inside or not; its target is never written.
        resolved = QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName();
    } else {
        resolved = info.canonicalFilePath();
    }
    if (resolved.isEmpty())
        return false;
    const QString full = QDir::cleanPath(resolved + tail);
    const QString root = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    // The final slash on both sides keeps "/home/u/dl2" from matching the root "/home/u/dl/", and
    // lets the root itself through.
    return full + QLatin1Char('/') == root || full.startsWith(root);
}

QString LocalConfinement::confinedRelativePath(const QString& path)
{
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." with nothing left to remove is dropped: "a/../../b" gives "b".
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(QString(part).remove(QChar(0)));
    }
    return kept.join(QLatin1Char('/'));
}

int LocalConfinement::openForWriting(const QString& path, int64_t offset, uint32_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (offset <= 0)
        flags |= O_TRUNC;
    const int fd = ::open(name.constData(), flags, mode_t(mode));
    if (fd < 0)
        return -1;
    if (offset > 0 && ::lseek(fd, off_t(offset), SEEK_SET) != off_t(offset)) {
        // close() may overwrite errno, which the caller reads for the cause.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}
