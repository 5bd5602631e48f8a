/*
 * Checks how encoding names, byte-order marks and raw bytes lead to a text codec, and how
 * encodings are named for display. Most tests run small tables of inputs and expected answers
 * through the functions of the Encoding namespace. The last test needs two outside programs: iconv
 * converts sample sentences, uchardet names the encoding of each result, and detectCodec has to
 * come to the same codec. Several expected values are the codec of the machine's locale, so they
 * are asked for at run time and not written down.
 */
#include "editor/TextEncodings.h"

#include "text/regex/CodecDescriptor.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace test_TextEncodingsTest {

using namespace Encoding;

// A name that is empty, unknown or one of the program's own gives the locale's codec and not null,
// so callers need no check. Case does not matter, and aliases resolve to the codec's proper name:
// latin1 gives ISO-8859-1.
TEST(TextEncodings, NamesResolveToCodecsAndTheProgramsOwnNamesToTheLocale)
{
    QTextCodec* locale = QTextCodec::codecForLocale();
    const struct {
        const char* name;
        QByteArray expected; // empty: the locale's codec
    } rows[] = {
        {"SYSTEM", {}}, {"system", {}}, {"ASCII", {}}, {"Ascii", {}}, {"", {}}, {"no-such-encoding", {}},
        {"UTF-8", "UTF-8"}, {"utf-16le", "UTF-16LE"}, {"latin1", "ISO-8859-1"}, {"windows-1252", "windows-1252"},
    };
    for (const auto& row : rows) {
        QTextCodec* codec = codecForName(row.name);
        // Fatal, because the next line reads the codec's name through the pointer.
        ASSERT_NE(codec, nullptr) << row.name;
        EXPECT_EQ(codec->name(), row.expected.isEmpty() ? locale->name() : row.expected) << row.name;
    }
    EXPECT_EQ(latin1Codec()->name(), QByteArray("ISO-8859-1"));
    EXPECT_EQ(utf8Codec()->name(), QByteArray("UTF-8"));
    EXPECT_EQ(utf16BECodec()->name(), QByteArray("UTF-16BE"));
    EXPECT_EQ(utf32LECodec()->name(), QByteArray("UTF-32LE"));
}

TEST(TextEncodings, EngineRecordsAreFoundByNameOrAliasAndDecideTranscoding)
{
    // Addresses are compared, not contents: a lookup has to return the engine's own record.
    EXPECT_EQ(codecDescriptorForName("UTF-8"), &CodecUtf8);
    EXPECT_EQ(codecDescriptorForName("iso-8859-15"), &CodecIso8859_15);
    // Names the engine does not use itself reach its record through the toolkit's aliases.
    EXPECT_EQ(codecDescriptorForName("latin1"), &CodecIso8859_1);
    EXPECT_EQ(codecDescriptorForName("SJIS"), &CodecShiftJis);
    // The toolkit has a codec for this name but the engine has no record. That is why the table
    // below expects such text to be transcoded to UTF-8.
    EXPECT_EQ(codecDescriptorForName("windows-1252"), nullptr);
    EXPECT_EQ(codecDescriptorForName(""), nullptr);

    const struct {
        const char* name;
        bool transcoded;
    } rows[] = {
        {"UTF-8", false},    {"ISO-8859-1", false}, {"Shift_JIS", false}, {"GB18030", false}, {"Big5", false},
        {"UTF-16LE", true},  {"UTF-32BE", true},    {"windows-1252", true},
    };
    // Asks the toolkit for the codec directly. The program's own lookup would turn an unknown name
    // into the locale's codec and hide a mistake in the table.
    for (const auto& row : rows)
        EXPECT_EQ(needsUtf8Transcoding(QTextCodec::codecForName(row.name)), row.transcoded) << row.name;
}

TEST(TextEncodings, ByteOrderMarks)
{
    EXPECT_EQ(bomForCodecName("utf-8"), QByteArray("\xEF\xBB\xBF"));
    // The length is given because the mark contains zero bytes. Read as a C string it would end
    // after FF FE, which is the mark of UTF-16LE.
    EXPECT_EQ(bomForCodecName("UTF-32LE"), QByteArray("\xFF\xFE\x00\x00", 4));
    EXPECT_TRUE(bomForCodecName("ISO-8859-1").isEmpty());
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + "text";
    // The length depends on the codec as well as the bytes: the same three bytes are a mark in
    // UTF-8 and ordinary characters in Latin-1.
    EXPECT_EQ(bomLength(utf8, utf8Codec()), 3);
    EXPECT_EQ(bomLength(utf8, latin1Codec()), 0);
    EXPECT_EQ(bomLength(QByteArray("\xFF\xFE\x00\x00x", 5), utf32LECodec()), 4);
    // Two of the mark's three bytes are no mark, and the check must not read past the end of such
    // short data.
    EXPECT_EQ(bomLength(QByteArray("\xEF\xBB"), utf8Codec()), 0);
}

