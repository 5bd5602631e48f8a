#include "StorageTestSupport.h"

#include "testing/TestSupport.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/HugeFileThreshold.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/RangeWriter.h"
#include "text/storage/SaveJournal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace test_RangeWriterTest {

using namespace StorageTest;

namespace {
QTextCodec* codec(const char* name)
{
    return QTextCodec::codecForName(name);
}

// Runs work as an unprivileged user and returns its text: as root, in a child
// process that gives up root first, since permission bits do not bind root,
// with a profile of its own, as a user has.
QString runUnprivileged(const std::function<QString()>& work)
{
    if (::geteuid() != 0)
        return work();
    QTemporaryDir profiles;
    if (::chmod(QFile::encodeName(profiles.path()).constData(), 0777) != 0)
        return QStringLiteral("no profile");
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        qputenv("ARDVANE_PROFILES", QFile::encodeName(profiles.path()));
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

// A POSIX access ACL as the system stores it (version 2): the owner may read
// and write, user 65534 and the group may read, others nothing.
QByteArray accessAcl()
{
    QByteArray acl;
    const auto put = [&acl](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const auto entry = [&put](uint32_t tag, uint32_t permissions, uint32_t id) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    };
    put(2, 4);
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 4, 65534);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 4, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    return acl;
}

QByteArray attribute(const QString& path, const char* name)
{
    char value[256];
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, static_cast<int>(size));
}

bool setAttribute(const QString& path, const char* name, const QByteArray& value)
{
    return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(), static_cast<size_t>(value.size()),
                      0) == 0;
}

struct stat statOf(const QString& path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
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

// A folder that takes no new file, in which the user may write a file: the
// file is written in place, its copies kept in the profile meanwhile, and
// nothing is left there or beside it. A file the user may not write there,
// and a new file, are refused and say why. As root, in a child that gives up
// root: permission bits do not bind root.
TEST(RangeWriter, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    struct Case {
        const char* name;
        const char* file;
        bool writable;
        bool saved;
    } cases[] = {
        {"a file the user may write", "open.txt", true, true},
        {"a file the user may only read", "kept.txt", false, false},
        {"a new file", "new.txt", false, false},
    };
    QTemporaryDir dir;
    const QString folder = dir.filePath("target");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QFile::Permissions all = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                                   QFile::ExeGroup | QFile::ExeOther;
    const QFile::Permissions writable = all | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), all | QFile::WriteOwner));
    for (const Case& c : cases) {
        if (QString::fromLatin1(c.file) != QLatin1String("new.txt")) {
            ASSERT_TRUE(TestSupport::writeFile(folder + '/' + c.file, "the old file"));
            ASSERT_TRUE(QFile::setPermissions(folder + '/' + c.file, c.writable ? writable : all));
        }
    }
    ASSERT_TRUE(QFile::setPermissions(folder, all));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + '/' + c.file;
        const QString error = runUnprivileged([&] {
            CSuperBuffer32 storage(nullptr);
            edit(storage, 0, 0, "new text");
            RangeWriter writer(storage, codec("UTF-8"));
            const QString written = writer.write(path, false, nullptr, 0, storage.length());
            const QString saves = SaveJournal::folder();
            return saves.isEmpty() || !namesIn(saves).isEmpty() ? QStringLiteral("left in the profile") : written;
        });
        if (c.saved) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(TestSupport::readFile(path), QByteArray("new text"));
        } else {
            EXPECT_TRUE(error.contains(QStringLiteral("not writable"))) << error.toStdString();
            EXPECT_TRUE(error.contains(folder)) << error.toStdString();
            EXPECT_EQ(TestSupport::readFile(path), QFileInfo::exists(path) ? QByteArray("the old file") : QByteArray());
        }
    }
    EXPECT_EQ(namesIn(folder), (QStringList{"kept.txt", "open.txt"}));
    QFile::setPermissions(folder, all | QFile::WriteOwner);
}

