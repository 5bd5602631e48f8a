/*
 * Turns the typed backslash escapes of a line into the characters they name, in one pass from left
 * to right. unescapeSenderLine copies plain characters and leaves hex digits and control or meta
 * keys to two helpers, which report failure instead of a value. A consumed length of zero marks an
 * escape that cannot be completed.
 */
#include "panes/SenderEscapes.h"

namespace {

bool parseSenderHex(const QString& line, int at, int digits, uint* value)
{
    // Too few characters is a failure, so \x4 at the end of a line stays as written.
    if (at + digits > line.size())
        return false;
    bool ok = false;
    const QStringRef text = line.midRef(at, digits);
    // toUInt alone would also accept a plus sign or leading blank, so \x+5 would turn into
    // character 5.
    for (const QChar c : text) {
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return false;
    }
    *value = text.toUInt(&ok, 16);
    return ok;
}

// \cK, \c-K, \mK, \m-K: the key after the letter and its optional hyphen;
// -1 when there is none or it is not ASCII.
int senderKeyAfter(const QString& line, int at, int* consumed)
{
    int key = at;
    if (key < line.size() && line.at(key) == QLatin1Char('-'))
        ++key;
    // A lone hyphen has no key after it, while in \m-- the second hyphen is the key.
    if (key >= line.size() || line.at(key).unicode() > 0x7F)
        return -1;
    *consumed = key - at + 1;
    return line.at(key).unicode();
}

} // namespace

QString unescapeSenderLine(const QString& line)
{
    QString out;
    out.reserve(line.size());
    int i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= line.size()) {
            out.append(c);
            ++i;
            continue;
        }
        const ushort next = line.at(i + 1).unicode();
        QChar produced;
        int consumed = 0;
        switch (next) {
        case '0': produced = QChar(0); consumed = 2; break;
        case '\\': produced = QLatin1Char('\\'); consumed = 2; break;
        case 'a': produced = QChar(7); consumed = 2; break;
        case 'b': produced = QChar(8); consumed = 2; break;
        case 'f': produced = QChar(12); consumed = 2; break;
        case 'n': produced = QChar(10); consumed = 2; break;
        case 'r': produced = QChar(13); consumed = 2; break;
        case 't': produced = QChar(9); consumed = 2; break;
        case 'v': produced = QChar(11); consumed = 2; break;
        case 'x':
        case 'u': {
            const int digits = next == 'x' ? 2 : 4;
            uint value = 0;
            if (parseSenderHex(line, i + 2, digits, &value) && !(next == 'u' && value == 0xFFFD)) {
                produced = QChar(ushort(value));
                consumed = 2 + digits;
            }
            break;
        }
        case 'c':
        case 'm': {
            int keyLength = 0;
            const int key = senderKeyAfter(line, i + 2, &keyLength);
            if (key < 0)
                break;
            if (next == 'c') {
                const int upper = QChar(key).toUpper().unicode();
                // \c[ gives 0x5B - 64 = 27 and \ca is raised to A, giving 1; \c? lies below the
                // range and stays.
                if (upper >= 0x40 && upper <= 0x5F) {
                    produced = QChar(ushort(upper - 64));
                    consumed = 2 + keyLength;
                }
            } else {
                produced = QChar(ushort(key | 0x80));
                consumed = 2 + keyLength;
            }
            break;
        }
        default:
            break;
        }
        if (consumed == 0) {
            // Not an escape: the backslash and the character after it stay.
            out.append(c);
            out.append(line.at(i + 1));
            i += 2;
            continue;
        }
        out.append(produced);
        i += consumed;
    }
    return out;
}
