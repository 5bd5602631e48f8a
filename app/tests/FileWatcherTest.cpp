#include "app/FileWatcher.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace test_FileWatcherTest {

using TestSupport::spin;
using TestSupport::waitUntil;
using TestSupport::writeFile;

namespace {

void append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

} // namespace

TEST(FileWatcher, ReportsABurstOfWritesOnceAfterItSettles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    writeFile(path, "start\n");
    FileWatcher watcher;
    QSignalSpy changed(&watcher, &FileWatcher::fileChanged);
    watcher.addPath(path);
    watcher.start();

    for (int i = 0; i < 5; ++i) {
        append(path, "more\n");
        spin(100);
    }
    // The watcher judges quiet by the file's own time, which the system stamps
    // from a coarser clock than the test could read after the write.
    const qint64 lastWrite = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }, 5000));
    // Not before the file has been quiet for 0.8 s.
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - lastWrite, 800);
    EXPECT_EQ(changed.first().at(0).toString(), path);
    EXPECT_TRUE(watcher.isReported(path));

    // Reported changes stay silent until acknowledged.
    append(path, "again\n");
    spin(2500);
    EXPECT_EQ(changed.count(), 1);

    watcher.updatePathEntry(path);
    EXPECT_FALSE(watcher.isReported(path));
    append(path, "after\n");
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }, 5000));
}

TEST(FileWatcher, EveryWatchedPathToAChangedFileIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("logs"));
    const QString real = dir.filePath("logs/app.log");
    const QString linked = dir.filePath("rf/app.log");
    writeFile(real, "start\n");
    ASSERT_TRUE(QFile::link(dir.filePath("logs"), dir.filePath("rf")));
    FileWatcher watcher;
    QSignalSpy changed(&watcher, &FileWatcher::fileChanged);
    watcher.addPath(real);
    watcher.addPath(linked);
    watcher.start();

    append(real, "more\n");
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }, 5000));
    QStringList paths{changed.at(0).at(0).toString(), changed.at(1).at(0).toString()};
    paths.sort();
    EXPECT_EQ(paths, QStringList({real, linked}));
}

TEST(FileWatcher, PolledFileDeletedWhileSettlingIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gone.txt");
    writeFile(path, "x");
    FileWatcher watcher;
    QSignalSpy changed(&watcher, &FileWatcher::fileChanged);
    // Watched by polling alone, as for a file the system cannot watch.
    ASSERT_TRUE(watcher.addPollEntry(path, true, FileWatcher::Polled));
    EXPECT_FALSE(watcher.addPollEntry(path, true, FileWatcher::Polled));
    watcher.start();
    spin(1200);
    QFile::remove(path);
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }, 5000));
    EXPECT_TRUE(watcher.files().contains(path));

    watcher.removePath(QString(path).replace('/', '\\'));
    EXPECT_TRUE(watcher.files().contains(path)) << "backslashes are native separators only on Windows";
    watcher.removePath(path);
    EXPECT_FALSE(watcher.files().contains(path));
}

TEST(FileWatcher, CountsWatchedDirectories)
{
    QTemporaryDir dir;
    FileWatcher watcher;
    EXPECT_TRUE(watcher.watchDirectory(dir.path()));
    EXPECT_TRUE(watcher.watchDirectory(dir.path()));
    watcher.unwatchDirectory(dir.path());
    QSignalSpy changed(&watcher, &FileWatcher::directoryChanged);
    writeFile(dir.filePath("new"), "x");
    EXPECT_TRUE(waitUntil([&] { return changed.count() > 0; }, 3000));
    watcher.unwatchDirectory(dir.path());
    changed.clear();
    writeFile(dir.filePath("newer"), "y");
    spin(300);
    EXPECT_EQ(changed.count(), 0);
}

TEST(FileWatcher, StopsPromptlyWhileSleeping)
{
    auto watcher = std::make_unique<FileWatcher>();
    watcher->start();
    spin(50);
    QElapsedTimer timer;
    timer.start();
    watcher.reset();
    EXPECT_LT(timer.elapsed(), 1100);
}

} // namespace test_FileWatcherTest
