#include "editor/grep/FileGrep.h"
#include "editor/grep/Grep.h"
#include "editor/grep/ScanSource.h"
#include "testing/TestSupport.h"
#include "text/storage/GrepSnapshot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_WalkAndReadTest {

QByteArray runToEnd(const std::shared_ptr<Grep>& request)
{
    QByteArray text;
    QObject receiver;
    QPointer<FileGrep> run = new FileGrep(request, {}, nullptr);
    QObject::connect(run, &FileGrep::found, &receiver,
                     [&text](const QSharedPointer<GrepSnapshot>& piece) { text += piece->text(); });
    run->start();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return run.isNull(); }, 60000));
    return text;
}

// Folders nested deeper than any single path the system accepts: made,
// searched and rewritten through folder handles.
TEST(Walk, PathsLongerThanTheSystemLimitAreSearchedAndRewritten)
{
    QTemporaryDir dir;
    // QTemporaryDir cannot remove paths this long; rm goes through folder handles.
    const auto removeTree = qScopeGuard([&dir] { QProcess::execute(QStringLiteral("rm"), {"-rf", dir.path()}); });
    int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    QString path = dir.path();
    const QByteArray name(200, 'd');
    while (path.size() <= PATH_MAX + 200) {
        ASSERT_EQ(::mkdirat(folder, name.constData(), 0700), 0);
        const int next = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
        path += QLatin1Char('/') + QString::fromLatin1(name);
    }
    const int file = ::openat(folder, "deep.txt", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    const QByteArray content = "at the bottom: needle\n";
    ASSERT_EQ(::write(file, content.constData(), content.size()), content.size());
    ::close(file);

    auto request = std::make_shared<Grep>();
    request->pattern = QStringLiteral("needle");
    request->kind = SearchRequest::FindAll;
    request->where = dir.path();
    const QByteArray found = runToEnd(request);
    EXPECT_TRUE(found.contains((path + QStringLiteral("/deep.txt\n  1: at the bottom: needle\n")).toUtf8()))
        << found.left(400).constData();

    request = Grep::copyOf(*request, dir.path(), dir.path());
    request->kind = SearchRequest::ReplaceAll;
    request->replacement = QStringLiteral("pin");
    const QByteArray replaced = runToEnd(request);
    EXPECT_FALSE(replaced.contains("[Replace failed")) << replaced.right(300).constData();
    char back[64] = {};
    const int reopened = ::openat(folder, "deep.txt", O_RDONLY);
    ASSERT_GE(reopened, 0);
    EXPECT_EQ(::read(reopened, back, sizeof back - 1), 19);
    ::close(reopened);
    ::close(folder);
    EXPECT_STREQ(back, "at the bottom: pin\n");
}

// Another process cuts a large file short while it is read: the missing
// bytes read as zeros, the source says so, and nothing faults.
TEST(ScanSource, AFileCutShortWhileReadReadsZerosAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.log"));
    const int64_t size = ScanSource::kWholeLimit + 4 * ScanSource::kWindowSize;
    ASSERT_TRUE(TestSupport::writeFile(path, QByteArray(static_cast<int>(size), 'q')));
    ScanSource source;
    ASSERT_TRUE(source.openFile(path));
    ASSERT_FALSE(source.isWhole());
    EXPECT_EQ(source.byteAt(1000), 'q');
    EXPECT_FALSE(source.readFailed());
    ASSERT_TRUE(QFile::resize(path, 1024 * 1024));
    EXPECT_EQ(source.byteAt(size - 10), 0);
    EXPECT_EQ(source.block16At(size - 100)[0], 0);
    EXPECT_TRUE(source.readFailed());
}

} // namespace test_WalkAndReadTest
