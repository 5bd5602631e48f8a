/*
 * Turns a replace text into literal bytes plus insertion offsets, then builds each match's
 * replacement from that template. parse gathers characters in a literal, encodes it whenever a
 * group reference or the end is reached, and notes the byte offset where the group's text goes.
 * expand copies the bytes and fills the offsets through two callbacks that know the match. A
 * malformed escape or reference is kept as typed, so it gives no error.
 */
#include "editor/grep/GrepReplacement.h"

#include "editor/grep/CodecText.h"
#include "text/regex/RegexFacade.h"

#include <cctype>

namespace {

// Reads exactly count hex digits or answers -1. toInt alone would also take a sign or a 0x prefix,
// so "+1" would count as 1; the loop admits hex digits only, and 'g' makes it fail for a non-ASCII
// character.
int hexValue(const QString& text, int from, int count)
{
    if (from + count > text.size())
        return -1;
    bool ok = false;
    const int value = text.mid(from, count).toInt(&ok, 16);
    for (int i = from; i < from + count; ++i) {
        if (!isxdigit(text[i].unicode() < 0x80 ? text[i].toLatin1() : 'g'))
            return -1;
    }
    return ok ? value : -1;
}

bool isNonCharacter(uint code)
{
    // Masking with 0xFFFE drops the lowest bit and the plane, so U+FFFF and U+1FFFE both give
    // 0xFFFE: the last two code points of each plane.
    return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

bool isIntroducer(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('$');
}

// The character of an escape at i (the introducer) and its length; 0 when
// none applies there.
int escapeAt(const QString& text, int i, uint* code)
{
    if (i + 1 >= text.size())
        return 0;
    // Pairs of escape letter and resulting character, walked two at a time. The literal is split
    // after \x1b because the f behind it would be read as another hex digit.
    static const char kSimple[] = "a\ab\be\x1b" "f\fn\nr\rt\tv\v\\\\";
    const QChar e = text[i + 1];
    for (const char* s = kSimple; *s; s += 2) {
        if (e == QLatin1Char(s[0])) {
            *code = static_cast<uchar>(s[1]);
            return 2;
        }
    }
    if (e == QLatin1Char('x')) {
        const int value = hexValue(text, i + 2, 2);
        if (value < 0)
            return 0;
        *code = static_cast<uint>(value);
        return 4;
    }
    if (e != QLatin1Char('u'))
        return 0;
    const int unit = hexValue(text, i + 2, 4);
    if (unit < 0)
        return 0;
    if (QChar::isHighSurrogate(static_cast<uint>(unit))) {
        if (i + 12 > text.size() || !isIntroducer(text[i + 6]) || text[i + 7] != QLatin1Char('u'))
            return 0;
        const int low = hexValue(text, i + 8, 4);
        if (low < 0 || !QChar::isLowSurrogate(static_cast<uint>(low)))
            return 0;
        *code = QChar::surrogateToUcs4(static_cast<ushort>(unit), static_cast<ushort>(low));
        return 12;
    }
    if (QChar::isSurrogate(static_cast<uint>(unit)) || isNonCharacter(static_cast<uint>(unit)))
        return 0;
    *code = static_cast<uint>(unit);
    return 6;
}

bool isGroupName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (!(u < 0x80 && (isalnum(u) || u == '_')))
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<GrepReplacement> GrepReplacement::parse(const QString& text, bool regexMode, QTextCodec* codec,
                                                        RegexEngine::re_pattern_buffer* regex)
{
    auto made = std::make_shared<GrepReplacement>();
    made->codec_ = codec;
    made->reencode_ = isWideUnicodeCodec(codec);
    QTextCodec* heldIn = made->reencode_ ? nullptr : codec;
    QString literal;
    const auto flushLiteral = [&] {
        QByteArray bytes;
        encodeText(heldIn, literal, &bytes);
        made->bytes_ += bytes;
        literal.clear();
    };
    if (!regexMode) {
        literal = text;
        flushLiteral();
        return made;
    }
    const int n = text.size();
    for (int i = 0; i < n;) {
        const QChar c = text[i];
        // Tested before escapes and references, so \$1 gives the text $1 and not group 1.
        if (c == QLatin1Char('\\') && i + 1 < n && isIntroducer(text[i + 1])) {
            literal += text[i + 1];
            i += 2;
            continue;
        }
        if (!isIntroducer(c)) {
            literal += c;
            ++i;
            continue;
        }
        uint code = 0;
        const int length = escapeAt(text, i, &code);
        QByteArray probe;
        // An escape the encoding cannot hold falls through to the end of the loop, and its
        // characters stay in the text as typed.
        if (length > 0 && encodeText(heldIn, QString::fromUcs4(&code, 1), &probe)) {
            literal += QString::fromUcs4(&code, 1);
            i += length;
            continue;
        }
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        // One digit only: $12 is group 1 followed by a 2, and ${12} is group 12. The literal is
        // flushed first because the offset is the length of the bytes so far.
        if (next.isDigit() && next.unicode() < 0x80) {
            flushLiteral();
            made->references_.push_back({made->bytes_.size(), {next.unicode() - '0'}});
            i += 2;
            continue;
        }
        const int close = next == QLatin1Char('{') ? text.indexOf(QLatin1Char('}'), i + 2) : -1;
        const QString inner = close > 0 ? text.mid(i + 2, close - i - 2).trimmed() : QString();
        if (isGroupName(inner)) {
            bool number = false;
            const int group = inner.toInt(&number);
            std::vector<int> groups;
            if (number) {
                groups.push_back(group);
            } else if (regex) {
                QByteArray name;
                encodeText(codec, inner, &name);
                const auto* begin = reinterpret_cast<const uint8_t*>(name.constData());
                const int* numbers = nullptr;
                const int count = regexGroupNumbersOfName(regex, begin, begin + name.size(), &numbers);
                for (int k = 0; k < count; ++k)
                    groups.push_back(numbers[k]);
            }
            // A name the pattern lacks leaves nothing behind.
            flushLiteral();
            if (!groups.empty())
                made->references_.push_back({made->bytes_.size(), groups});
            i = close + 1;
            continue;
        }
        literal += c;
        ++i;
    }
    flushLiteral();
    return made;
}

// With a$1b$2 the bytes are ab and the offsets 1 and 2; groups X and Y give abY, then aXbY.
// References at the same offset also come out in order, as the earlier one is inserted in front.
QByteArray GrepReplacement::expand(const std::function<bool(int, int64_t*, int64_t*)>& group,
                                   const std::function<QByteArray(int64_t, int64_t)>& text) const
{
    QByteArray out = bytes_;
    // Last to first, so that the offsets before stay valid.
    for (auto it = references_.rbegin(); it != references_.rend(); ++it) {
        // If none of the groups took part, the last number stays chosen and the test below inserts
        // nothing.
        int chosen = it->groups.back();
        if (it->groups.size() > 1) {
            for (auto g = it->groups.rbegin(); g != it->groups.rend(); ++g) {
                int64_t start = -1;
                int64_t end = -1;
                if (group(*g, &start, &end) && start >= 0) {
                    chosen = *g;
                    break;
                }
            }
        }
        int64_t start = -1;
        int64_t end = -1;
        if (group(chosen, &start, &end) && start >= 0 && end >= start)
            out.insert(it->offset, text(start, end));
    }
    // Converted only now, since offsets and group texts are in UTF-8 until here.
    if (reencode_) {
        QByteArray encoded;
        encodeText(codec_, QString::fromUtf8(out), &encoded);
        return encoded;
    }
    return out;
}
