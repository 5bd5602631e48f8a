#include "app/FileWatcher.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <sys/syscall.h>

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
    ASSERT_TRUE(waitUntil([&] { return changed.count() > 0; }));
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
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }));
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
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }));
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
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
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
    EXPECT_TRUE(waitUntil([&] { return changed.count() > 0; }));
    watcher.unwatchDirectory(dir.path());
    changed.clear();
    writeFile(dir.filePath("newer"), "y");
    spin(300);
    EXPECT_EQ(changed.count(), 0);
}

// The watcher's poll thread as the system sees it, found by the name the
// toolkit gives it: how often it has gone off the processor of its own accord
// (once per sleep and once per wait for the lock), and the call it is in now.
class PollThreadProbe {
public:
    bool find()
    {
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (TestSupport::readFile(tasks.filePath(id + QStringLiteral("/comm"))).trimmed() == "FileWatcher") {
                task_ = tasks.filePath(id);
                return true;
            }
        }
        return false;
    }
    // -1 once the thread has ended.
    qint64 waits() const
    {
        for (const QByteArray& line : TestSupport::readFile(task_ + QStringLiteral("/status")).split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        return -1;
    }
    bool sleeping() const
    {
        const long call = currentCall();
        return call == SYS_nanosleep || call == SYS_clock_nanosleep;
    }
    bool waitingForTheLock() const { return currentCall() == SYS_futex; }

private:
    long currentCall() const
    {
        bool number = false;
        const long call = TestSupport::readFile(task_ + QStringLiteral("/syscall")).split(' ').value(0).toLong(&number);
        return number ? call : -1;
    }

    QString task_;
};

// Stopping never waits for a whole period of sleep: the thread sleeps in
// short steps, each looking whether it is to stop. Counted in the thread's
// own sleeps, not in time: a period between two passes holds several, and
// the thread asked to stop early in a period ends in the step it is in.
// The test holds the lock the thread reads its entries under, so the thread
// shows where a pass starts by waiting for it.
TEST(FileWatcher, StopsPromptlyWhileSleeping)
{
    auto watcher = std::make_unique<FileWatcher>();
    PollThreadProbe thread;
    bool held = false;
    const auto hold = [&](bool on) {
        if (on)
            watcher->lock().lockForWrite();
        else
            watcher->lock().unlock();
        held = on;
    };
    // A failed step lets go of the lock, or the watcher's end would wait on it.
    const std::shared_ptr<void> letGo(nullptr, [&](void*) {
        if (held)
            hold(false);
    });
    hold(true);
    watcher->start();
    ASSERT_TRUE(waitUntil([&] { return thread.find() && thread.waitingForTheLock(); }));
    // Lets the thread make one pass and holds the lock again for its next;
    // the thread's count when it was let go.
    const auto letPass = [&] {
        const qint64 atPass = thread.waits();
        hold(false);
        EXPECT_TRUE(waitUntil([&] { return thread.sleeping() && thread.waits() > atPass; }));
        hold(true);
        return atPass;
    };
    const qint64 periodStart = letPass();
    ASSERT_TRUE(waitUntil([&] { return thread.waitingForTheLock(); }));
    EXPECT_GE(thread.waits() - periodStart, 5) << "a period slept in a few long sleeps";

    letPass();
    hold(false);
    watcher->requestInterruption();
    const qint64 asked = thread.waits();
    qint64 last = asked;
    ASSERT_TRUE(waitUntil([&] {
        const qint64 now = thread.waits();
        last = std::max(last, now);
        return now < 0;
    })) << "the thread did not stop";
    EXPECT_LT(last - asked, 5) << "slept on after it was asked to stop";
    watcher.reset();
}

} // namespace test_FileWatcherTest
