#include "app/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

void setApplicationFolder(const QString& path)
{
    applicationFolderOverride() = path;
}

} // namespace AppPaths