TEST(TextEncodings, BinaryDataIsToldFromText)
{
    // Sixteen of these bytes are zero, more than enough to count as binary without the mark in
    // front. Both lengths are explicit, since a C string would stop at the first zero.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray("t\0e\0x\0t\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
    // In the long rows ten control bytes are enough and nine are not, and they stand after a
    // megabyte of letters, so the scan has to reach the end. In short data half is enough: two of
    // four bytes are binary, one of four is not. Bytes 07 and 0D count as text, as do 7F and
    // above, while 06, 0C, 0E and 1F count as controls.
    const struct {
        QByteArray bytes;
        bool binary;
    } rows[] = {
        {QByteArray(), false},
        {QByteArray("ab") + QByteArray(10, '\0'), true},
        {QByteArray("a\0\0b", 4), true},   // half of a short sample
        {QByteArray("ab\0c", 4), false},   // a quarter
        {QByteArray("\x07\x08\x07\x08"), true},
        {utf16, false},
        {QByteArray("plain text\r\n\tindented\n"), false},
        {QByteArray(1 << 20, 'a') + QByteArray(9, '\x01'), false},
        {QByteArray(1 << 20, 'a') + QByteArray(10, '\x01'), true},
        // Whole blocks of sixteen: the bounds of the controls text allows.
        {QByteArray(40, '\x06'), true},
        {QByteArray(40, '\x0E'), true},
        {QByteArray(32, '\x0C'), true},
        {QByteArray(20, 'x') + QByteArray(10, '\x1F') + QByteArray(20, 'y'), true},
        {QByteArray(48, '\x0D') + QByteArray(16, '\x07'), false},
        {QByteArray(48, '\xFF') + QByteArray(16, '\x80') + '\x7F', false},
    };
    // The message gives the row's index, because the bytes themselves may hold zeros and controls
    // that don't print.
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        EXPECT_EQ(isBinaryData(rows[i].bytes.constData(), rows[i].bytes.size()), rows[i].binary) << "row " << i;
}

// ASCII bytes read the same in the locale's codec and in KOI8-R, so the content can't decide and
// the given default does, or the locale when the default is null. Accented UTF-8 text does decide,
// and overrides the default.
TEST(TextEncodings, DetectionFallsBackToTheDefaultOnlyForAscii)
{
    QTextCodec* locale = QTextCodec::codecForLocale();
    QTextCodec* koi8 = QTextCodec::codecForName("KOI8-R");
    EXPECT_EQ(detectCodec(QByteArray(), nullptr), locale);
    EXPECT_EQ(detectCodec(QByteArray(), koi8), koi8);
    EXPECT_EQ(detectCodec("int main() { return 0; }\n", koi8), koi8);
    EXPECT_EQ(detectCodec("int main() { return 0; }\n", nullptr), locale);
    EXPECT_EQ(detectCodec(QString::fromUtf8("Déjà vu, à bientôt, garçon\n").toUtf8(), koi8)->name(),
              QByteArray("UTF-8"));
}

TEST(TextEncodings, DisplayNamesAndTheEncodingMenu)
{
    // Underscores become hyphens and the first letter a capital; the rest of the name is kept.
    EXPECT_EQ(displayEncodingName("ISO_8859-1"), QString("ISO-8859-1"));
    EXPECT_EQ(displayEncodingName("winsami2"), QString("Winsami2"));
    EXPECT_EQ(displayEncodingName("hexadecimal"), QString("Hexadecimal"));
    EXPECT_EQ(displayEncodingName("Shift_JIS"), QString("Shift-JIS"));

    const QStringList plain = encodingNames(false, false);
    // The seven fixed names and at least one more, so that the slice below is complete.
    ASSERT_GE(plain.size(), 8);
    EXPECT_EQ(plain.mid(0, 7), (QStringList{"System", "Hexadecimal", "UTF-8", "UTF-16BE", "UTF-16LE", "UTF-32BE",
                                            "UTF-32LE"}));
    EXPECT_FALSE(plain.contains(QString()));
    // The detailed list has descriptions and empty strings as separators. The separators stand at
    // 2 and 8, which leaves places 3 to 7 for the five UTF names; what follows from 9 on is
    // sorted.
    const QStringList detailed = encodingNames(true, true);
    EXPECT_EQ(detailed.mid(0, 4), (QStringList{"System", "Hexadecimal", QString(), "Unicode (UTF-8)"}));
    EXPECT_EQ(detailed.at(8), QString());
    EXPECT_TRUE(detailed.contains("Western European (Windows-1252)"));
    const QStringList rest = detailed.mid(9);
    QStringList sorted = rest;
    sorted.sort(Qt::CaseSensitive);
    EXPECT_EQ(rest, sorted);
}

