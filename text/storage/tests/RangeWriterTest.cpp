#include "StorageTestSupport.h"

#include "testing/TestSupport.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/HugeFileThreshold.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/RangeWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cerrno>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_RangeWriterTest {

using namespace StorageTest;

namespace {
QTextCodec* codec(const char* name)
{
    return QTextCodec::codecForName(name);
}

// Runs work as an unprivileged user and returns its text: as root, in a child
// process that gives up root first, since permission bits do not bind root.
QString runUnprivileged(const std::function<QString()>& work)
{
    if (::geteuid() != 0)
        return work();
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const QByteArray result = work().toUtf8();
        const ssize_t size = result.size();
        const bool written = ::write(channel[1], result.constData(), static_cast<size_t>(size)) == size;
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    QByteArray result;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.append(buffer, static_cast<int>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the unprivileged child failed (status %1)").arg(status);
    return QString::fromUtf8(result);
}
} // namespace

TEST(RangeWriter, ConvertsWithAMarkAndAcrossPieceBoundaries)
{
    QTemporaryDir dir;
    CSuperBuffer32 storage(nullptr);
    // A three-byte character straddles the first piece boundary.
    QByteArray text(static_cast<int>(RangeWriter::kPieceSize) - 1, 'a');
    text += "\xE2\x82\xAC tail";
    edit(storage, 0, 0, text);
    RangeWriter writer(storage, codec("UTF-8"));
    const QString path = dir.filePath("out.txt");
    ASSERT_EQ(writer.write(path, true, codec("UTF-16LE"), 0, storage.length()), QString());
    const QByteArray saved = TestSupport::readFile(path);
    EXPECT_TRUE(saved.startsWith("\xFF\xFE"));
    EXPECT_EQ(codec("UTF-16LE")->toUnicode(saved.mid(2)), QString::fromUtf8(text));

    ASSERT_EQ(writer.write(path, true, nullptr, 5, 5), QString());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(byteOrderMarkForCodec("utf-32be"), QByteArray("\x00\x00\xFE\xFF", 4));
    EXPECT_TRUE(byteOrderMarkForCodec("ISO-8859-1").isEmpty());
}

TEST(RangeWriter, RefusesBadRangesAndUnwritableTargets)
{
    QTemporaryDir dir;
    CSuperBuffer32 storage(nullptr);
    edit(storage, 0, 0, "hello");
    RangeWriter writer(storage, codec("UTF-8"));
    const QString path = dir.filePath("kept.txt");
    TestSupport::writeFile(path, "old");
    EXPECT_FALSE(writer.write(path, false, nullptr, 2, 9).isEmpty());
    EXPECT_FALSE(writer.write(path, false, nullptr, -1, 2).isEmpty());
    EXPECT_FALSE(writer.write(dir.filePath("missing/folder/x.txt"), false, nullptr, 0, 5).isEmpty());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("old"));
}

TEST(RangeWriter, RefusesToWriteInPlaceWhenNoTemporaryFileCanBeMade)
{
    // A folder that only its owner could write to, with a target anyone may
    // write: writing in place would work, a temporary file beside it cannot.
    QTemporaryDir dir;
    const QString folder = dir.filePath("target");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/kept.txt");
    ASSERT_TRUE(TestSupport::writeFile(path, "the old file"));
    const QFile::Permissions all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                                   QFile::ExeGroup | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), all | QFile::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(path, all | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    ASSERT_TRUE(QFile::setPermissions(folder, all));
    const QString error = runUnprivileged([&] {
        CSuperBuffer32 storage(nullptr);
        edit(storage, 0, 0, "new text");
        RangeWriter writer(storage, codec("UTF-8"));
        return writer.write(path, false, nullptr, 0, storage.length());
    });
    QFile::setPermissions(folder, all | QFile::WriteOwner);
    EXPECT_TRUE(error.contains(QStringLiteral("not writable"))) << error.toStdString();
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("the old file"));
}

TEST(RangeWriter, SavingOverItsOwnFileKeepsTheTextReadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("own.txt");
    QByteArray text = QByteArray("0123456789abcdef\n").repeated(4000);
    ASSERT_TRUE(TestSupport::writeFile(path, text));
    CSuperBuffer64 storage(nullptr);
    storage.attachFile(path);
    // One file block for the whole file, as the loader would append it.
    LineEndScanner scanner(true);
    std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
    chunk->chunkEnd = static_cast<uint64_t>(text.size());
    chunk->lastByte = '\n';
    chunk->compressedLineEnds = scanner.scan(0, text.constData(), text.size());
    storage.setPendingChunk(std::move(chunk));
    ASSERT_TRUE(edit(storage, 0, 0, QByteArray(text.size(), '?')));
    storage.clearPendingChunk();
    edit(storage, 3, 2, "<edit>");
    text.replace(3, 2, "<edit>");

    // With a mark the file is no exact copy: the text keeps its old source.
    RangeWriter writer(storage, codec("UTF-8"));
    ASSERT_EQ(writer.write(path, true, nullptr, 0, storage.length()), QString());
    storage.rebindToFile();
    EXPECT_TRUE(matches(storage, text));
    // An exact save is rebound, and the text reads the same from the new file.
    ASSERT_EQ(writer.write(path, false, nullptr, 0, storage.length()), QString());
    storage.rebindToFile();
    EXPECT_TRUE(matches(storage, text));
    EXPECT_EQ(TestSupport::readFile(path), text);
    EXPECT_TRUE(storage.readError().isEmpty());
}

TEST(RangeWriter, NeverWritesATextWhoseFileChangedUnderneath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("source.txt");
    const QByteArray text = QByteArray("abcdefgh\n").repeated(1000);
    ASSERT_TRUE(TestSupport::writeFile(path, text));
    CSuperBuffer64 storage(nullptr);
    storage.attachFile(path);
    std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
    chunk->chunkEnd = static_cast<uint64_t>(text.size());
    chunk->lastByte = '\n';
    storage.setPendingChunk(std::move(chunk));
    ASSERT_TRUE(edit(storage, 0, 0, QByteArray(text.size(), '?')));
    storage.clearPendingChunk();
    ASSERT_TRUE(TestSupport::writeFile(path, "truncated by someone else"));
    const QString target = dir.filePath("copy.txt");
    TestSupport::writeFile(target, "previous copy");
    RangeWriter writer(storage, codec("UTF-8"));
    EXPECT_FALSE(writer.write(target, false, nullptr, 0, storage.length()).isEmpty());
    EXPECT_EQ(TestSupport::readFile(target), QByteArray("previous copy"));
}

TEST(HugeFileThreshold, IsRaisedAndCappedWithAReason)
{
    QString refusal;
    EXPECT_EQ(hugeFileThresholdBytes(0, &refusal), 20 * 1024 * 1024);
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_EQ(hugeFileThresholdBytes(100, &refusal), 100 * 1024 * 1024);
    EXPECT_EQ(hugeFileThresholdBytes(4096, &refusal), INT32_MAX - 1);
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(hugeFileThresholdBytes(-5, &refusal), 20 * 1024 * 1024);
}

} // namespace test_RangeWriterTest
