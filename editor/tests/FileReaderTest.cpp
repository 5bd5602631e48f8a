/*
 * Loads small made-up files through FileReader and checks what it signals, in which order and with
 * which bytes. Each test writes a file into a temporary folder, lets a Recording listen to the
 * reader's signals, runs the load and compares the record with what was written. Most loads run to
 * their end inside load(), so the record is complete when it returns; one test uses start() to
 * catch a reader that is still waiting. The listener has to acknowledge each chunk, or the reader
 * stops delivering. File sizes are chosen around the 1 MiB first chunk and the 20 MiB threshold
 * for huge files.
 */
#include "app/Tovik.h"
#include "editor/CEditorConfig.h"
#include "editor/EditorLanguage.h"
#include "editor/FileReader.h"
#include "editor/TextEncodings.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/storage/PackedDeltaReader.h"
#include "text/storage/ZstdStream.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace test_FileReaderTest {

// Little-endian UTF-16 without a mark of its own.
QByteArray utf16le(const QString& text)
{
    // The size is given in bytes, two for each UTF-16 unit, so a character outside the first plane
    // takes four. The units are copied in the machine's own byte order, which makes this
    // little-endian only on a little-endian machine.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

struct Chunk {
    qlonglong position;
    char first;
    char last;
    QByteArray bytes;
    // A zstd-compressed list of packed line lengths, line end included; empty for binary content.
    QByteArray lines;
};

// Everything one load said, in order.
struct Recording {
    // One name per signal, all in a single list, so that tests can compare the order across
    // different signals.
    QStringList order;
    bool binary = false;
    bool huge = false;
    QTextCodec* codec = nullptr;
    bool convert = false;
    bool bom = false;
    EditorLanguage* language = nullptr;
    // Stays -1 when no style is reported, which tells silence apart from a reported style.
    int eol = -1;
    QList<int> indent;
    QList<Chunk> chunks;
    QList<qlonglong> progress;
    QString failure;

    // The slots keep a pointer to this record, so it has to stay in place while the reader can
    // still signal. They have no receiver object and therefore run directly in the thread that
    // emits.
    void follow(FileReader& reader)
    {
        QObject::connect(&reader, &FileReader::error, [this](const QString& e) {
            order << "error";
            failure = e;
        });
        QObject::connect(&reader, &FileReader::fileInfoDetected, [this](bool b, bool v, const QString&, const QIcon&) {
            order << "info";
            binary = b;
            huge = v;
        });
        QObject::connect(&reader, &FileReader::fileCodecDetected, [this](QTextCodec* c, bool u, bool m) {
            order << "codec";
            codec = c;
            convert = u;
            bom = m;
        });
        QObject::connect(&reader, &FileReader::fileSchemeDetected, [this](EditorLanguage* l) {
            order << "scheme";
            language = l;
        });
        QObject::connect(&reader, &FileReader::fileEolDetected, [this](int e) {
            order << "eol";
            eol = e;
        });
        QObject::connect(&reader, &FileReader::fileIndentDetected, [this](int t, int i, int p) {
            order << "indent";
            indent = {t, i, p};
        });
        QObject::connect(&reader, &FileReader::mapped,
                         [this, &reader](qlonglong p, char f, char l, const QByteArray& b, const QByteArray& n) {
                             // Without this acknowledgement the reader would wait for its view:
                             // the test that never consumes sees delivery stop after two chunks.
                             reader.chunkConsumed();
                             order << "mapped";
                             chunks.append({p, f, l, b, n});
                         });
        QObject::connect(&reader, &FileReader::progressed, [this](qlonglong offset, qlonglong) {
            order << "progressed";
            progress << offset;
        });
        QObject::connect(&reader, &FileReader::readFailed, [this](qlonglong, const QString& e) {
            order << "readFailed";
            failure = e;
        });
    }
    // Joins the chunks in the order of arrival; the result is the text as delivered, without a
    // byte order mark and converted to UTF-8 where needed.
    QByteArray text() const
    {
        QByteArray all;
        for (const Chunk& c : chunks)
            all += c.bytes;
        return all;
    }
};

class FileReaderTest : public ::testing::Test {
protected:
    // Returns the path so that a call can stand inside load(). The check is an EXPECT because
    // gtest's ASSERT macros only work in functions returning void.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return path;
    }
    // The options choose what is detected: with 7 the language and line-end style are reported
    // after info and codec, with 0 an empty file brings only those two.
    Recording load(const QString& path, QTextCodec* codec = nullptr, FileReader::Mode mode = FileReader::AutoMode,
                   int options = 7)
    {
        Recording r;
        FileReader reader(path, codec, mode, options);
        r.follow(reader);
        reader.load();
        return r;
    }

    TestProfile profile;
    QTemporaryDir folder;
};

