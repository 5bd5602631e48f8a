#include "StorageTestSupport.h"

#include "testing/TestSupport.h"
#include "text/storage/FileRewriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace test_FileRewriterTest {

using namespace StorageTest;

// An in-place rewrite (the file has a second name) whose write over the file
// fails half way: the old bytes go back from the safe copy, and where even
// that fails the safe copy stays and the error says where.
TEST(FileRewriter, AnInPlaceWriteThatFailsHalfWayLosesNothing)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    struct Case {
        const char* name;
        int oldSize;
        bool putBack;
    } cases[] = {
        {"old file below the limit", 100, true},
        {"old file past the limit", 6000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.txt"));
        const QString other = dir.filePath(QStringLiteral("link.txt"));
        const QByteArray old(c.oldSize, 'o');
        ASSERT_TRUE(TestSupport::writeFile(path, old));
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);

        FileRewriter rewriter;
        ASSERT_TRUE(rewriter.begin(path)) << rewriter.errorString().toStdString();
        EXPECT_EQ(rewriter.way(), FileRewriter::Way::InPlace);
        const QString safeCopy = rewriter.safeCopyPath();
        EXPECT_EQ(TestSupport::readFile(safeCopy), old);
        const QByteArray text(8000, 'n');
        ASSERT_TRUE(rewriter.write(text.constData(), text.size()));
        bool committed = true;
        {
            // The new text is whole beside the file; writing it over the file fails at 5000 bytes.
            FileSizeLimit limit(5000);
            committed = rewriter.commit();
        }
        EXPECT_FALSE(committed);
        const QString error = rewriter.errorString();
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
        if (c.putBack) {
            EXPECT_TRUE(error.contains(QStringLiteral("put back"))) << error.toStdString();
            EXPECT_EQ(TestSupport::readFile(path), old);
            EXPECT_EQ(TestSupport::readFile(other), old);
            EXPECT_EQ(namesIn(dir.path()), (QStringList{"file.txt", "link.txt"}));
        } else {
            EXPECT_TRUE(error.contains(safeCopy)) << error.toStdString();
            EXPECT_EQ(TestSupport::readFile(safeCopy), old);
            EXPECT_EQ(namesIn(dir.path()).size(), 3);
        }
    }
}

// Another program that writes the file between the start of an in-place
// rewrite and its end wins: its text is not written over.
TEST(FileRewriter, AnInPlaceRewriteLeavesAFileChangedMeanwhile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QString other = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(TestSupport::writeFile(path, "old\n"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    FileRewriter rewriter;
    ASSERT_TRUE(rewriter.begin(path));
    ASSERT_TRUE(rewriter.write("ours\n", 5));
    QFile outside(other);
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly | QIODevice::Truncate));
    outside.write("theirs, longer\n");
    outside.close();
    EXPECT_FALSE(rewriter.commit());
    EXPECT_TRUE(rewriter.errorString().contains(QStringLiteral("changed"))) << rewriter.errorString().toStdString();
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("theirs, longer\n"));
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"file.txt", "link.txt"}));
}

} // namespace test_FileRewriterTest
