/*
 * Turns a key pressed with modifiers into an escape sequence, as directed by settings the host can
 * change per group of keys. encode tries the cursor keys, then the function keys, then the rest,
 * each under its own setting. An empty result means that this code has no sequence for the key and
 * the caller has to deal with it. With the default settings the result is empty for every key.
 */
#include "terminal/emulator/TerminalKeyboard.h"

#include <Qt>

namespace {

constexpr int shiftBit = Qt::ShiftModifier;
constexpr int controlBit = Qt::ControlModifier;
constexpr int altBit = Qt::AltModifier;
constexpr int metaBit = Qt::MetaModifier;
constexpr int keypadBit = Qt::KeypadModifier;
constexpr int fourModifiers = shiftBit | controlBit | altBit | metaBit;

// These defaults are the very values that encode's first test looks for.
int defaultOf(int type)
{
    return type == 1 || type == 2 ? 2 : 0;
}

} // namespace

// Adds up the held modifiers and then one: Ctrl+Shift is 4 + 1 + 1 = 6. It gives 0 when none of
// the four is held, and the keypad flag does not count.
int TerminalKeyboard::modifierParameter(int modifiers)
{
    int m = (modifiers & shiftBit ? 1 : 0) + (modifiers & altBit ? 2 : 0) + (modifiers & controlBit ? 4 : 0)
        + (modifiers & metaBit ? 8 : 0);
    return m ? m + 1 : 0;
}

// An omitted value means the group's default. Types without a setting are ignored.
void TerminalKeyboard::setKeyModifier(int type, int value)
{
    if (value == omitted)
        value = defaultOf(type);
    switch (type) {
    case 0:
        modifyKeyboard_.store(value);
        break;
    case 1:
        modifyCursorKeys_.store(value);
        break;
    case 2:
        modifyFunctionKeys_.store(value);
        break;
    case 4:
        modifyOtherKeys_.store(value);
        break;
    default:
        break;
    }
}

void TerminalKeyboard::resetKeyModifier(int type)
{
    if (type == -1) {
        for (int t : {0, 1, 2, 4})
            setKeyModifier(t, omitted);
    } else if (type == 0 || type == 1 || type == 2 || type == 4) {
        setKeyModifier(type, omitted);
    }
}

int TerminalKeyboard::otherKeyCode(int key, int modifiers, const QString& text)
{
    if (text.size() != 1)
        return -1;
    // Qt's special keys start at 0x01000000, so below that a printable key number is the character
    // itself. Ctrl+A has control code 1 as its text but yields 'A' here, which becomes 'a' (97)
    // further down because Shift is not held.
    int code = key >= 0x20 && key < 0x01000000 && QChar::isPrint(uint(key)) ? key : text[0].unicode();
    // Ctrl+Return may bring a line feed as its text; it is coded as 13 like the plain key.
    if ((modifiers & ~keypadBit) == controlBit && text[0] == QLatin1Char('\n') && key == Qt::Key_Return)
        code = 13;
    if (code >= 'A' && code <= 'Z' && !(modifiers & shiftBit))
        code += 'a' - 'A';
    else if (code >= 'a' && code <= 'z' && (modifiers & shiftBit))
        code -= 'a' - 'A';
    return code;
}

// Nonzero tells encode that the key keeps its ordinary coding under form 1 of the other keys.
int TerminalKeyboard::controlKeyFor(int key, int modifiers)
{
    if (key == Qt::Key_Delete)
        return key;
    const int held = modifiers & fourModifiers;
    // With Ctrl+Shift a symbol is traced back to the key it shares: '@' becomes '2', which passes
    // the test below. A symbol not in the list gives 0.
    if (held == (controlBit | shiftBit) && !(key >= 'A' && key <= 'Z')) {
        switch (key) {
        case '@': key = '2'; break;
        case '^': key = '6'; break;
        case '?': key = '/'; break;
        case '{': key = '['; break;
        case '}': key = ']'; break;
        case '|': key = '\\'; break;
        case '~': key = '`'; break;
        default: return 0;
        }
    }
    if (held == controlBit || held == (controlBit | shiftBit)) {
        const bool passes = key == ' ' || key == '/' || (key >= '2' && key <= '8') || (key >= 'A' && key <= ']')
            || key == '`';
        return passes ? key : 0;
    }
    if (held == shiftBit)
        return key == Qt::Key_Return || key == Qt::Key_Enter ? 0 : key;
    return 0;
}

