#include "editor/grep/FileGrep.h"
#include "editor/grep/Grep.h"
#include "editor/grep/GrepDriver.h"
#include "editor/grep/ScanSource.h"
#include "testing/TestSupport.h"
#include "text/storage/GrepSnapshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <climits>
#include <dirent.h>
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

// The files one walker finds, in its order: a folder's files in listing
// order, then its subfolders in listing order, links followed except into a
// folder on the way down.
void walkInOrder(const QByteArray& path, std::vector<std::pair<dev_t, ino_t>>& above, QStringList& files)
{
    struct stat own = {};
    if (::stat(path.constData(), &own) != 0)
        return;
    for (const auto& id : above) {
        if (id.first == own.st_dev && id.second == own.st_ino)
            return;
    }
    DIR* folder = ::opendir(path.constData());
    ASSERT_NE(folder, nullptr);
    QList<QByteArray> subfolders;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name = entry->d_name;
        struct stat info = {};
        if (name == "." || name == ".." || ::stat((path + '/' + name).constData(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            subfolders.append(name);
        else if (S_ISREG(info.st_mode))
            files.append(QFile::decodeName(path + '/' + name));
    }
    ::closedir(folder);
    above.emplace_back(own.st_dev, own.st_ino);
    for (const QByteArray& name : subfolders)
        walkInOrder(path + '/' + name, above, files);
    above.pop_back();
}

// A tree of a few hundred folders, listed by several threads at once, with
// a link sideways (its subtree is searched twice, under both names) and
// links back up (not entered): the files come out in the order one walker
// finds them, each once per path.
TEST(Walk, ResultsKeepTheOrderOfOneWalkerThroughLinksAndLoops)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).absolutePath();
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            for (int c = 0; c < 6; ++c) {
                const QString folder = QStringLiteral("%1/a%2/b%3/c%4").arg(root).arg(a).arg(b).arg(c);
                ASSERT_TRUE(QDir().mkpath(folder));
                for (int f = 0; f < 3; ++f) {
                    ASSERT_TRUE(TestSupport::writeFile(QStringLiteral("%1/f%2.txt").arg(folder).arg(f),
                                                       "x\nneedle " + QByteArray::number(f) + "\n"));
                }
            }
            ASSERT_TRUE(TestSupport::writeFile(QStringLiteral("%1/a%2/b%3/top.txt").arg(root).arg(a).arg(b),
                                               "needle\n"));
        }
    }
    const struct {
        const char* target;
        const char* path;
    } links[] = {{"../../b1", "/a0/b2/c3/side"},
                 {"../..", "/a1/b1/c1/up"},
                 {"..", "/a2/b0/here"},
                 {"../../../a3", "/a4/b4/c4/over"}};
    for (const auto& link : links)
        ASSERT_EQ(::symlink(link.target, QFile::encodeName(root + link.path).constData()), 0) << link.path;
    std::vector<std::pair<dev_t, ino_t>> above;
    QStringList expected;
    walkInOrder(QFile::encodeName(root), above, expected);
    ASSERT_GT(expected.size(), 700);

    auto request = std::make_shared<Grep>();
    request->pattern = QStringLiteral("needle");
    request->options = SearchRequest::CaseSensitive;
    request->kind = SearchRequest::FindAll;
    request->where = root;
    const QByteArray found = runToEnd(request);
    QStringList files;
    for (const QByteArray& line : found.split('\n')) {
        if (!line.isEmpty() && !line.startsWith(' ') && !line.startsWith('['))
            files.append(QString::fromUtf8(line));
    }
    ASSERT_EQ(files.size(), expected.size());
    for (int i = 0; i < files.size(); ++i)
        ASSERT_EQ(files[i].toStdString(), expected[i].toStdString()) << "file " << i;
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

// A run started under a processor mask (taskset, a container's share) has
// one scanner per processor it may use, not per processor of the machine:
// more would take turns on the same few and crowd out what runs beside.
TEST(Walk, ScannersFollowTheProcessorsTheRunMayUse)
{
    const TestSupport::OneProcessor one;
    ASSERT_TRUE(one.held());
    EXPECT_EQ(GrepDriver::scannersForMachine(), 1);
}

} // namespace test_WalkAndReadTest