// A profile that takes no record of the save (read-only): a file that can
// only be written in place (a second name, or a folder that takes no new
// file) is not touched, since a save cut short could not be found later.
// The person is told why, and nothing stays behind anywhere. In a child that
// gives up root.
TEST(RangeWriter, AProfileThatTakesNoRecordRefusesASaveInPlace)
{
    const struct {
        const char* name;
        bool folderTakesFiles;
    } cases[] = {
        {"a file with a second name", true},
        {"a file in a folder that takes no new file", false},
    };
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ExeOwner |
                                        QFile::ExeGroup | QFile::ExeOther;
    const QFile::Permissions writable = readable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("target");
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + "/ro-profile.txt";
        const QString other = folder + "/second.txt";
        ASSERT_TRUE(TestSupport::writeFile(path, "the old file"));
        ASSERT_TRUE(QFile::setPermissions(path, writable));
        if (c.folderTakesFiles)
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        ASSERT_TRUE(QFile::setPermissions(dir.path(), readable));
        ASSERT_TRUE(QFile::setPermissions(folder, c.folderTakesFiles ? writable : readable));
        const QString error = runUnprivileged([&] {
            const QString saves = SaveJournal::folder();
            if (saves.isEmpty())
                return QStringLiteral("no profile");
            QDir up(saves);
            for (int level = 0; level < 2; ++level) {
                if (!QFile::setPermissions(up.path(), readable))
                    return QStringLiteral("the profile stays writable");
                up.cdUp();
            }
            CSuperBuffer32 storage(nullptr);
            edit(storage, 0, 0, "new text");
            const QString written =
                RangeWriter(storage, codec("UTF-8")).write(path, false, nullptr, 0, storage.length());
            const QStringList leftInTemp =
                QDir(QDir::tempPath()).entryList({".ro-profile.txt.*"}, QDir::Files | QDir::Hidden);
            return !leftInTemp.isEmpty() ? QStringLiteral("left in the temporary folder") : written;
        });
        EXPECT_TRUE(error.contains(QStringLiteral("cannot record the save in the profile: "))) << error.toStdString();
        EXPECT_EQ(TestSupport::readFile(path), QByteArray("the old file"));
        EXPECT_EQ(namesIn(folder), c.folderTakesFiles ? (QStringList{"ro-profile.txt", "second.txt"})
                                                       : QStringList{"ro-profile.txt"});
        if (c.folderTakesFiles)
            EXPECT_EQ(TestSupport::readFile(other), QByteArray("the old file"));
        QFile::setPermissions(folder, writable);
        QFile::setPermissions(dir.path(), writable);
    }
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

// Stretches of the text's own file are copied file to file, the rest written
// from memory: every mix of the two, a stretch cut short by a deletion, a
// range that starts and ends inside stretches, saved elsewhere and over the
// very file the stretches are copied from.
TEST(RangeWriter, SavesEveryMixOfFileStretchesAndEditedBytes)
{
    struct Case {
        const char* name;
        std::function<void(CSuperBuffer64&, QByteArray&)> change;
    };
    const auto replace = [](CSuperBuffer64& storage, QByteArray& text, int at, int deleted, const QByteArray& by) {
        edit(storage, at, deleted, by);
        text.replace(at, deleted, by);
    };
    const std::vector<Case> cases = {
        {"as loaded", [](CSuperBuffer64&, QByteArray&) {}},
        {"one character typed", [&](CSuperBuffer64& s, QByteArray& t) { replace(s, t, 20000, 0, "x"); }},
        {"bytes cut from a stretch", [&](CSuperBuffer64& s, QByteArray& t) { replace(s, t, 1500, 300, ""); }},
        {"the head moved to the end",
         [&](CSuperBuffer64& s, QByteArray& t) {
             const QByteArray head = t.left(2500);
             replace(s, t, 0, 2500, "");
             replace(s, t, t.size(), 0, head);
         }},
        {"all but a little replaced", [&](CSuperBuffer64& s, QByteArray& t) { replace(s, t, 10, t.size() - 20, "new\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("own.txt"));
        uint32_t seed = 56;
        QByteArray text = randomText(seed, 40000);
        ASSERT_TRUE(TestSupport::writeFile(path, text));
        CSuperBuffer64 storage(nullptr);
        ASSERT_TRUE(loadInChunks(storage, path, text, 1000));
        c.change(storage, text);
        RangeWriter writer(storage, codec("UTF-8"));

        const QString part = dir.filePath(QStringLiteral("part.txt"));
        const int64_t start = std::min(500, text.size() / 2);
        const int64_t end = std::max<int64_t>(start, text.size() - 700);
        ASSERT_EQ(writer.write(part, false, nullptr, start, end), QString());
        EXPECT_EQ(TestSupport::readFile(part), text.mid(static_cast<int>(start), static_cast<int>(end - start)));

        ASSERT_EQ(writer.write(path, false, nullptr, 0, storage.length()), QString());
        EXPECT_EQ(TestSupport::readFile(path), text);
        storage.rebindToFile();
        EXPECT_TRUE(matches(storage, text));
        EXPECT_TRUE(storage.readError().isEmpty()) << storage.readError().toStdString();
    }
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

// A save gives the file its new text and nothing else: a second name of the
// file shows the new text too, and the owner, mode, extended attributes and
// ACL stay. One name only: the new file is renamed over the old one; two:
// written in place.
TEST(RangeWriter, ASaveKeepsLinksOwnerModeAndAttributes)
{
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked" : "one name");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h1.txt"));
        const QString other = dir.filePath(QStringLiteral("h2.txt"));
        ASSERT_TRUE(TestSupport::writeFile(path, "old text\n"));
        if (linked) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        }
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        // Not every file system keeps attributes; where it does, they must stay.
        const bool attributes =
            setAttribute(path, "user.note", "kept") && setAttribute(path, "system.posix_acl_access", accessAcl());
        const struct stat before = statOf(path);

        CSuperBuffer32 storage(nullptr);
        edit(storage, 0, 0, "the new text\n");
        RangeWriter writer(storage, codec("UTF-8"));
        ASSERT_EQ(writer.write(path, false, nullptr, 0, storage.length()), QString());

        const struct stat after = statOf(path);
        EXPECT_EQ(TestSupport::readFile(path), QByteArray("the new text\n"));
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (attributes) {
            EXPECT_EQ(attribute(path, "user.note"), QByteArray("kept"));
            EXPECT_EQ(attribute(path, "system.posix_acl_access"), accessAcl());
        }
        if (linked) {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(TestSupport::readFile(other), QByteArray("the new text\n"));
        }
        EXPECT_EQ(namesIn(dir.path()), (linked ? QStringList{"h1.txt", "h2.txt"} : QStringList{"h1.txt"}));
    }
}

