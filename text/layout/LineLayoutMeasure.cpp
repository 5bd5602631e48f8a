// The measuring half of LineLayout: widths of characters, clusters, control
// characters, fold text and runs, all by one table of rules.
#include "text/layout/LineLayout.h"

#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"
#include "text/layout/ControlCharName.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/PrintableScan.h"
#include "text/layout/TextStyle.h"

#include <QChar>
#include <QTextCodec>

#include <algorithm>
#include <cmath>

namespace {

// How far short of a tab stop, in stops, x may lie and still count as on it.
constexpr double kStopSlack = 1e-9;
// Region kind bits that draw a hidden region as one block of fold text.
constexpr uint32_t FoldTextBits = 0x1C000;
// No character with its combining marks is longer; the cap keeps a run of
// stray marks from being measured as one giant cluster.
constexpr int64_t MaxClusterBytes = 256;

bool joinsCluster(uint32_t codePoint)
{
    return QChar::isMark(codePoint) || (codePoint >= 0x1F3FB && codePoint <= 0x1F3FF);
}

// The code point at units[i] with surrogates joined; *length 1 or 2.
uint32_t codePointAt(const QChar* units, int64_t count, int64_t i, int* length)
{
    const ushort u = units[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < count && units[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(u, units[i + 1].unicode());
    }
    *length = 1;
    return u;
}

} // namespace

double LineLayout::spaceAt() const
{
    if (gridColumns_)
        return spaceWidth_;
    if (runKind_ == KindAttributed && style_)
        return style_->charWidth(' ');
    return spaceWidth_;
}

double LineLayout::tabAt(double x) const
{
    double t = tabWidth_;
    if (!gridColumns_ && runKind_ == KindAttributed && style_ && style_->charWidth(' ') > 0.0)
        t = style_->charWidth(' ') * tabSize_;
    // The next stop strictly right of x. x is a sum of character widths, so a
    // hair short of a stop counts as on it: a tab there moves a whole stop on
    // rather than a sliver.
    const double stop = (std::floor(x / t + kStopSlack) + 1.0) * t;
    return stop - x;
}

double LineLayout::charWidth(uint32_t codePoint, double x)
{
    if (!style_)
        selectRun(0, 0, KindText, 0);
    if (codePoint == '\t') {
        ++tabsMeasured_;
        return tabAt(x);
    }
    if (codePoint == ' ')
        return spaceAt();
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F))
        return controlCharWidth(codePoint);
    if (gridColumns_)
        return gridColumns_(codePoint) * spaceWidth_;
    if (codePoint < 0x7F)
        return fixedWidth_ != -1.0 ? fixedWidth_ : style_->charWidth(static_cast<uint16_t>(codePoint));
    if (codePoint <= 0xFFFF)
        return style_->charWidth(static_cast<uint16_t>(codePoint));
    return style_->codePointWidth(codePoint);
}

double LineLayout::controlCharWidth(uint32_t code)
{
    kind_ = KindControl;
    if (fillNames_) {
        code_ = -1;
        text_ = controlCharName(code);
    }
    return styleForKind(KindControl)->charWidth(static_cast<uint16_t>(code));
}

double LineLayout::undecodableByteWidth(uint8_t byte)
{
    kind_ = KindControl;
    code_ = -1;
    text_ = undecodableByteName(byte);
    TextStyle* control = styleForKind(KindControl);
    double width = 3.0;
    for (QChar c : text_)
        width += control->charWidth(c.unicode());
    return width;
}

double LineLayout::foldTextWidth(int32_t languageSlot, int32_t ruleIndex)
{
    kind_ = KindFoldText;
    code_ = -1;
    text_ = host_.foldRuleText(languageSlot, ruleIndex);
    if (text_.isEmpty())
        text_ = QStringLiteral(" ... ");
    TextStyle* folded = styleForKind(KindFoldText);
    double width = 0.0;
    for (int64_t i = 0; i < text_.size();) {
        int length = 1;
        const uint32_t cp = codePointAt(text_.constData(), text_.size(), i, &length);
        width += cp > 0xFFFF ? folded->codePointWidth(cp) : folded->charWidth(static_cast<uint16_t>(cp));
        i += length;
    }
    return width + 3.0;
}

double LineLayout::printableRunWidth(const char* bytes, int64_t count) const
{
    if (gridColumns_)
        return static_cast<double>(count) * spaceWidth_;
    if (fixedWidth_ > 0.0)
        return static_cast<double>(count) * fixedWidth_;
    double width = 0.0;
    for (int64_t i = 0; i < count; ++i)
        width += style_->charWidth(static_cast<uint8_t>(bytes[i]));
    return width;
}

