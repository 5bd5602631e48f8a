/*
 * Loads a file in one forward pass and reports it through signals. The first chunk is analysed
 * before anything is delivered, because its encoding decides how each later chunk travels:
 * converted to UTF-8, as raw bytes, or, in a huge file, as line ends with two end bytes. File
 * facts are therefore signalled before the first mapped chunk. Every chunk passes through
 * deliverChunk, which holds the reader back until the consumer catches up, and interruption is
 * checked there and between chunks.
 */
#include "editor/FileReader.h"

#include "app/CGlobalConfig.h"
#include "app/Tovik.h"
#include "editor/CEditorConfig.h"
#include "editor/EolSearch.h"
#include "editor/LanguageMatch.h"
#include "editor/TextEncodings.h"
#include "editor/TextShape.h"
#include "text/storage/FileChunkScanner.h"
#include "text/storage/HugeFileThreshold.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/PackedDeltaReader.h"
#include "text/storage/TextChange.h"
#include "text/storage/ZstdStream.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextDecoder>

#include <memory>

namespace {

// Queued signals can carry these pointer types between threads only once they are registered,
// which happens here during static initialisation.
const int readerTypes = [] {
    qRegisterMetaType<EditorLanguage*>();
    qRegisterMetaType<QTextCodec*>();
    return 0;
}();

// Reads exactly length bytes at offset, or says why not.
bool readChunk(QFile& file, int64_t offset, int64_t length, QByteArray* bytes, QString* why)
{
    bytes->resize(static_cast<int>(length));
    if (!file.seek(offset)) {
        *why = file.errorString();
        return false;
    }
    // A read may return fewer bytes than asked for, so it is repeated until the chunk is full.
    // Zero means the file now ends before the expected place, a negative count a read error.
    int64_t done = 0;
    while (done < length) {
        const int64_t n = file.read(bytes->data() + done, length - done);
        if (n <= 0) {
            *why = n < 0 ? file.errorString()
                         : QObject::tr("The file ended at byte %1: it was shortened while it was read.")
                               .arg(offset + done);
            return false;
        }
        done += n;
    }
    return true;
}

// Whether a chunk's compressed line-end list names any line end.
bool holdsLineEnd(const QByteArray& lines)
{
    // An empty list, or one that does not decompress, counts as holding no line end.
    QByteArray list;
    return !lines.isEmpty() && ZstdStream::decompressed(lines, &list) && PackedDeltaReader(list).hasNext();
}

} // namespace

// What the first chunk settles for the whole load. The language stays null for binary data and
// without DetectScheme.
struct FileReader::Analysis {
    bool binary = false;
    QTextCodec* codec = nullptr;
    int bomLength = 0;
    EditorLanguage* language = nullptr;
};

FileReader::FileReader(const QString& path, QTextCodec* codec, Mode mode, int options)
    : mode_(mode)
    , options_(options)
    , codec_(codec)
    , path_(path)
{
    (void)readerTypes;
    // The global setting can only take the option away: a caller that did not ask for indentation
    // does not get it.
    if (!CGlobalConfig::setting("text.detectIndentation").toBool())
        options_ &= ~DetectIndentation;
}

FileReader::~FileReader()
{
    // A QThread must not be destroyed while it runs. The wait in deliverChunk also watches for the
    // interruption, so a consumer that takes no more chunks does not block this.
    if (isRunning()) {
        requestInterruption();
        wait();
    }
}

void FileReader::run()
{
    load();
}

EditorLanguage* FileReader::matchLanguageByFileName(const QString& fileName)
{
    return LanguageMatch::byFileName(CEditorConfig::inUse(), QFileInfo(fileName).fileName());
}

FileReader::Analysis FileReader::analyse(QByteArray& bytes) const
{
    Analysis a;
    if (mode_ == BinaryMode) {
        a.binary = true;
        a.codec = Encoding::detectCodec(bytes, Encoding::latin1Codec());
        // An encoding that would need conversion gives way to Latin-1 here, so the bytes are
        // passed on unchanged unless the caller forced a codec.
        if (Encoding::needsUtf8Transcoding(a.codec))
            a.codec = Encoding::latin1Codec();
    } else if (mode_ == AutoMode && Encoding::isBinaryData(bytes.constData(), bytes.size())) {
        a.binary = true;
        a.codec = Encoding::latin1Codec();
    } else {
        QTextCodec* suggested = nullptr;
        if (options_ & DetectScheme) {
            const LanguageMatch::Match match =
                LanguageMatch::detect(CEditorConfig::inUse(), bytes, QFileInfo(path_).fileName());
            a.language = match.language;
            suggested = match.codec;
        }
        a.codec = Encoding::detectCodec(bytes, suggested);
    }
    if (codec_)
        a.codec = codec_;
    // The mark belongs to the encoding the text is read in, also a forced one.
    if (!a.binary) {
        a.bomLength = Encoding::bomLength(bytes, a.codec);
        // The mark is cut from the caller's buffer, so load must add its length to the position it
        // reports: after a mark of 3 bytes the text starts at 3.
        bytes.remove(0, a.bomLength);
    }
    return a;
}

