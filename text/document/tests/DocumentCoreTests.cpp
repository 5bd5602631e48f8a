/*
 * Exercises a Document from its defaults through range clamping, storage, loading and snapshots to
 * writing its text out. The write tests rely on writeFile returning an empty string on success and
 * the reason on failure, and where a target already exists they check that a refusal left it as it
 * was. Files live in a QTemporaryDir, so a test begins with an empty folder that is removed when
 * it ends.
 */
#include "testing/TestSupport.h"
#include "text/document/CodecLookup.h"
#include "text/document/Document.h"
#include "text/document/EncodedPattern.h"
#include "text/storage/CSuperBufferBase.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/Snapshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace test_DocumentCoreTests {

TEST(DocumentCore, NewDocumentDefaults)
{
    Document document;
    EXPECT_EQ(document.length(), 0);
    EXPECT_EQ(document.lineCount(), 1);
    EXPECT_EQ(document.lineState(0), 5);
    EXPECT_EQ(document.textCodec()->name(), QByteArray("UTF-8"));
    EXPECT_EQ(document.tabSize(), 4);
    EXPECT_EQ(document.indentSize(), 4);
    EXPECT_EQ(document.eolMode(), 2); // LF on this platform
    EXPECT_EQ(document.language(), nullptr);
    EXPECT_GE(document.threadPool()->maxThreadCount(), 2);
    EXPECT_LE(document.threadPool()->maxThreadCount(), 8);
    EXPECT_FALSE(document.isHugeStorage());
}

TEST(DocumentCore, CodecNamesFallBackToTheLocale)
{
    QTextCodec* locale = QTextCodec::codecForLocale();
    EXPECT_EQ(codecForName("SYSTEM"), locale);
    EXPECT_EQ(codecForName("ascii"), locale);
    EXPECT_EQ(codecForName("no-such-encoding"), locale);
    // Compared by name, because the locale's codec may itself be UTF-8 and a pointer check would
    // then tell nothing.
    EXPECT_EQ(codecForName("UTF-8")->name(), QByteArray("UTF-8"));
    EXPECT_EQ(codecForName("ISO-8859-7")->name(), QByteArray("ISO-8859-7"));
}

TEST(DocumentCore, TextBytesClampsItsRange)
{
    Document document;
    document.insertString(0, "hello world");
    // The text has 11 bytes. A negative start becomes 0, an end of -1 means the end of the text,
    // and 100 is cut to 11, which leaves "world". charAt gives 0 on both sides of the positions 0
    // to 10.
    EXPECT_EQ(document.textBytes(-5, -1), QByteArray("hello world"));
    EXPECT_EQ(document.textBytes(21, 3), QByteArray());
    EXPECT_EQ(document.textBytes(6, 100), QByteArray("world"));
    EXPECT_EQ(document.textRange(5, 2), document.textRange(2, 5));
    EXPECT_EQ(document.charAt(-1), 0);
    EXPECT_EQ(document.charAt(11), 0);
}

TEST(DocumentCore, HugeStorageKeepsTheAttachedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    ASSERT_TRUE(TestSupport::writeFile(path, "x"));
    Document document;
    document.setStorageKind(true);
    document.attachFile(path);
    document.setStorageKind(true);
    EXPECT_TRUE(document.isHugeStorage());
    EXPECT_EQ(document.storage()->fileName(), path);
    document.insertString(0, "abc\ndef");
    EXPECT_EQ(document.lineCount(), 2);
    // The file's "x" is absent: attaching does not bring the file's contents into the text.
    EXPECT_EQ(document.textRange(0, -1), "abc\ndef");
}

