/*
 * Reports the conditions a benchmark ran under and ends the process early when its input cannot be
 * read. The load line comes from the same function that other reports can call alone, and callers
 * pass in the corpus text ready made.
 */
#include "BenchContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

void BenchContext::print(const QString& corpus, const QString& peers, std::FILE* to)
{
    std::fprintf(to, "corpus %s\n", qPrintable(corpus));
    std::fprintf(to, "load %s\n", qPrintable(loadAverage()));
    std::fprintf(to, "peers %s\n", peers.isEmpty() ? "none" : qPrintable(peers));
    std::fflush(to);
}

QString BenchContext::loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // A line such as "0.52 0.58 0.59 1/389 4242" gives "0.52 0.58 0.59".
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    return QString::fromLatin1(fields.mid(0, 3).join(' '));
}

QString BenchContext::describe(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("%1 (folder)").arg(info.absoluteFilePath());
    return QStringLiteral("%1 (%2 bytes)").arg(info.absoluteFilePath()).arg(info.size());
}

void BenchContext::requireReadable(const char* tool, const QString& path, bool folder)
{
    const QFileInfo info(path);
    QString reason;
    if (!info.exists()) {
        reason = QStringLiteral("no such file or folder");
    } else if (folder) {
        if (!info.isDir())
            reason = QStringLiteral("not a folder");
        else if (!QDir(path).isReadable())
            reason = QStringLiteral("permission denied");
    } else if (info.isDir()) {
        reason = QStringLiteral("a folder, not a file");
    } else {
        // Opening the file is itself the test, so the reason carries the system's own error text.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            reason = file.errorString();
    }
    if (reason.isEmpty())
        return;
    std::fprintf(stderr, "%s: cannot open %s: %s\n", tool, qPrintable(path), qPrintable(reason));
    // std::exit does not unwind the stack, so local objects of the callers, such as temporary
    // folders, are not destroyed.
    std::exit(2);
}
