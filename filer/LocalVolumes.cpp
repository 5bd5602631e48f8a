/*
 * Builds the list of volumes offered as drives and the text each one is shown with. mounted()
 * starts from the root and drops what isSystemVolume() rejects by file system type or, for tmpfs,
 * by mount point; title() needs only the volume it is given.
 */
#include "filer/LocalVolumes.h"

#include <QDir>

namespace {

bool isSystemVolume(const QStorageInfo& volume)
{
    static const QList<QByteArray> hidden = {"proc",    "sysfs",   "cgroup",   "cgroup2",  "overlay",
                                             "squashfs", "devpts", "mqueue",   "debugfs",  "tracefs",
                                             "securityfs", "pstore", "bpf",     "hugetlbfs", "configfs",
                                             "fusectl", "binfmt_misc", "autofs", "devtmpfs", "nsfs"};
    const QByteArray type = volume.fileSystemType();
    if (hidden.contains(type))
        return true;
    // Only the mount point tells these apart: a tmpfs at /tmp is listed, one at /run/user/1000 is
    // not.
    if (type == "tmpfs") {
        const QString root = volume.rootPath();
        return root.startsWith(QLatin1String("/run")) || root.startsWith(QLatin1String("/dev")) ||
            root.startsWith(QLatin1String("/sys"));
    }
    return false;
}

} // namespace

QList<QStorageInfo> LocalVolumes::mounted()
{
    QList<QStorageInfo> volumes{QStorageInfo::root()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // The root already heads the list, so it is passed over here.
        if (volume.isRoot() || !volume.isValid() || isSystemVolume(volume))
            continue;
        volumes.append(volume);
    }
    return volumes;
}

QString LocalVolumes::title(const QStorageInfo& volume)
{
    QString root = volume.rootPath();
    // The root "/" keeps its slash.
    if (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    QString name = volume.name().isEmpty() ? volume.displayName() : volume.name();
    if (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name == root ? root : QStringLiteral("%1 (%2)").arg(name, root);
}
