/*
 * Exercises the crash report from two sides: a forked child raises a real SIGSEGV under a live
 * handler, and openReport is called directly on names that are free or taken by a link. The first
 * test judges by what the child leaves in its working folder, the second by the returned
 * descriptor and the files on disk. Each test works in a temporary folder of its own.
 */
#include "app/CrashHandler.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_CrashHandlerTest {

TEST(CrashHandlerDeathTest, WritesAPrivateReportAndDiesOfTheSignal)
{
    // Forked, so the child writes into the folder that this test made.
    testing::FLAGS_gtest_death_test_style = "fast";
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // If the child cannot enter the folder it exits with 3, which fails the match on SIGSEGV
    // instead of leaving a report somewhere else.
    EXPECT_EXIT(
            {
                if (::chdir(folder.constData()) != 0)
                    ::_exit(3);
                CrashHandler handler;
                std::raise(SIGSEGV);
            },
            testing::KilledBySignal(SIGSEGV), "");

    const QStringList reports = QDir(dir.path()).entryList({"ardvane-crash-*.txt"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    const QString path = dir.filePath(reports.first());
    EXPECT_TRUE(TestSupport::readFile(path).startsWith("Ardvane 2.2.0 stopped by signal 11\n"));
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST(CrashHandler, ReportIsANewPrivateFileAndNeverFollowsALink)
{
    QTemporaryDir dir;
    // Under mask 022 a file created with 0666 would come out as 0644, so the 0600 below has to
    // come from openReport itself. The old mask is back before the first assertion, which may
    // leave the test early.
    const mode_t previousMask = ::umask(022);
    const QByteArray fresh = QFile::encodeName(dir.filePath("fresh.txt"));
    const int fd = CrashHandler::openReport(fresh.constData());
    ::umask(previousMask);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct stat info {};
    ASSERT_EQ(::stat(fresh.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0600));

    // A link planted at the report's name, to a file of the user's or to none yet.
    const QString target = dir.filePath("precious");
    TestSupport::writeFile(target, "keep me");
    const QString danglingTarget = dir.filePath("created-through-the-link");
    struct Case {
        const char* name;
        QString target;
    };
    const Case cases[] = {{"existing.txt", target}, {"dangling.txt", danglingTarget}};
    for (const Case& c : cases) {
        const QString link = dir.filePath(c.name);
        ASSERT_TRUE(QFile::link(c.target, link));
        const int planted = CrashHandler::openReport(QFile::encodeName(link).constData());
        if (planted >= 0)
            ::close(planted);
        EXPECT_LT(planted, 0) << c.name;
    }
    EXPECT_EQ(TestSupport::readFile(target), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(danglingTarget));
}

} // namespace test_CrashHandlerTest
