/*
 * Scans the text from left to right and tries a token at each '<'. When the token does not close,
 * or does not read as exactly one known key, the '<' is kept as plain text and the scan goes on
 * with the next unit.
 */
#include "terminal/emulator/KeySequenceCode.h"

#include <QKeySequence>

namespace KeySequenceCode {

static bool encodeToken(const QString& token, bool keepKeypad, uint16_t& code)
{
    QKeySequence sequence = QKeySequence::fromString(token, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0] == 0 || sequence[0] == int(Qt::Key_unknown))
        return false;
    int combination = sequence[0];
    int key = combination & ~int(Qt::KeyboardModifierMask);
    uint16_t flags = 0;
    if (key > 0xFF)
        flags |= Special;
    if (combination & Qt::ShiftModifier)
        flags |= Shift;
    if (combination & Qt::ControlModifier)
        flags |= Ctrl;
    if (combination & Qt::AltModifier)
        flags |= Alt;
    if (combination & Qt::MetaModifier)
        flags |= Meta;
    if (keepKeypad && (combination & Qt::KeypadModifier))
        flags |= Keypad;
    // Ctrl+F1 has a key above 0xFF ending in 0x30, so it becomes Special | Ctrl | 0x30 = 0x0530.
    code = uint16_t(flags | (key & 0xFF));
    return true;
}

std::vector<uint16_t> encode(const QString& keys, bool keepKeypad)
{
    std::vector<uint16_t> codes;
    int i = 0;
    while (i < keys.size()) {
        if (keys[i] == QLatin1Char('<')) {
            // Starting at i + 2 keeps the name from being empty: "<>>" can name the key '>', while
            // "<>" stays text.
            int close = keys.indexOf(QLatin1Char('>'), i + 2);
            uint16_t code = 0;
            if (close > i && encodeToken(keys.mid(i + 1, close - i - 1), keepKeypad, code)) {
                codes.push_back(code);
                i = close + 1;
                continue;
            }
        }
        codes.push_back(keys[i].unicode());
        ++i;
    }
    return codes;
}

} // namespace KeySequenceCode