// An empty file has no chunk to analyse, so the facts come from the forced codec, or UTF-8, and
// from the file name alone. No mapped signal follows.
void FileReader::loadEmpty(bool isVirtual, const QIcon& icon, const QString& filePath)
{
    QTextCodec* codec = codec_ ? codec_ : Encoding::utf8Codec();
    const bool convert = Encoding::needsUtf8Transcoding(codec);
    const bool hasBom = convert && !Encoding::bomForCodecName(codec->name()).isEmpty();
    Q_EMIT fileInfoDetected(mode_ == BinaryMode, isVirtual, filePath, icon);
    Q_EMIT fileCodecDetected(codec, convert, hasBom);
    if (options_ & DetectScheme)
        Q_EMIT fileSchemeDetected(matchLanguageByFileName(path_));
    if (options_ & DetectEol)
        Q_EMIT fileEolDetected(Tovik::SYSTEM);
}

void FileReader::load()
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        Q_EMIT error(file.errorString());
        return;
    }
    // The size is taken once and bounds the whole load: bytes appended later are not read, and a
    // file that shrinks ends in readFailed.
    const int64_t size = file.size();
    CGlobalConfig* global = globalConfig();
    const int64_t thresholdMiB = CGlobalConfig::setting("editor.hugeFileThreshold").toLongLong();
    const bool isVirtual = size >= hugeFileThresholdBytes(thresholdMiB);
    const QIcon icon = global ? global->fileIcon(path_) : QIcon();
    if (size == 0) {
        loadEmpty(isVirtual, icon, file.fileName());
        return;
    }
    if (isInterruptionRequested())
        return;

    LineEndScanner scanner(true);
    std::unique_ptr<FileChunkScanner> fileScanner;
    std::unique_ptr<QTextDecoder> decoder;
    QString carried;
    bool binary = false;
    bool convert = false;
    double lastPercent = 0.0;
    // The style is told once: by the first chunk that holds a line end, or
    // as none (SYSTEM) at the end of a text without one.
    EolSearch eolSearch;
    bool eolWanted = options_ & DetectEol;
    const auto tellEol = [&](int eol) {
        Q_EMIT fileEolDetected(eol);
        eolWanted = false;
    };
    // Positions count bytes of the file, not of the converted text. A file of 10 MiB is read as
    // chunks of 1, 4, 4 and 1 MiB.
    for (int64_t position = 0; position < size;) {
        const int64_t length = std::min(size - position, position == 0 ? kFirstChunk : kChunk);
        QByteArray bytes;
        QByteArray lines;
        char first = 0;
        char last = 0;
        int64_t deliveredAt = position;
        QString why;
        // The first chunk never comes this way, since analyse needs its text and convert is not
        // known before it. Converted text cannot be left in the file, whose bytes differ from it.
        if (position > 0 && isVirtual && !convert) {
            // The document keeps this chunk's text in the file: only its line
            // ends and its first and last byte travel.
            if (!fileScanner)
                fileScanner.reset(new FileChunkScanner(path_));
            ChunkLineEnds ends;
            const int64_t n = fileScanner->scan(position, length, &ends, &why);
            if (n != length) {
                if (n >= 0)
                    why = tr("The file ended at byte %1: it was shortened while it was read.").arg(position + n);
                Q_EMIT readFailed(position, why);
                return;
            }
            // Only the size and the two end bytes mean anything; the bytes between them are left
            // uninitialised and must not be read.
            bytes = QByteArray(static_cast<int>(length), Qt::Uninitialized);
            bytes[0] = first = ends.firstByte;
            bytes[bytes.size() - 1] = last = ends.lastByte;
            lines = ends.compressedLineEnds;
            // The text is read a second time only where it can settle the style: when the chunk
            // has a line end, or when a CR before it waits for its next byte.
            if (eolWanted && (eolSearch.awaitsNextByte() || holdsLineEnd(lines))) {
                // A first line longer than the first chunk: the style is read
                // from the chunk where the line ends, once.
                QByteArray text;
                if (readChunk(file, position, length, &text, &why) && eolSearch.feed(text.constData(), text.size()))
                    tellEol(eolSearch.eol());
            }
        } else {
            if (!readChunk(file, position, length, &bytes, &why)) {
                Q_EMIT readFailed(position, why);
                return;
            }
            if (position == 0) {
                const Analysis a = analyse(bytes);
                binary = a.binary;
                convert = Encoding::needsUtf8Transcoding(a.codec);
                // One decoder serves all chunks, since it remembers a byte sequence cut at a
                // chunk's end and completes it with the next. The mark is already removed, so it
                // need not look for one.
                if (convert)
                    decoder.reset(a.codec->makeDecoder(QTextCodec::IgnoreHeader));
                deliveredAt = a.bomLength;
                Q_EMIT fileInfoDetected(binary, isVirtual, file.fileName(), icon);
                Q_EMIT fileCodecDetected(a.codec, convert, a.bomLength > 0);
                if (options_ & DetectScheme)
                    Q_EMIT fileSchemeDetected(binary ? nullptr : a.language);
            }
            if (convert) {
                // A character outside the first plane may be cut between two
                // chunks: its first half waits for the second.
                QString text = carried + decoder->toUnicode(bytes.constData(), bytes.size());
                carried.clear();
                // In the last chunk nothing can follow, so a lone first half is not held back but
                // goes out with the text.
                if (position + length < size && !text.isEmpty() && text.at(text.size() - 1).isHighSurrogate()) {
                    carried = text.at(text.size() - 1);
                    text.chop(1);
                }
                bytes = text.toUtf8();
            }
            // After a conversion these are the ends of the UTF-8 text, not of the bytes in the
            // file.
            if (!binary && !bytes.isEmpty()) {
                first = bytes.front();
                last = bytes.back();
                lines = scanner.scan(0, bytes.constData(), bytes.size());
            }
            // Binary data is not searched for line ends; CRLF is reported for it at once.
            if (eolWanted && binary)
                tellEol(Tovik::CRLF);
            else if (eolWanted && eolSearch.feed(bytes.constData(), bytes.size()))
                tellEol(eolSearch.eol());
            if (position == 0) {
                TextShape::Indentation indentation;
                if ((options_ & DetectIndentation) && !binary &&
                    TextShape::detectIndentation(bytes, lines, &indentation))
                    Q_EMIT fileIndentDetected(indentation.tabSize, indentation.indentSize,
                                              indentation.useTabPosition);
            }
            if (binary && isVirtual) {
                // The huge storage keeps a binary file's text in the file too.
                first = bytes.front();
                last = bytes.back();
                lines = scanner.scan(0, bytes.constData(), bytes.size());
            }
        }
        // Nothing is left to deliver when the chunk held only a byte-order mark, or only half a
        // character that now waits in carried.
        if (!bytes.isEmpty())
            deliverChunk(deliveredAt, first, last, bytes, lines);
        if (isInterruptionRequested())
            return;
        position += length;
        if (size > kProgressSize) {
            const double percent = static_cast<double>(position) * 100.0 / static_cast<double>(size);
            // Reports at steps of at least one percent, and at the end. In a file of 1000 MiB a
            // full chunk is 0.4 percent: 1, 5 and 9 MiB pass silently, 13 MiB (1.3) is reported,
            // then 25 MiB (2.5).
            if (percent - lastPercent >= 1.0 || position == size) {
                Q_EMIT progressed(position, size);
                lastPercent = percent;
            }
        }
    }
    // Reached only when the whole file was read without a style: finish gives CR if the text ended
    // in a lone one, otherwise SYSTEM.
    if (eolWanted)
        tellEol(eolSearch.finish());
}

void FileReader::deliverChunk(qlonglong filePosition, char first, char last, const QByteArray& bytes,
                              const QByteArray& lines)
{
    // With two chunks not yet consumed the reader sleeps in steps of 100 microseconds, which
    // bounds the memory held by queued signals.
    while (pendingChunks_.load() >= 2 && !isInterruptionRequested())
        QThread::usleep(100);
    if (isInterruptionRequested())
        return;
    Q_EMIT mapped(filePosition, first, last, bytes, lines);
    // The consumer may call chunkConsumed before this line, as it does in a direct call. The count
    // then goes from 0 to -1 and back to 0, so it must stay signed.
    pendingChunks_.fetch_add(1);
}