// A user who may write another user's file but cannot give a new file that
// owner writes the file in place.
TEST(RangeWriter, AFileOfAnotherOwnerKeepsItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another owner";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath(QStringLiteral("shared.txt"));
    ASSERT_TRUE(TestSupport::writeFile(path, "root's old text\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    const QString error = runUnprivileged([&] {
        CSuperBuffer32 storage(nullptr);
        edit(storage, 0, 0, "nobody's new text\n");
        RangeWriter writer(storage, codec("UTF-8"));
        return writer.write(path, false, nullptr, 0, storage.length());
    });
    EXPECT_EQ(error, QString());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("nobody's new text\n"));
    EXPECT_EQ(statOf(path).st_uid, 0u);
    EXPECT_EQ(namesIn(dir.path()), QStringList{"shared.txt"});
}

// A write the system refuses says why in the system's words, and leaves
// the file (and every name of it) as it was, with nothing left beside it.
TEST(RangeWriter, AFailedWriteSaysWhyAndLeavesTheFile)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    // The new bytes written from memory, or copied from the text's own file.
    for (const bool linked : {false, true})
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked" : "one name");
        SCOPED_TRACE(fromFile ? "copied from a file" : "from memory");
        QTemporaryDir dir;
        QTemporaryDir sourceDir;
        const QString path = dir.filePath(QStringLiteral("h1.txt"));
        const QString other = dir.filePath(QStringLiteral("h2.txt"));
        ASSERT_TRUE(TestSupport::writeFile(path, "old text\n"));
        if (linked) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        }
        CSuperBuffer32 memory(nullptr);
        CSuperBuffer64 file(nullptr);
        const QByteArray text(8192, 'n');
        const QString source = sourceDir.filePath(QStringLiteral("source.txt"));
        if (fromFile) {
            ASSERT_TRUE(TestSupport::writeFile(source, text));
            ASSERT_TRUE(loadInChunks(file, source, text, 8192));
        } else {
            edit(memory, 0, 0, text);
        }
        CSuperBufferBase& storage = fromFile ? static_cast<CSuperBufferBase&>(file) : memory;
        RangeWriter writer(storage, codec("UTF-8"));
        QString error;
        {
            FileSizeLimit limit(4096);
            error = writer.write(path, false, nullptr, 0, storage.length());
        }
        EXPECT_TRUE(error.contains(reason)) << error.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(TestSupport::readFile(path), QByteArray("old text\n"));
        if (linked) {
            EXPECT_EQ(TestSupport::readFile(other), QByteArray("old text\n"));
        }
        EXPECT_EQ(namesIn(dir.path()), (linked ? QStringList{"h1.txt", "h2.txt"} : QStringList{"h1.txt"}));
    }
}

// A huge text reads most of its bytes from its file. Written over in place,
// the file no longer holds them: the text must go on reading the old bytes.
TEST(RangeWriter, AHugeTextSavedInPlaceOverItsOwnFileStaysReadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("own.txt"));
    const QString other = dir.filePath(QStringLiteral("link.txt"));
    QByteArray text = QByteArray("0123456789abcdef\n").repeated(4000);
    ASSERT_TRUE(TestSupport::writeFile(path, text));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    CSuperBuffer64 storage(nullptr);
    storage.attachFile(path);
    std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
    chunk->chunkEnd = static_cast<uint64_t>(text.size());
    chunk->lastByte = '\n';
    chunk->compressedLineEnds = LineEndScanner(true).scan(0, text.constData(), text.size());
    storage.setPendingChunk(std::move(chunk));
    ASSERT_TRUE(edit(storage, 0, 0, QByteArray(text.size(), '?')));
    storage.clearPendingChunk();
    edit(storage, 3, 2, "<edit>");
    text.replace(3, 2, "<edit>");

    // With a mark the file is no copy of the text, which keeps its old source.
    RangeWriter writer(storage, codec("UTF-8"));
    ASSERT_EQ(writer.write(path, true, nullptr, 0, storage.length()), QString());
    storage.rebindToFile();
    EXPECT_TRUE(matches(storage, text));
    EXPECT_TRUE(storage.readError().isEmpty()) << storage.readError().toStdString();
    EXPECT_EQ(TestSupport::readFile(other), "\xEF\xBB\xBF" + text);
    ASSERT_EQ(writer.write(path, false, nullptr, 0, storage.length()), QString());
    storage.rebindToFile();
    EXPECT_TRUE(matches(storage, text));
    EXPECT_EQ(TestSupport::readFile(other), text);
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"link.txt", "own.txt"}));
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