TEST_F(FileReaderTest, FirstChunkDecidesEncodingMarkAndKind)
{
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + utf16le(QString("día\r\n"));
    // An empty codec means the name is not compared. The position is the file offset of the first
    // delivered byte, so it skips the mark: 3 for UTF-8, 2 for UTF-16. The blob passes its length,
    // 12, because the zero bytes would otherwise end the string, and "d\xC3\xAD" is a literal of
    // its own because the following "a" would be read as another hex digit.
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray codec;
        bool convert;
        bool bom;
        bool binary;
        QByteArray delivered;
        qlonglong position;
    } rows[] = {
        {"plain.txt", "x = 1\n", "", false, false, false, "x = 1\n", 0},
        {"bom.txt", "\xEF\xBB\xBFza\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\n", "UTF-8", false, true, false,
         "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\n", 3},
        {"wide.txt", utf16, "UTF-16LE", true, true, false, "d\xC3\xAD" "a\r\n", 2},
        {"blob.bin", QByteArray("\x01\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00\x05", 12), "ISO-8859-1", false, false,
         true, QByteArray("\x01\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00\x05", 12), 0},
    };
    for (const auto& row : rows) {
        const Recording r = load(write(row.name, row.bytes));
        ASSERT_EQ(r.order.mid(0, 4), (QStringList{"info", "codec", "scheme", "eol"})) << row.name;
        if (!row.codec.isEmpty())
            EXPECT_EQ(r.codec->name(), row.codec) << row.name;
        EXPECT_EQ(r.convert, row.convert) << row.name;
        EXPECT_EQ(r.bom, row.bom) << row.name;
        EXPECT_EQ(r.binary, row.binary) << row.name;
        ASSERT_EQ(r.chunks.size(), 1) << row.name;
        EXPECT_EQ(r.chunks[0].bytes, row.delivered) << row.name;
        EXPECT_EQ(r.chunks[0].position, row.position) << row.name;
        if (row.binary) {
            EXPECT_EQ(r.language, nullptr);
            EXPECT_EQ(r.eol, 3);
            EXPECT_TRUE(r.chunks[0].lines.isEmpty());
            EXPECT_EQ(r.chunks[0].first, 0);
            EXPECT_EQ(r.chunks[0].last, 0);
        }
    }
}

TEST_F(FileReaderTest, AnEmptyFileSaysWhatItIsAndDeliversNothing)
{
    const QString path = write("empty.txt", QByteArray());
    Recording r = load(path);
    EXPECT_EQ(r.order, (QStringList{"info", "codec", "scheme", "eol"}));
    EXPECT_EQ(r.codec, Encoding::utf8Codec());
    EXPECT_FALSE(r.convert);
    EXPECT_FALSE(r.bom);
    // With a codec given by the caller and no bytes to look at, the conversion and the mark follow
    // from the codec alone.
    r = load(path, Encoding::utf16LECodec(), FileReader::TextMode, 0);
    EXPECT_EQ(r.order, (QStringList{"info", "codec"}));
    EXPECT_TRUE(r.convert);
    EXPECT_TRUE(r.bom);
}

