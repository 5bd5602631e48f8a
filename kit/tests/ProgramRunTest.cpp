#include "app/ReopenHistory.h"
#include "app/StateBlob.h"
#include "kit/KitLayoutRecord.h"
#include "testing/ProgramProcess.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace test_ProgramRunTest {

namespace {

// Linux tells when a file was read: the start-up reads the reopen history and
// restores its windows in one step, so its reading is the sign that start-up
// ran.
class ReadWatch {
public:
    explicit ReadWatch(const QString& path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_CLOSE_NOWRITE);
    }
    ~ReadWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool waitForRead(int timeoutMs)
    {
        pollfd p{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&p, 1, timeoutMs) == 1;
    }

private:
    int fd_;
};

// The kits of a main-window record with the docks and the splitter tree of
// each: what a restart must bring back. (A group's own record may differ: a
// group restored without views gets a blank one.)
QStringList layoutShape(const QByteArray& windowRecord)
{
    QDataStream in(windowRecord);
    StateBlob::prepare(in);
    qint32 count = 0, current = 0;
    in >> count >> current;
    QStringList shape{QString::number(current)};
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString name;
        QByteArray kit;
        in >> name >> kit;
        // A kit that was never shown has no layout to keep yet.
        if (kit.isEmpty()) {
            shape.append(name + " unopened");
            continue;
        }
        QDataStream kitIn(kit);
        StateBlob::prepare(kitIn);
        quint32 tag = 0;
        QByteArray docks, centre;
        kitIn >> tag >> docks >> centre;
        KitLayoutRecord layout;
        if (!layout.readDocks(docks) || !layout.readCentre(centre, true))
            return {};
        QString text = name;
        for (const KitLayoutRecord::Area& area : layout.areas)
            text += QString(" docks %1").arg(area.docks.size());
        for (const KitLayoutRecord::SplitterRecord& record : layout.splitters) {
            text += QString(" %1:").arg(record.id);
            for (const KitLayoutRecord::Child& child : record.children)
                text += QString::number(child.kind);
        }
        shape.append(text);
    }
    return shape;
}

QList<ReopenRecord> reopenRecords(const QString& path)
{
    uint32_t tag = 0;
    QList<ReopenRecord> records;
    ReopenHistory::decode(TestSupport::readFile(path), &tag, &records);
    return records;
}

} // namespace

TEST(ProgramRun, StartsSavesOnTerminationAndReopensItsWindow)
{
    QTemporaryDir home;
    const QString profile = home.filePath("profiles/default.v10");
    const QString history = profile + "/global/reopen.history";
    // The terminal window asks before it closes open sessions; a termination
    // request has nobody to answer.
    QDir().mkpath(profile);
    TestSupport::writeFile(profile + "/user.config", R"({ "terminal.askBeforeCloseWindow": false })");

    ProgramProcess first(ARDVANE_PROGRAM, home.path());
    ASSERT_TRUE(first.process.waitForStarted(10000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return first.catchesTermination(); }, 20000));
    ASSERT_TRUE(first.terminate(20000));
    const QList<ReopenRecord> written = reopenRecords(history);
    ASSERT_EQ(written.size(), 1);
    EXPECT_FALSE(written.first().state.isEmpty());

    ReadWatch historyRead(history);
    ProgramProcess second(ARDVANE_PROGRAM, home.path());
    ASSERT_TRUE(second.process.waitForStarted(10000));
    ASSERT_TRUE(historyRead.waitForRead(20000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return second.catchesTermination(); }, 20000));
    ASSERT_TRUE(second.terminate(20000));
    const QList<ReopenRecord> rewritten = reopenRecords(history);
    ASSERT_EQ(rewritten.size(), 1);
    EXPECT_EQ(rewritten.first().geometry, written.first().geometry);
    EXPECT_EQ(layoutShape(rewritten.first().state), layoutShape(written.first().state));
    EXPECT_FALSE(layoutShape(written.first().state).isEmpty());
}

} // namespace test_ProgramRunTest
