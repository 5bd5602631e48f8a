/*
 * Drives the debug log through its free functions and reads back the files it leaves in the test
 * profile's folder. Enabling is counted, a replaced clock fixes the file names, and the fallback
 * folder is judged by its place alone. The log and its clock are shared by the whole process, so a
 * test that opens the log closes it again, and the one that sets a clock takes it away.
 */
#include "app/DebugLog.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace test_DebugLogTest {

namespace {

QStringList logFiles(const TestProfile& profile)
{
    return QDir(profile.profileFolder() + "/terminal/logs/debug").entryList({"*.log"}, QDir::Files, QDir::Name);
}

} // namespace

TEST(DebugLog, OpensWhileEnabledAndWritesPrivateTimedLines)
{
    TestProfile profile;
    writeDebugLog("dropped while closed");
    // Two enables and one disable leave the log open; only the second disable, after the traces,
    // closes it.
    setDebugLogEnabled(true);
    setDebugLogEnabled(true);
    setDebugLogEnabled(false);
    ASSERT_TRUE(isDebugLogOpen());
    writeDebugLog("\n\nfirst line");
    {
        // Destructors run in reverse order, so inner leaves at level 1 before outer leaves at
        // level 0.
        TraceScope outer("Term::readText");
        TraceScope inner("Term::flush");
    }
    setDebugLogEnabled(false);
    EXPECT_FALSE(isDebugLogOpen());

    const QStringList files = logFiles(profile);
    ASSERT_EQ(files.size(), 1);
    const QString path = profile.profileFolder() + "/terminal/logs/debug/" + files.first();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d\\.log$").match(files.first()).hasMatch());
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    const QString text = QString::fromUtf8(TestSupport::readFile(path));
    EXPECT_FALSE(text.contains("dropped while closed"));
    // The time stamp has to stand directly before the text, so the newlines that lead the message
    // must not part the two.
    EXPECT_TRUE(QRegularExpression("\\[thread \\d+\\]\\[elapsed \\d+ms\\] \n\\[Time [0-9: .-]+\\] first line").match(text).hasMatch())
            << text.toStdString();
    EXPECT_TRUE(text.contains("] [Level 0] Enter Term::readText"));
    EXPECT_TRUE(text.contains("] [Level 1] Enter Term::flush"));
    EXPECT_TRUE(text.contains("] [Level 1] Leave Term::flush, Elapsed "));
    EXPECT_TRUE(text.contains("] [Level 0] Leave Term::readText, Elapsed "));
}

TEST(DebugLog, EveryOpeningStartsAFileNamedByItsTime)
{
    TestProfile profile;
    // Static, so that the clock below can be a lambda without captures and still read it.
    static QDateTime now;
    now = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 900));
    setDebugLogClock([] { return now; });
    setDebugLogEnabled(true);
    setDebugLogEnabled(false);
    // 58.900 s plus 200 ms is 59.100 s: names carry whole seconds, so this short step is enough
    // for a second file.
    now = now.addMSecs(200);
    setDebugLogEnabled(true);
    setDebugLogEnabled(false);
    setDebugLogClock(nullptr);
    EXPECT_EQ(logFiles(profile), (QStringList{"2024-02-29_23.59.58.log", "2024-02-29_23.59.59.log"}));
}

TEST(DebugLog, FallbackFolderBelongsToTheUser)
{
    const QString folder = debugLogFallbackFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    // A shared folder lets another user plant the file or a link in its place.
    for (const QString& shared : {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")})
        EXPECT_FALSE(folder.startsWith(shared + '/')) << folder.toStdString();
    // An empty XDG_RUNTIME_DIR must not count: the prefix would shrink to a bare slash, with which
    // every absolute path starts.
    EXPECT_TRUE(folder.startsWith(QDir::homePath() + '/') ||
                (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") &&
                 folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + '/')))
            << folder.toStdString();
}

} // namespace test_DebugLogTest
