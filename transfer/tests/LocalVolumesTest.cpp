/*
 * Checks which mounts count as volumes, first with a fixed table of file system types and mount
 * points, then with the mounts of the machine the test runs on. The second test builds its
 * expected list from LocalVolumes::mounted() and compares it with what the back end offers, so it
 * holds whatever disks are present.
 */
#include "transfer/LocalTransfer.h"
#include "transfer/LocalVolumes.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

namespace test_LocalVolumesTest {

TEST(LocalVolumes, OnlyRealMountsCountAsVolumes)
{
    struct Case {
        const char* type;
        const char* root;
        bool shown;
    };
    // Type and place both decide: tmpfs is shown at /tmp but not at /run or below it. "/runway"
    // begins with the same letters as "/run" but is no part of it, so the match has to end at a
    // slash.
    const Case cases[] = {
        {"ext4", "/", true},
        {"ext4", "/home", true},
        {"vfat", "/boot/efi", true},
        {"fuse.sshfs", "/mnt/remote", true},
        {"tmpfs", "/tmp", true},
        {"tmpfs", "/runway", true},
        {"tmpfs", "/run", false},
        {"tmpfs", "/run/user/1000", false},
        {"tmpfs", "/dev/shm", false},
        {"tmpfs", "/sys/fs/cgroup", false},
        {"proc", "/proc", false},
        {"sysfs", "/sys", false},
        {"cgroup2", "/sys/fs/cgroup", false},
        {"overlay", "/", false},
        {"squashfs", "/snap/core/1", false},
        {"devpts", "/dev/pts", false},
        {"mqueue", "/dev/mqueue", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalVolumes::isUserVolume(c.type, QString::fromLatin1(c.root)), c.shown) << c.type << " " << c.root;
}

// The navigation list of a local browser starts with the same volumes the
// crumb menus offer, then home, desktop and the separator.
TEST(LocalVolumes, TheBackEndsFixedPlacesAreTheVolumesHomeAndDesktop)
{
    QStringList expected;
    for (const QStorageInfo& volume : LocalVolumes::mounted())
        expected.append(volume.rootPath());
    // The empty string at the end is the separator. Lists are compared in order, so the places
    // must follow the volumes in exactly this sequence.
    expected << QStandardPaths::writableLocation(QStandardPaths::HomeLocation)
             << QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) << QString();
    LocalTransfer transfer(nullptr);
    const QStringList roots = transfer.rootPaths();
    EXPECT_EQ(roots, expected) << roots.join(QLatin1Char('|')).toStdString();
    for (const QString& system : {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev/pts")})
        EXPECT_FALSE(roots.contains(system)) << system.toStdString();
}

} // namespace test_LocalVolumesTest
