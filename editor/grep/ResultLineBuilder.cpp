/*
 * Turns the raw bytes of one line into a numbered line of result text with style markers. open
 * keeps the bytes, addMatch turns file positions into offsets from the line's start, and
 * renderWith walks bytes and inserts side by side, converting the text between markers. The
 * inserts are not sorted, so matches have to be added in file order. Rendering changes no state,
 * and a line without matches takes the same path with an empty list.
 */
#include "editor/grep/ResultLineBuilder.h"

#include "app/AsciiPrefix.h"
#include "editor/grep/ScanEncoding.h"
#include "text/storage/GrepSnapshot.h"

#include <QTextCodec>

#include <algorithm>
#include <charconv>

namespace {

const char kLinePrefix[] = "  ";

bool isUtf8Codec(QTextCodec* codec)
{
    // 106 is the registered MIB number of UTF-8; no codec at all counts as UTF-8 too.
    return !codec || codec->mibEnum() == 106;
}

// Appends a piece of the line in UTF-8, escaped; the decoder state carries
// over from piece to piece, so that a stateful encoding reads the line as a
// whole.
void appendPiece(QByteArray& out, const char* bytes, int length, const ScanEncoding& encoding,
                 QTextCodec::ConverterState* state)
{
    if (length <= 0)
        return;
    // Outside the transcoded encodings, a piece that is ASCII throughout already reads as UTF-8
    // and skips the decoder.
    const bool convert = encoding.transcode
                         || (!isUtf8Codec(encoding.codec) && asciiPrefixLength(bytes, length) < length);
    if (!convert) {
        GrepSnapshot::appendEscaped(out, bytes, length);
        return;
    }
    const QByteArray utf8 = encoding.codec->toUnicode(bytes, length, state).toUtf8();
    GrepSnapshot::appendEscaped(out, utf8.constData(), utf8.size());
}

// Whether the line's last code unit is CR or LF.
bool endsWithLineEnd(const QByteArray& bytes, const ScanEncoding& encoding)
{
    const int unit = encoding.unitSize;
    if (bytes.size() < unit)
        return false;
    const char* last = bytes.constData() + bytes.size() - unit;
    uint32_t code = 0;
    // Puts the unit together from its lowest byte up. For the big-endian pair 00 0A, the first
    // round takes 0A from the end and the second adds 00 shifted by 8, which gives 10, a line
    // feed.
    for (int i = 0; i < unit; ++i)
        code |= static_cast<uint32_t>(static_cast<uchar>(last[encoding.bigEndian ? unit - 1 - i : i])) << (8 * i);
    return code == '\n' || code == '\r';
}

// The same three bytes open and close a run, so markers of a style have to come in pairs.
void appendMarker(QByteArray& out, char style)
{
    const char bytes[3] = {'\x1B', '\x08', style};
    out.append(bytes, 3);
}

} // namespace

void ResultLineBuilder::open(int64_t index, int64_t start, const QByteArray& bytes, bool cut)
{
    index_ = index;
    start_ = start;
    end_ = start + bytes.size();
    cut_ = cut;
    bytes_ = bytes;
    inserts_.clear();
}

void ResultLineBuilder::addMatch(int64_t matchStart, int64_t matchEnd, const QByteArray* replacement)
{
    // On a line [100, 120), a match [95, 105) is clipped to markers at 0 and 5. An empty match
    // gets no pair, but its replacement is still inserted below.
    if (matchEnd > matchStart && matchStart < end_ && matchEnd > start_) {
        const char style = replacement ? Removed : Found;
        inserts_.push_back({std::max(matchStart, start_) - start_, style, QByteArray()});
        inserts_.push_back({std::min(matchEnd, end_) - start_, style, QByteArray()});
    }
    // The end is exclusive so that two lines never both show the replacement: between [100, 120)
    // and [120, 140), a match ending at 120 puts it at offset 0 of the second.
    if (replacement && !replacement->isEmpty() && matchEnd >= start_ && matchEnd < end_)
        inserts_.push_back({matchEnd - start_, Inserted, *replacement});
}

QByteArray ResultLineBuilder::render(const ScanEncoding& encoding, const char* separator) const
{
    return renderWith(index_, bytes_, cut_, inserts_, encoding, separator);
}

QByteArray ResultLineBuilder::renderPlain(int64_t index, const QByteArray& bytes, bool cut,
                                          const ScanEncoding& encoding, const char* separator)
{
    return renderWith(index, bytes, cut, {}, encoding, separator);
}

QByteArray ResultLineBuilder::renderWith(int64_t index, const QByteArray& bytes, bool cut,
                                         const std::vector<Insert>& inserts, const ScanEncoding& encoding,
                                         const char* separator)
{
    QByteArray out;
    // Six bytes an insert cover two markers; replacement texts and escapes may still make the
    // buffer grow.
    out.reserve(bytes.size() + 32 + 6 * static_cast<int>(inserts.size()));
    out += kLinePrefix;
    char digits[24];
    const std::to_chars_result number = std::to_chars(digits, digits + sizeof digits, index + 1);
    // to_chars writes no terminating zero, so the length comes from the returned pointer.
    out.append(digits, static_cast<int>(number.ptr - digits));
    out += separator;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    int64_t at = 0;
    for (const Insert& insert : inserts) {
        const int64_t offset = std::min<int64_t>(insert.offset, bytes.size());
        if (offset > at) {
            appendPiece(out, bytes.constData() + at, static_cast<int>(offset - at), encoding, &state);
            at = offset;
        }
        appendMarker(out, insert.style);
        if (insert.style == Inserted) {
            // The replacement is decoded with a fresh state, so that it neither picks up nor
            // disturbs the state of the line around it.
            QTextCodec::ConverterState own(QTextCodec::IgnoreHeader);
            appendPiece(out, insert.replacement.constData(), insert.replacement.size(), encoding, &own);
            appendMarker(out, insert.style);
        }
    }
    if (at < bytes.size())
        appendPiece(out, bytes.constData() + at, static_cast<int>(bytes.size() - at), encoding, &state);
    if (cut)
        out += "...\n";
    // The last line of a file may have no line end of its own.
    else if (!endsWithLineEnd(bytes, encoding))
        out += '\n';
    return out;
}
