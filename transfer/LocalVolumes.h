#pragma once

#include <QByteArray>
#include <QList>
#include <QStorageInfo>

// The volumes a user would call drives: the root first, then the real
// mounts, leaving out the kernel's own file systems, overlays, squashed
// images and runtime tmpfs. The back end's fixed places and the crumb
// menus both list these.
class LocalVolumes {
public:
    static QList<QStorageInfo> mounted();
    // Whether a mount of this file-system type at this point is one of them.
    static bool isUserVolume(const QByteArray& fileSystemType, const QString& rootPath);
    // "name (mount point)", or the mount point alone when they agree.
    static QString title(const QStorageInfo& volume);
};