// The same texts in many encodings, made with iconv: the detection must name
// what the detector's own command names for each file.
TEST(TextEncodings, DetectionAgreesWithTheDetectorsCommandOnAConvertedCorpus)
{
    const QString iconv = QStandardPaths::findExecutable("iconv");
    const QString command = QStandardPaths::findExecutable("uchardet");
    // A missing program fails the test and does not skip it, so a machine without the tools can't
    // pass unnoticed.
    ASSERT_FALSE(iconv.isEmpty()) << "iconv is missing";
    ASSERT_FALSE(command.isEmpty()) << "uchardet is missing (scripts/setup installs it)";
    const struct {
        const char* encoding;
        const char* text;
        bool unmistakable; // the detector also names the encoding itself
    } corpus[] = {
        {"UTF-8", "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich. Übermäßig schön. ", true},
        {"ISO-8859-1", "Le vieux piano chante à l'été; où est la fenêtre? Ça déçoit, même près du château. ", false},
        {"WINDOWS-1252", "Voix ambiguë d'un cœur qui au zéphyr préfère les jattes de kiwis, à l'été. ", false},
        {"KOI8-R", "Съешь же ещё этих мягких французских булок да выпей чаю. В чащах юга жил бы цитрус? ", true},
        {"WINDOWS-1251", "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства. ", true},
        {"ISO-8859-7", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Η γρήγορη καφέ αλεπού πηδά πάνω από το τεμπέλικο σκυλί. ", true},
        {"SHIFT_JIS", "いろはにほへと ちりぬるを わかよたれそ つねならむ うゐのおくやま けふこえて あさきゆめみし ゑひもせす。", true},
        {"EUC-JP", "色は匂へど散りぬるを我が世誰ぞ常ならむ有為の奥山今日越えて浅き夢見じ酔ひもせず。日本語の文章です。", true},
        {"GB18030", "我能吞下玻璃而不伤身体。这是一个用于检测字符编码的简体中文句子，包含常用汉字。", true},
        {"BIG5", "我能吞下玻璃而不傷身體。這是一個用於檢測字元編碼的繁體中文句子，包含常用漢字。", true},
        {"EUC-KR", "다람쥐 헌 쳇바퀴에 타고파. 키스의 고유조건은 입술끼리 만나야 하고 특별한 기술은 필요치 않다. ", false},
        {"UTF-16", "Text with a byte-order mark: ünïcödé ☃ and more. ", false},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& entry : corpus) {
        QByteArray utf8;
        // Whole sentences are repeated until there are at least 2048 bytes. This gives the
        // detector enough to judge by and cuts no character in half.
        while (utf8.size() < 2048)
            utf8 += entry.text;
        QProcess convert;
        convert.start(iconv, {"-f", "UTF-8", "-t", entry.encoding});
        ASSERT_TRUE(convert.waitForStarted());
        convert.write(utf8);
        // iconv reads its input to the end. With the channel left open it would go on waiting, and
        // the wait below would run into its ten seconds.
        convert.closeWriteChannel();
        ASSERT_TRUE(convert.waitForFinished(10000));
        const QByteArray bytes = convert.readAllStandardOutput();
        ASSERT_EQ(convert.exitCode(), 0) << entry.encoding;
        const QString path = folder.filePath(QString::fromLatin1(entry.encoding));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered; the command started next must find the whole
        // file.
        file.close();

        QProcess detector;
        detector.start(command, {path});
        ASSERT_TRUE(detector.waitForFinished(10000));
        QByteArray named = detector.readAllStandardOutput().trimmed();
        ASSERT_FALSE(named.isEmpty()) << entry.encoding;
        QTextCodec* detected = detectCodec(bytes, nullptr);
        // The command leaves out the byte order of a marked UTF-16 text, which the mark tells.
        if (named == "UTF-16")
            named = "UTF-16LE";
        // Codecs can be compared by address, as the toolkit keeps one object for each.
        EXPECT_EQ(detected, codecForName(named)) << entry.encoding << ": the command said " << named.constData()
                                                 << ", the detection " << detected->name().constData();
        // Agreement alone would also hold if both named the same wrong encoding. For these rows
        // the bytes must decode to the original text as well.
        if (entry.unmistakable)
            EXPECT_EQ(detected->toUnicode(bytes), QString::fromUtf8(utf8)) << entry.encoding;
    }
}

} // namespace test_TextEncodingsTest