TEST_F(FileReaderTest, ChunksFollowTheFirstMegabyteAndHugeFilesCarryOnlyTheirEnds)
{
    QByteArray line = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\n"; // 64 bytes
    // 16384 lines of 64 bytes make exactly 1 MiB, which still fits the first chunk; the single "x"
    // added below opens a second one at offset 1048576.
    QByteArray oneMiB = line.repeated(1 << 14);
    Recording r = load(write("one.txt", oneMiB));
    ASSERT_EQ(r.chunks.size(), 1);
    EXPECT_EQ(r.text(), oneMiB);
    r = load(write("two.txt", oneMiB + "x"));
    ASSERT_EQ(r.chunks.size(), 2);
    EXPECT_EQ(r.chunks[1].bytes, QByteArray("x"));
    EXPECT_EQ(r.chunks[1].position, 1 << 20);

    // A file of exactly the threshold (20 MiB unless set higher) is huge;
    // its chunks after the first bring their first and last byte and ends.
    const QByteArray huge = oneMiB.repeated(20);
    r = load(write("huge.txt", huge));
    EXPECT_TRUE(r.huge);
    EXPECT_TRUE(r.progress.isEmpty());
    // The first chunk takes 1 MiB; the other 19 come in steps of 4, so 19 / 4 = 4 full chunks and
    // one more for the last 3 MiB, 6 in all.
    ASSERT_EQ(r.chunks.size(), 1 + 19 / 4 + 1);
    EXPECT_EQ(r.chunks[0].bytes, oneMiB);
    for (int i = 1; i < r.chunks.size(); ++i) {
        EXPECT_EQ(r.chunks[i].first, '0');
        EXPECT_EQ(r.chunks[i].last, '\n');
        EXPECT_EQ(r.chunks[i].bytes.front(), '0');
        EXPECT_EQ(r.chunks[i].bytes.back(), '\n');
        QByteArray list;
        // The list has to be decompressed before it can be read. Its entries are distances, not
        // offsets, so each is 64 here, and a 4 MiB chunk holds 65536 of them.
        ASSERT_TRUE(ZstdStream::decompressed(r.chunks[i].lines, &list));
        PackedDeltaReader ends(list);
        int64_t count = 0;
        while (ends.hasNext()) {
            EXPECT_EQ(ends.next(), 64u);
            ++count;
        }
        EXPECT_EQ(count, r.chunks[i].bytes.size() / 64);
    }
    r = load(write("more.txt", huge + "y"));
    EXPECT_FALSE(r.progress.isEmpty());
    // Exactly 20 MiB brought no progress at all; one byte more does, and the last report gives the
    // full size, 20971521.
    EXPECT_EQ(r.progress.back(), huge.size() + 1);
    EXPECT_EQ(r.order.back(), QString("progressed"));

    // With the threshold raised the same size is no longer huge, and the chunks joined together
    // give back the whole text.
    profile.writeUser("user.config", R"({"editor.hugeFileThreshold": 100})");
    profile.reload();
    r = load(write("big.txt", huge + "y"));
    EXPECT_FALSE(r.huge);
    EXPECT_EQ(r.text(), huge + "y");
}

// The style of a file's line ends is read where its first line ends, however
// long that line; a file without one says so (SYSTEM) and leaves the style
// to the editor's default.
TEST_F(FileReaderTest, TheLineEndStyleIsReadWhereTheFirstLineEnds)
{
    const QByteArray longLine(1600000, 'x'); // longer than the first chunk
    // 7 bytes times 3145728 lines is 21 MiB, above the threshold even without the long line.
    const QByteArray tail = QByteArray("int a;\n").repeated(3 << 20); // 21 MiB with the line: huge
    // The long line ends at offset 1600000, beyond the first 1048576 bytes, so the style has to
    // come from a later chunk. In split.txt the CR is the last byte of the first chunk, and only
    // the next byte tells CRLF from CR; in splitcr.txt the file ends there, which settles it as
    // CR.
    const struct {
        const char* name;
        QByteArray bytes;
        int eol;
    } rows[] = {
        {"none.txt", "hello", Tovik::SYSTEM},
        {"empty.txt", "", Tovik::SYSTEM},
        {"long.txt", longLine + "\nb\n", Tovik::LF},
        {"longcrlf.txt", longLine + "\r\nb\r\n", Tovik::CRLF},
        {"longnone.txt", longLine, Tovik::SYSTEM},
        // The first chunk ends in the CR of a pair whose LF begins the second.
        {"split.txt", QByteArray((1 << 20) - 1, 'x') + "\r\nb\r\n", Tovik::CRLF},
        {"splitcr.txt", QByteArray((1 << 20) - 1, 'x') + "\r", Tovik::CR},
        {"huge.txt", longLine + "\n" + tail, Tovik::LF},
        {"wide.txt", QByteArray("\xFF\xFE", 2) + utf16le(QString(800000, QChar('a')) + "\r\nb\r\n"), Tovik::CRLF},
    };
    for (const auto& row : rows) {
        const Recording r = load(write(row.name, row.bytes));
        // However late the style is found, it is reported once, without a provisional answer
        // before it.
        EXPECT_EQ(r.order.count("eol"), 1) << row.name;
        EXPECT_EQ(r.eol, row.eol) << row.name;
    }
}

TEST_F(FileReaderTest, ReencodedTextKeepsCharactersThatStraddleChunks)
{
    // A character outside the first plane split by the 1 MiB boundary.
    QString text(((1 << 20) - 3) / 2, QChar('a'));
    // The mark takes 2 bytes and the 524286 letters 1048572, so the emoji's four bytes start at
    // 1048574 and the boundary at 1048576 falls between its two surrogates. Converting each half
    // alone would lose the character.
    text += QString::fromUtf8("\xF0\x9F\x98\x80") + QString("tail\n");
    const QByteArray bytes = QByteArray("\xFF\xFE", 2) + utf16le(text);
    const Recording r = load(write("wide.txt", bytes));
    ASSERT_GE(r.chunks.size(), 2);
    EXPECT_TRUE(r.convert);
    EXPECT_EQ(r.text(), text.toUtf8());
}

