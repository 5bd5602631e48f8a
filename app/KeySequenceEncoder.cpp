/*
 * Walks the text once from left to right and emits one unit per key token or plain character.
 * Anything in angle brackets that doesn't read as a key falls back to plain characters. The flags
 * in a unit are the top byte of Qt's key combination.
 */
#include "app/KeySequenceEncoder.h"

#include <QKeySequence>

namespace {

constexpr uint16_t keypadFlag = 0x20;
constexpr uint16_t groupSwitchFlag = 0x40;

QString tokenKeyName(const QString& token)
{
    // Only a whole token is renamed, in any letter case: "ENTER" becomes Return, while
    // "Ctrl+Enter" goes to Qt unchanged.
    const QString lower = token.toLower();
    if (lower == QLatin1String("less"))
        return QStringLiteral("<");
    if (lower == QLatin1String("great"))
        return QStringLiteral(">");
    if (lower == QLatin1String("enter"))
        return QStringLiteral("Return");
    if (lower == QLatin1String("cancel"))
        return QStringLiteral("Pause");
    return token;
}

// Moves the combination's top byte next to its lowest: Ctrl+C is 0x04000043 and gives 0x0443. On
// false, the unit isn't written.
bool encodeToken(const QString& token, bool stripKeypad, uint16_t* unit)
{
    const QKeySequence sequence = QKeySequence::fromString(tokenKeyName(token), QKeySequence::PortableText);
    if (sequence.isEmpty())
        return false;
    const uint32_t combination = uint32_t(sequence[0]);
    // Keys outside the one-byte and special ranges cannot be carried in a unit.
    if (combination == 0 || combination == uint32_t(Qt::Key_unknown) || (combination & 0x00FFFF00u) != 0)
        return false;
    uint16_t flags = uint16_t(combination >> 24);
    // A keypad 5, 0x2035, becomes 0x0035, the same unit as the main key.
    if (stripKeypad)
        flags &= uint16_t(~(keypadFlag | groupSwitchFlag));
    *unit = uint16_t((flags << 8) | (combination & 0xFF));
    return true;
}

bool isGroupName(const QString& text, int open)
{
    if (open >= 1 && text[open - 1] == QLatin1Char('?'))
        return true;
    return open >= 2 && text[open - 1] == QLatin1Char('P') && text[open - 2] == QLatin1Char('?');
}

} // namespace

std::vector<KeySequenceEncoder::Unit> KeySequenceEncoder::encodeUnits(const QString& input, bool stripKeypad)
{
    const QString text = input.trimmed();
    std::vector<Unit> units;
    units.reserve(size_t(text.size()));
    int i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('<') && !isGroupName(text, i)) {
            const int close = text.indexOf(QLatin1Char('>'), i + 1);
            uint16_t unit = 0;
            // Rejects a missing ">" (close is -1) and an empty "<>". On any failure only the "<"
            // is emitted and the scan goes on right behind it, so a later token can still be
            // found.
            if (close > i + 1 && encodeToken(text.mid(i + 1, close - i - 1), stripKeypad, &unit)) {
                units.push_back({unit, true});
                i = close + 1;
                continue;
            }
        }
        units.push_back({text[i].unicode(), false});
        ++i;
    }
    return units;
}

// Drops fromToken: "<less>" and a plain "<" both give 0x003C here, and only encodeUnits tells them
// apart.
QString KeySequenceEncoder::encode(const QString& text, bool stripKeypad)
{
    QString result;
    for (const Unit& unit : encodeUnits(text, stripKeypad))
        result.append(QChar(unit.code));
    return result;
}
