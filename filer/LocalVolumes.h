#pragma once

#include <QList>
#include <QStorageInfo>

// The volumes a user would call drives: the root first, then the real
// mounts, leaving out the kernel's own file systems, overlays, squashed
// images and runtime tmpfs.
class LocalVolumes {
public:
    static QList<QStorageInfo> mounted();
    // "name (mount point)", or the mount point alone when they agree.
    static QString title(const QStorageInfo& volume);
};
