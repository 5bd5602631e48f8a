/*
 * Builds the list of drives from Qt's mounted volumes and makes the text shown for a volume. The
 * root goes in first and unfiltered; the other valid mounts must pass a test on file-system type
 * and mount point. Nothing is kept between calls, so each listing reads the mounts anew.
 */
#include "transfer/LocalVolumes.h"


QList<QStorageInfo> LocalVolumes::mounted()
{
    QList<QStorageInfo> volumes{QStorageInfo::root()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // The root is in the list already, so meeting it again here would show it twice.
        if (volume.isRoot() || !volume.isValid() || !isUserVolume(volume.fileSystemType(), volume.rootPath()))
            continue;
        volumes.append(volume);
    }
    return volumes;
}

bool LocalVolumes::isUserVolume(const QByteArray& fileSystemType, const QString& rootPath)
{
    static const QList<QByteArray> system = {"proc",    "sysfs",   "cgroup",   "cgroup2",  "overlay",
                                             "squashfs", "devpts", "mqueue",   "debugfs",  "tracefs",
                                             "securityfs", "pstore", "bpf",     "hugetlbfs", "configfs",
                                             "fusectl", "binfmt_misc", "autofs", "devtmpfs", "nsfs"};
    if (system.contains(fileSystemType))
        return false;
    if (fileSystemType != "tmpfs")
        return true;
    // Runtime tmpfs lives under these; a user's own tmpfs may be anywhere else.
    for (const QLatin1String runtime : {QLatin1String("/run"), QLatin1String("/dev"), QLatin1String("/sys")}) {
        // The added slash keeps a mount at "/runner" from being taken for one below "/run".
        if (rootPath == runtime || rootPath.startsWith(runtime + QLatin1Char('/')))
            return false;
    }
    return true;
}

QString LocalVolumes::title(const QStorageInfo& volume)
{
    QString root = volume.rootPath();
    if (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // Without a label displayName() gives the mount point, so the title is that path alone; a
    // volume "data" at "/mnt/data" becomes "data (/mnt/data)".
    QString name = volume.name().isEmpty() ? volume.displayName() : volume.name();
    if (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name == root ? root : QStringLiteral("%1 (%2)").arg(name, root);
}
