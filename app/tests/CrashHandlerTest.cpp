#include "app/CrashHandler.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

TEST(CrashHandlerDeathTest, WritesAPrivateReportAndDiesOfTheSignal)
{
    // Forked, so the child writes into the folder that this test made.
    testing::FLAGS_gtest_death_test_style = "fast";
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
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
