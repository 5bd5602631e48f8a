// Keys typed in the view, encoded for the terminal type and its key modes.
// Runs in the view's thread: it reads only atomic state and the definition.
#include "terminal/emulator/Term.h"

#include "terminal/emulator/TermDefinition.h"
#include "terminal/emulator/TerminalKeyboard.h"

#include <Qt>

namespace {

constexpr int keypadKeyBit = Qt::KeypadModifier;

// Home, End and Clear count as cursor keys for the Xterm family alone; elsewhere cursor key mode
// leaves them in the normal table.
bool isCursorKey(int key, bool xterm)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Clear:
        return xterm;
    default:
        return false;
    }
}

// The digit a numeric keypad key shows when Num Lock is on.
const char* keypadDigit(int key)
{
    switch (key) {
    case Qt::Key_Insert: return "0";
    case Qt::Key_Delete: return ".";
    case Qt::Key_Clear: return "5";
    case Qt::Key_Home: return "7";
    case Qt::Key_End: return "1";
    case Qt::Key_Left: return "4";
    case Qt::Key_Up: return "8";
    case Qt::Key_Right: return "6";
    case Qt::Key_Down: return "2";
    case Qt::Key_PageUp: return "9";
    case Qt::Key_PageDown: return "3";
    default: return nullptr;
    }
}

// The code of the key tables: the key's low byte, the special-key and
// modifier flags above it.
uint16_t tableKey(int key, int modifiers)
{
    // Key_Up (0x01000013) with Control (0x04000000) gives 0x0513; from the keypad (0x20000000) it
    // gives 0x2513, so the same key can have separate entries. Bits 8 to 23 of the key are
    // dropped.
    return uint16_t((key & 0xFF) | ((uint32_t(key | modifiers) >> 24) & 0xFF) << 8);
}

QByteArray lookup(const std::map<uint16_t, QByteArray>& table, uint16_t code)
{
    // An absent entry and an empty one look alike to keySequence: both mean no sequence.
    auto it = table.find(code);
    return it == table.end() ? QByteArray() : it->second;
}

} // namespace

// keySequence repeats this test when it picks its table, so a change here belongs there too.
bool Term::isApplicationKey(int key, int modifiers) const
{
    const bool xterm = definition()->family == TermDefinition::Xterm;
    if (applicationKeypad() && (modifiers & keypadKeyBit))
        return true;
    return applicationCursorKeys() && (modifiers & ~keypadKeyBit) == 0 && isCursorKey(key, xterm);
}

QByteArray Term::keySequence(int key, int modifiers, const QString& text) const
{
    // One load for the whole call keeps the family and both tables from the same definition, even
    // if another is stored meanwhile.
    const TermDefinition& definition = *definition_.load();
    const bool xterm = definition.family == TermDefinition::Xterm;
    QByteArray result;
    if (xterm)
        result = keyboard_->encode(key, modifiers, text);
    // Reached when the xterm encoder gave nothing or was not asked. Shift with keypad Home and no
    // text sends "7" at once.
    if (result.isEmpty() && (modifiers & keypadKeyBit) && !applicationKeypad()) {
        if (text.isEmpty()) {
            if (modifiers & Qt::ShiftModifier) {
                if (const char* digit = keypadDigit(key))
                    return digit;
            } else if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
                // Without the keypad bit the key is looked up like its twin on the main block:
                // Control with keypad Up turns from 0x2513 into 0x0513.
                modifiers &= ~keypadKeyBit;
            }
        } else if (key != Qt::Key_Delete) {
            const int code = TerminalKeyboard::otherKeyCode(key, modifiers, text);
            // A code has to fit one byte and be non-zero; otherwise the tables below decide.
            if (code > 0 && code < 0x100)
                result = QByteArray(1, char(code));
        }
    }
    if (!result.isEmpty())
        return result;
    const bool application = (applicationKeypad() && (modifiers & keypadKeyBit))
        || (applicationCursorKeys() && (modifiers & ~keypadKeyBit) == 0 && isCursorKey(key, xterm));
    const std::map<uint16_t, QByteArray>& table = application ? definition.applicationKeys : definition.normalKeys;
    result = lookup(table, tableKey(key, modifiers));
    // A Control combination without an entry of its own gets a second try under the key it maps
    // to, with Control as its sole modifier.
    if (result.isEmpty() && !application && (modifiers & Qt::ControlModifier)) {
        const int mapped = TerminalKeyboard::controlKeyFor(key, modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
        if (mapped)
            result = lookup(definition.normalKeys, tableKey(mapped, Qt::ControlModifier));
    }
    return result;
}