double LineLayout::bytesWidth(const char* bytes, int64_t count, double x)
{
    if (!style_)
        selectRun(0, 0, KindText, 0);
    int64_t i = 0;
    while (i < count) {
        const int64_t m = scanPrintableBytes(bytes + i, count - i);
        int64_t ascii = 0;
        while (ascii < m && static_cast<uint8_t>(bytes[i + ascii]) < 0x80)
            ++ascii;
        if (ascii > 0) {
            x += printableRunWidth(bytes + i, ascii);
            i += ascii;
            continue;
        }
        x += charWidth(static_cast<uint8_t>(bytes[i]), x);
        ++i;
    }
    return x;
}

double LineLayout::utf16Width(const QChar* units, int64_t count, double x)
{
    if (!style_)
        selectRun(0, 0, KindText, 0);
    int64_t i = 0;
    // Where the run of ASCII units that holds i ends: counted once per run, not
    // again after every blank or tab in it.
    int64_t asciiEnd = 0;
    while (i < count) {
        // Printable ASCII a run at a time; the run's last unit stays behind when
        // a mark follows it, as the base of that cluster.
        if (asciiEnd <= i) {
            asciiEnd = i;
            while (asciiEnd < count && units[asciiEnd].unicode() < 0x80)
                ++asciiEnd;
        }
        const int64_t ascii = asciiEnd - i;
        int64_t m = scanPrintableUnits(reinterpret_cast<const uint16_t*>(units + i), ascii);
        if (m > 0 && i + m < count) {
            int length = 1;
            if (joinsCluster(codePointAt(units, count, i + m, &length)))
                --m;
        }
        if (m > 0) {
            if (gridColumns_) {
                x += static_cast<double>(m) * spaceWidth_;
            } else if (fixedWidth_ > 0.0) {
                x += static_cast<double>(m) * fixedWidth_;
            } else {
                for (int64_t k = 0; k < m; ++k)
                    x += style_->charWidth(units[i + k].unicode());
            }
            i += m;
            continue;
        }
        int length = 1;
        const uint32_t cp = codePointAt(units, count, i, &length);
        int64_t j = i + length;
        while (j < count) {
            int markLength = 1;
            if (!joinsCluster(codePointAt(units, count, j, &markLength)))
                break;
            j += markLength;
        }
        if (j > i + length)
            x += gridColumns_ ? gridWidth(units + i, static_cast<int>(j - i))
                              : style_->clusterWidth(units + i, static_cast<int>(j - i));
        else
            x += charWidth(cp, x);
        i = j;
    }
    return x;
}

double LineLayout::measureString(const QString& text, double x)
{
    return utf16Width(text.constData(), text.size(), x);
}

double LineLayout::hiddenStep(uint32_t kind, double x, bool* hidden)
{
    *hidden = (kind & FoldTextBits) != 0;
    if (!*hidden)
        return x;
    const double width = foldTextWidth(static_cast<int32_t>(kind & 0x1F), static_cast<int32_t>((kind >> 5) & 0x1FF));
    next_ = hiddenTo_;
    return x + width;
}

double LineLayout::advance(int64_t position, int64_t end, double x)
{
    bool hidden = false;
    x = hiddenStep(hiddenKindAt(position), x, &hidden);
    if (hidden)
        return x;

    const int64_t limit = stepLimit(position, end);
    // A step looks at most one cluster ahead: the current window serves while
    // it holds that much, so stepping along a row prepares once per window.
    const int64_t needed = std::min(limit, position + MaxClusterBytes);
    if (!textPointer_ || position < windowStart_ || needed > windowEnd_ || position < segmentsFrom_
        || position >= segmentsTo_)
        prepare(position, limit);
    ensureRunAt(position);
    kind_ = runKind_;
    const int64_t stepEnd = std::min({end, windowEnd_, hiddenTo_});
    const uint8_t byte = static_cast<uint8_t>(byteAt(position));
    code_ = byte;

    if (byte < 0x80 && (position + 1 >= stepEnd || static_cast<uint8_t>(byteAt(position + 1)) < 0x80)) {
        next_ = position + 1;
        return x + charWidth(byte, x);
    }

    const char* bytes = windowBytes(position);
    const int64_t available = std::min(stepEnd - position, MaxClusterBytes);
    int64_t n = document_->codecAdapter()->clusterLength(bytes, static_cast<int>(available));
    // No encoding continues a character with a byte below 0x30, so an invalid
    // sequence never swallows a tab, CR or LF after it.
    for (int64_t i = 1; i < n; ++i) {
        if (static_cast<uint8_t>(bytes[i]) < 0x30) {
            n = i;
            break;
        }
    }
    n = std::max<int64_t>(1, n);
    code_ = -1;
    text_ = document_->decodeBytes(bytes, n);
    next_ = position + n;
    // A byte that begins no character would decode to nothing or to a
    // replacement character; it is shown as its value instead.
    if (n == 1 && byte >= 0x80 && (text_.isEmpty() || (text_.size() == 1 && text_.at(0).unicode() == 0xFFFD)))
        return x + undecodableByteWidth(byte);
    if (text_.size() == 1)
        return x + charWidth(text_.at(0).unicode(), x);
    if (text_.isEmpty())
        return x;
    if (gridColumns_)
        return x + gridWidth(text_.constData(), text_.size());
    return x + style_->clusterWidth(text_.constData(), text_.size());
}

