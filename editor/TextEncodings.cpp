/*
 * Translates between encoding names, the toolkit's codecs, the engine's records and byte-order
 * marks. Lookups by name are remembered per thread and the fixed Unicode and Latin-1 codecs once
 * for the program, so repeated calls stay off the toolkit's shared lock. Callers that hold a codec
 * go through its own name() to reach a record or a mark.
 */
#include "editor/TextEncodings.h"

#include "text/regex/CodecDescriptor.h"

#include <QHash>
#include <QTextCodec>

namespace Encoding {

namespace {

QTextCodec* namedCodec(const char* name)
{
    return QTextCodec::codecForName(name);
}

QTextCodec* localeCodec()
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    return codec ? codec : utf8Codec();
}

} // namespace

QTextCodec* codecForName(const QByteArray& name)
{
    const QByteArray upper = name.toUpper();
    // Only these two names are compared without regard to case here; other names go to the toolkit
    // as given, and each spelling gets its own entry in the table.
    if (upper == "SYSTEM" || upper == "ASCII")
        return localeCodec();
    if (name.isEmpty())
        return localeCodec();
    // Asked once a file by find in files: the lookup takes a lock shared by
    // every thread and compares the name with every codec's names. Codecs
    // live as long as the program, so their names can be kept.
    thread_local QHash<QByteArray, QTextCodec*> known;
    const auto found = known.constFind(name);
    QTextCodec* codec = found != known.constEnd() ? *found : known.insert(name, QTextCodec::codecForName(name)).value();
    // The table keeps the null of an unknown name, not the fallback: the toolkit is not asked
    // again, yet the locale's codec is read afresh on each call.
    return codec ? codec : localeCodec();
}

QTextCodec* latin1Codec()
{
    // Looked up on the first call only; C++ makes the initialisation of a local static safe
    // between threads. The functions below do the same.
    static QTextCodec* const codec = namedCodec("ISO-8859-1");
    return codec;
}

QTextCodec* utf8Codec()
{
    static QTextCodec* const codec = namedCodec("UTF-8");
    return codec;
}

QTextCodec* utf16BECodec()
{
    static QTextCodec* const codec = namedCodec("UTF-16BE");
    return codec;
}

QTextCodec* utf16LECodec()
{
    static QTextCodec* const codec = namedCodec("UTF-16LE");
    return codec;
}

QTextCodec* utf32BECodec()
{
    static QTextCodec* const codec = namedCodec("UTF-32BE");
    return codec;
}

QTextCodec* utf32LECodec()
{
    static QTextCodec* const codec = namedCodec("UTF-32LE");
    return codec;
}

namespace {

const CodecDescriptor* lookUpCodecDescriptor(const char* name)
{
    // The given name stays in the list, so a record can be found even for a name the toolkit does
    // not know.
    QList<QByteArray> names{QByteArray(name)};
    if (QTextCodec* codec = QTextCodec::codecForName(name)) {
        names.append(codec->name());
        names.append(codec->aliases());
    }
    const CodecDescriptor* const* records = codecRecords();
    for (int i = 0; i < CodecRecordCount; ++i) {
        // The order of the records decides, not that of the names: the first record that fits any
        // candidate is returned.
        for (const QByteArray& candidate : names) {
            if (qstricmp(records[i]->name, candidate.constData()) == 0)
                return records[i];
        }
    }
    return nullptr;
}

} // namespace

const CodecDescriptor* codecDescriptorForName(const char* name)
{
    if (!name || !*name)
        return nullptr;
    // As in codecForName: the answer for a name never changes.
    thread_local QHash<QByteArray, const CodecDescriptor*> known;
    // Copies the characters, so the key outlives the caller's buffer. A null answer is stored too
    // and saves the next search.
    const QByteArray key(name);
    const auto found = known.constFind(key);
    return found != known.constEnd() ? *found : known.insert(key, lookUpCodecDescriptor(name)).value();
}

bool needsUtf8Transcoding(QTextCodec* codec)
{
    if (!codec)
        return true;
    // Records are compared by address below, which works because the lookup hands out the engine's
    // own records, not copies.
    const CodecDescriptor* record = codecDescriptorForName(codec->name().constData());
    return !record || record == &CodecUtf16BE || record == &CodecUtf16LE || record == &CodecUtf32BE ||
           record == &CodecUtf32LE;
}

// Expects the toolkit's main names: "utf-8" gives a mark, but an alias such as "UTF8" gives none.
QByteArray bomForCodecName(const QByteArray& name)
{
    const QByteArray upper = name.toUpper();
    if (upper == "UTF-8")
        return QByteArray("\xEF\xBB\xBF", 3);
    if (upper == "UTF-16BE")
        return QByteArray("\xFE\xFF", 2);
    if (upper == "UTF-16LE")
        return QByteArray("\xFF\xFE", 2);
    // The explicit length matters: without it the array would end at the first zero byte, and this
    // mark would be empty.
    if (upper == "UTF-32BE")
        return QByteArray("\x00\x00\xFE\xFF", 4);
    if (upper == "UTF-32LE")
        return QByteArray("\xFF\xFE\x00\x00", 4);
    return QByteArray();
}

int bomLength(const QByteArray& bytes, QTextCodec* codec)
{
    if (!codec)
        return 0;
    // Only the given codec's mark is tried. Bytes FF FE 00 00 give 2 for UTF-16LE and 4 for
    // UTF-32LE, so the caller must have settled on the codec first.
    const QByteArray mark = bomForCodecName(codec->name());
    return !mark.isEmpty() && bytes.startsWith(mark) ? mark.size() : 0;
}

} // namespace Encoding