TEST(DocumentCore, WriteFileConvertsAcrossPiecesAndRefusesLoss)
{
    QTemporaryDir dir;
    Document document;
    // 3,000,000 bytes with a two-byte character straddling each 1,024,000-byte piece edge.
    std::string text(3000000, 'a');
    // Two bytes replace two, so the length stays 3,000,000. The character fills bytes 1,023,999
    // and 1,024,000, one in each piece, so converting the pieces independently would break it.
    text.replace(1023999, 2, "\xC3\xA9");
    text.replace(2047999, 2, "\xC3\xA9");
    document.insertString(0, text);
    const QString latin = dir.filePath("latin1.txt");
    QTextCodec* latin1 = QTextCodec::codecForName("ISO-8859-1");
    EXPECT_EQ(document.writeFile(latin, false, latin1, 0, document.length()), QString());
    const QByteArray written = TestSupport::readFile(latin);
    // Each of the two characters shrinks from two bytes to one. The first loss also moves the
    // second character from 2,047,999 to 2,047,998.
    EXPECT_EQ(written.size(), 2999998);
    EXPECT_EQ(static_cast<uint8_t>(written[1023999]), 0xE9);
    EXPECT_EQ(static_cast<uint8_t>(written[2047998]), 0xE9);

    // A character that Latin-1 cannot hold: refused, the old file stays byte for byte.
    document.insertString(10, "\xE2\x82\xAC"); // euro sign
    const QString error = document.writeFile(latin, false, latin1, 0, document.length());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains("10"));
    EXPECT_EQ(TestSupport::readFile(latin), written);
    EXPECT_EQ(document.firstUnencodablePosition(latin1, 0, document.length()), 10);
    // The caller may accept the loss on purpose.
    EXPECT_EQ(document.writeFile(latin, false, latin1, 0, document.length(), true), QString());

    // Same codec: bytes as they are, with the byte-order mark first when asked.
    const QString utf8 = dir.filePath("utf8.txt");
    EXPECT_EQ(document.writeFile(utf8, true, nullptr, 0, 20), QString());
    EXPECT_EQ(TestSupport::readFile(utf8), QByteArray("\xEF\xBB\xBF") + document.textBytes(0, 20));
}

TEST(DocumentCore, FailedWriteLeavesNoFileAndReportsWhy)
{
    QTemporaryDir dir;
    Document document;
    document.insertString(0, "text");
    const QString missing = dir.filePath("no/such/folder/file.txt");
    EXPECT_FALSE(document.writeFile(missing, false, nullptr, 0, 4).isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
    // A target that is a folder cannot be replaced; the folder stays.
    EXPECT_FALSE(document.writeFile(dir.path(), false, nullptr, 0, 4).isEmpty());
    EXPECT_TRUE(QDir(dir.path()).exists());
}

TEST(DocumentCore, LoadedChunksKeepTheirLineEnds)
{
    Document document;
    EXPECT_TRUE(document.appendLoadedChunk(0, true, true, "one\ntwo\r", QByteArray()));
    EXPECT_TRUE(document.appendLoadedChunk(8, true, true, "\nthree", QByteArray()));
    EXPECT_EQ(document.lineCount(), 3);
    EXPECT_EQ(document.lineText(1), QByteArray("two"));
    EXPECT_EQ(document.lineText(2), QByteArray("three"));
}

TEST(DocumentCore, SnapshotCarriesTheCodecAndIgnoresLaterEdits)
{
    Document document;
    document.insertString(0, "abc");
    std::unique_ptr<Snapshot> snapshot = document.createSnapshot();
    ASSERT_TRUE(snapshot);
    document.insertString(0, "zz");
    EXPECT_EQ(snapshot->length(), 3);
    EXPECT_EQ(snapshot->codec(), document.textCodec());
}

TEST(DocumentCore, WriteThatRunsOutOfRoomLeavesTheOldFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.txt");
    const QByteArray old = "the old contents\n";
    ASSERT_TRUE(TestSupport::writeFile(path, old));
    Document document;
    document.insertString(0, std::string(3000000, 'n'));
    // A file-size limit stands in for a full disk.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise
    // the soft one again. 1 << 20 is 1,048,576 bytes, too few for the 3,000,000 of the text.
    struct rlimit small = saved;
    small.rlim_cur = 1 << 20;
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // an error that writeFile can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString error = document.writeFile(path, false, nullptr, 0, document.length());
    // Limit and signal handling belong to the whole process, so both are restored before the
    // checks and before later tests write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(TestSupport::readFile(path), old);
    // Hidden names are listed too, so a partial or temporary file left beside kept.txt would raise
    // the count above 1.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace test_DocumentCoreTests