// A cluster on the grid takes the cells the terminal gave each of its code
// points (an emoji with a skin tone, a flag, a joined sequence): drawn in the
// cells of its first alone, it pulled every later cell of the row left.
double LineLayout::gridWidth(const QChar* units, int count) const
{
    int cells = 0;
    for (int i = 0; i < count;) {
        int length = 1;
        cells += gridColumns_(codePointAt(units, count, i, &length));
        i += length;
    }
    return cells * spaceWidth_;
}

double LineLayout::measureEncoded(int64_t from, int64_t to, double x)
{
    const char* bytes = windowBytes(from);
    const int64_t length = to - from;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QTextCodec* codec = document_->codecAdapter()->textCodec();
    const QString text = codec && length <= INT32_MAX
                             ? codec->toUnicode(bytes, static_cast<int>(length), &state)
                             : document_->decodeBytes(bytes, length);
    if (codec && state.invalidChars == 0 && state.remainingChars == 0)
        return measureString(text, x);
    // Bytes that begin no character measure as the boxes they are shown in:
    // a step at a time, as painting walks them.
    for (int64_t p = from; p < to; p = std::max(next_, p + 1))
        x = advance(p, to, x);
    return x;
}

double LineLayout::measureRun(int64_t from, int64_t to, double x)
{
    // Spaces join the printable runs wherever they are as wide as the rest.
    const bool spaceStops = !gridColumns_ && !(fixedWidth_ > 0.0 && spaceAt() == fixedWidth_);
    const bool asciiAlone = document_->codecAdapter()->asciiStandsAlone();
    int64_t p = from;
    while (p < to) {
        const char* bytes = windowBytes(p);
        int64_t m = scanPrintableAscii(bytes, to - p, spaceStops);
        // The last ASCII character before a non-ASCII byte stays behind as the
        // base of the cluster that byte may join.
        if (m > 0 && p + m < to && static_cast<uint8_t>(bytes[m]) >= 0x80)
            --m;
        if (m > 0) {
            x += printableRunWidth(bytes, m);
            p += m;
            continue;
        }
        if (static_cast<uint8_t>(bytes[0]) < 0x80 && (p + 1 == to || static_cast<uint8_t>(bytes[1]) < 0x80)) {
            x += charWidth(static_cast<uint8_t>(bytes[0]), x);
            ++p;
            continue;
        }
        // Non-ASCII text is decoded a stretch at a time: up to the next ASCII
        // byte where such a byte always stands for itself, else to the run's end.
        int64_t end = to;
        if (asciiAlone) {
            end = p + 1;
            while (end < to && static_cast<uint8_t>(bytes[end - p]) >= 0x80)
                ++end;
        }
        x = measureEncoded(p, end, x);
        p = end;
    }
    return x;
}

double LineLayout::measureRange(int64_t from, int64_t to, double x)
{
    to = std::min(to, document_->length());
    if (to <= from)
        return x;
    next_ = from;
    while (next_ < to) {
        bool hidden = false;
        x = hiddenStep(hiddenKindAt(next_), x, &hidden);
        if (hidden)
            continue;
        const int64_t limit = stepLimit(next_, to);
        if (!textPointer_ || next_ < windowStart_ || limit > windowEnd_ || next_ < segmentsFrom_
            || limit > segmentsTo_)
            prepare(next_, limit);
        while (next_ < limit) {
            ensureRunAt(next_);
            const int64_t partEnd = std::min(runEnd_, limit);
            x = measureRun(next_, partEnd, x);
            next_ = partEnd;
        }
    }
    return x;
}