TEST_F(FileReaderTest, AFileShortenedWhileItLoadsEndsTheLoadWithAReadFailure)
{
    const QByteArray line(63, 'z');
    const QString path = write("shrinks.txt", (line + "\n").repeated(30 << 14)); // 30 MiB, huge
    FileReader reader(path, nullptr, FileReader::AutoMode, 7);
    Recording r;
    r.follow(reader);
    // Connected after follow(), and Qt calls slots in the order of connection, so the chunk being
    // delivered is already counted. The file is cut to 3 MiB while the reader is inside its second
    // delivery, leaving nothing where the third chunk would start.
    QObject::connect(&reader, &FileReader::mapped, [&] {
        if (r.chunks.size() == 2)
            ASSERT_EQ(::truncate(path.toLocal8Bit().constData(), 3 << 20), 0);
    });
    reader.load();
    EXPECT_EQ(r.order.back(), QString("readFailed"));
    EXPECT_FALSE(r.failure.isEmpty());
    EXPECT_EQ(r.chunks.size(), 2);
}

TEST_F(FileReaderTest, AnUnreadableFileReportsOnlyTheError)
{
    const Recording r = load(folder.filePath("missing.txt"));
    EXPECT_EQ(r.order, QStringList{"error"});
    EXPECT_FALSE(r.failure.isEmpty());
}

TEST_F(FileReaderTest, AReaderWaitingForItsViewStopsPromptlyWhenDeleted)
{
    const QString path = write("wait.txt", QByteArray(40 << 20, 'w'));
    auto* reader = new FileReader(path, nullptr, FileReader::AutoMode, 0);
    int delivered = 0;
    QObject::connect(reader, &FileReader::mapped, [&] { ++delivered; }); // never consumed
    reader->start();
    // Two deliveries without an acknowledgement are the point where the reader has to wait, so the
    // deletion meets it there.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delivered >= 2; }));
    // A reader that went on waiting would hold this for good; one that read
    // on would deliver more.
    delete reader;
    EXPECT_EQ(delivered, 2);
}

TEST_F(FileReaderTest, LanguagesComeFromNameFirstLinesAndTheirEncodingMatcher)
{
    // The leading minus excludes: app.min.js also fits *.JS but gets no language. That app.js is
    // found by *.JS shows that case does not count.
    profile.writeShipped("editor/schemes/js/js.scheme",
                         R"({"Language": "JavaScript", "FileMatcher": "-*.min.js; *.JS"})");
    // The raw string needs its own delimiter because the pattern contains a parenthesis followed
    // by a quote, which would end a plain one.
    profile.writeShipped("editor/schemes/py/py.scheme",
                         R"json({"Language": "Python", "FileMatcher": "*.py", "LineMatcher": "^#!.*python",
                             "CodecMatcher": "coding[:=]\\s*(?<codec>[-\\w.]+)"})json");
    CEditorConfig config;
    config.loadConfig();
    // The static name matching and the reader look languages up in the configuration in use, so
    // this one is set after its schemes are loaded. It lives on the stack and has to be withdrawn
    // before the test ends.
    CEditorConfig::setInUse(&config);
    EXPECT_EQ(FileReader::matchLanguageByFileName("/x/app.js"), config.findLanguage("JavaScript"));
    EXPECT_EQ(FileReader::matchLanguageByFileName("/x/app.min.js"), nullptr);
    EXPECT_EQ(FileReader::matchLanguageByFileName(QString()), nullptr);

    // The name has no extension, so the first line picks Python through LineMatcher; then Python's
    // CodecMatcher takes "koi8-r" from the second line.
    Recording r = load(write("script", "#!/usr/bin/env python\n# -*- coding: koi8-r -*-\nprint(1)\n"));
    EXPECT_EQ(r.language, config.findLanguage("Python"));
    EXPECT_EQ(r.codec->name(), QByteArray("KOI8-R"));
    // Here the name alone decides the language. An encoding name that no codec bears must still
    // leave the reader with a usable codec.
    r = load(write("other.py", "# coding: no-such-thing\nprint(1)\n"));
    EXPECT_EQ(r.language, config.findLanguage("Python"));
    EXPECT_NE(r.codec->name(), QByteArray("no-such-thing"));
    CEditorConfig::setInUse(nullptr);
}

} // namespace test_FileReaderTest