QByteArray TerminalKeyboard::encode(int key, int modifiers, const QString& text) const
{
    const int cursorForm = modifyCursorKeys_.load();
    const int functionForm = modifyFunctionKeys_.load();
    const int otherForm = modifyOtherKeys_.load();
    // A shortcut for the defaults, and the one place where modifyKeyboard_ is looked at.
    if (modifyKeyboard_.load() == 0 && cursorForm == 2 && functionForm == 2 && otherForm == 0)
        return {};
    if (!(modifiers & fourModifiers))
        return {};
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt)
        return {};
    const QByteArray m = QByteArray::number(modifierParameter(modifiers));

    char cursorLetter = 0;
    switch (key) {
    case Qt::Key_Up: cursorLetter = 'A'; break;
    case Qt::Key_Down: cursorLetter = 'B'; break;
    case Qt::Key_Right: cursorLetter = 'C'; break;
    case Qt::Key_Left: cursorLetter = 'D'; break;
    case Qt::Key_End: cursorLetter = 'F'; break;
    case Qt::Key_Home: cursorLetter = 'H'; break;
    case Qt::Key_Clear: return {};
    default: break;
    }
    // Form 3 sends Ctrl+Up as ESC [ > 1 ; 5 A and form -1 leaves out the '>'. Form 2 returns
    // empty.
    if (cursorLetter) {
        switch (cursorForm) {
        case -1: return "\x1b[1;" + m + cursorLetter;
        case 0:
        case 1: return "\x1b[" + m + cursorLetter;
        case 3: return "\x1b[>1;" + m + cursorLetter;
        default: return {};
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F4) {
        const char letter = char('P' + (key - Qt::Key_F1));
        switch (functionForm) {
        case -1:
        case 0: return "\x1bO" + m + letter;
        case 1: return "\x1b[" + m + letter;
        case 3: return "\x1b[>1;" + m + letter;
        default: return {};
        }
    }
    if (key >= Qt::Key_F5 && key <= Qt::Key_F35) {
        static const int codes[] = {15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
        const int i = key - Qt::Key_F5;
        // The table has 16 entries, F5 to F20; higher keys have no code.
        if (i >= int(sizeof codes / sizeof codes[0]))
            return {};
        const QByteArray code = QByteArray::number(codes[i]);
        switch (functionForm) {
        case -1:
        case 0:
        case 1: return "\x1b[" + code + ";" + m + "~";
        case 3: return "\x1b[>" + code + ";" + m + "~";
        default: return {};
        }
    }
    if (otherForm == 0)
        return {};
    const int c = otherKeyCode(key, modifiers, text);
    if (c < 0)
        return {};
    if (otherForm == 1 && controlKeyFor(key, modifiers))
        return {};
    if (otherForm == 2) {
        if (key == Qt::Key_Delete)
            return {};
        const bool shiftAlone = (modifiers & fourModifiers) == shiftBit;
        // Under form 2, characters such as '!' typed with Shift alone go as plain text, while
        // Shift+A is still encoded, as ESC [ 27 ; 2 ; 65 ~.
        const bool keepsItsShape = (c >= 33 && c <= 38) || (c >= 40 && c <= 43) || c == 58 || c == 60 || c == 62
            || c == 63;
        if (shiftAlone && keepsItsShape)
            return {};
    }
    // The two formats carry the same numbers in opposite order: Ctrl+1 is ESC [ 49 ; 5 u here and
    // ESC [ 27 ; 5 ; 49 ~ below.
    if (formatOtherKeys_.load() == 1)
        return "\x1b[" + QByteArray::number(c) + ";" + m + "u";
    return "\x1b[27;" + m + ";" + QByteArray::number(c) + "~";
}
