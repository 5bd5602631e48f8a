/*
 * Works out where the program's files live and creates private folders. Both lookups are computed
 * afresh on each call, so a changed override or environment variable takes effect at the next one.
 * The profiles lookup builds on the application folder, so the override can move both.
 */
#include "app/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>

namespace {

QString& applicationFolderOverride()
{
    static QString path;
    return path;
}

QString withTrailingSlash(QString path)
{
    path = QDir::fromNativeSeparators(path);
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

} // namespace

namespace AppPaths {

QString applicationFolder()
{
    const QString& overridden = applicationFolderOverride();
    return overridden.isEmpty() ? QCoreApplication::applicationDirPath() : overridden;
}

QString profilesFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("ARDVANE_PROFILES");
    if (!fromEnvironment.isEmpty())
        return withTrailingSlash(QDir(fromEnvironment).absolutePath());

    // A system-wide installation cannot write beside its executable; the user's
    // data folder takes the profiles then.
    const QString appFolder = applicationFolder();
    if (QFileInfo(appFolder).isWritable())
        return withTrailingSlash(appFolder + "/profiles");
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return withTrailingSlash(dataFolder + "/ardvane/profiles");
}

bool makePrivateFolder(const QString& path)
{
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    // Walks up to the nearest existing ancestor, prepending so that parents are created first:
    // with only /a present, /a/b/c gives /a/b, then /a/b/c.
    for (QString at = folder; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& step : qAsConst(missing)) {
        const QByteArray native = QFile::encodeName(step);
        if (::mkdir(native.constData(), 0700) == 0)
            ::chmod(native.constData(), 0700); // a stricter mask may have taken the owner's bits too
        else if (errno != EEXIST)
            return false;
    }
    // EEXIST passes the loop because another process may have made the folder meanwhile; it is
    // also the error for a plain file of that name, which this check turns into false.
    return QFileInfo(folder).isDir();
}

void setApplicationFolder(const QString& path)
{
    applicationFolderOverride() = path;
}

} // namespace AppPaths
