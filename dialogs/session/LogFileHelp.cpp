/*
 * Builds both tool tips from one placeholder table and works out where a browse dialog starts.
 * proposedPath() asks the disk first and takes the typed text apart only when nothing exists at
 * that path. It creates nothing; the result is just a suggestion.
 */
#include "dialogs/session/LogFileHelp.h"

#include "session/SuperSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace LogFileHelp {

const char* const defaultFileName = "%n_%Y-%m-%d_%H-%M-%S.log";
const char* const defaultPattern = "[%Y-%m-%d %H:%M:%S] %v";
const char* const fileFilter = "Log files (*.log);;All files (*.*)";

namespace {

QString placeholderTable(const QString& extraRow)
{
    return QStringLiteral("<table style='white-space:pre' border='1' cellspacing='0' cellpadding='10'>")
        + SuperSession::describeLogFileNamePlaceholders() + extraRow + QStringLiteral("</table>");
}

} // namespace

QString fileNameToolTip() { return placeholderTable(QString()); }

QString patternToolTip()
{
    return placeholderTable(QStringLiteral("<tr><td colspan='2'>%1: %2</td></tr>")
                                .arg(QStringLiteral("%v"),
                                     QCoreApplication::translate("SessionDialog", "The actual text to log")));
}

QString proposedPath(const QString& typed, const QString& fallbackFolder)
{
    QString path = typed;
    const QFileInfo info(path);
    if (!info.exists()) {
        // Splits at the last separator of either kind. "/data/run.log" gives "/data" and
        // "run.log", "/run.log" keeps "/" as its folder, "run.log" has no folder and goes to the
        // fallback one, and a missing "/data/" has no name and takes the default.
        const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        QString folder = slash > 0 ? path.left(slash) : (slash == 0 ? path.left(1) : QString());
        QString name = slash >= 0 ? path.mid(slash + 1) : path;
        if (name.isEmpty())
            name = QLatin1String(defaultFileName);
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = fallbackFolder;
        return QDir(folder).filePath(name);
    }
    if (info.isDir())
        return QDir(path).filePath(QLatin1String(defaultFileName));
    return path;
}

} // namespace LogFileHelp
