#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// The xterm forms of modified keys (the modifyCursorKeys, modifyFunctionKeys
// and modifyOtherKeys resources that the host sets, and the session's form of
// other keys). Owned by Term; the host's settings are written in the session
// thread and read in the view's thread while it encodes keys.
class TerminalKeyboard {
public:
    // The value the command set passes for an omitted resource value.
    static constexpr int omitted = 2147483647;

    // Bytes for the key, or empty when it has no modified form here.
    QByteArray encode(int key, int modifiers, const QString& text) const;
    void setKeyModifier(int type, int value);
    void resetKeyModifier(int type);

    // The character a one-character key press stands for, -1 when none.
    static int otherKeyCode(int key, int modifiers, const QString& text);
    // The key whose control form the press has, 0 when it has none.
    static int controlKeyFor(int key, int modifiers);
    // 1 + Shift 1, Alt 2, Control 4, Meta 8; 0 without any of them.
    static int modifierParameter(int modifiers);

    void setFormatOtherKeys(int format) { formatOtherKeys_.store(format); }
    int modifyKeyboard() const { return modifyKeyboard_.load(); }
    int modifyCursorKeys() const { return modifyCursorKeys_.load(); }
    int modifyFunctionKeys() const { return modifyFunctionKeys_.load(); }
    int modifyOtherKeys() const { return modifyOtherKeys_.load(); }

private:
    std::atomic<int> formatOtherKeys_{0};
    std::atomic<int> modifyKeyboard_{0};
    std::atomic<int> modifyCursorKeys_{2};
    std::atomic<int> modifyFunctionKeys_{2};
    std::atomic<int> modifyOtherKeys_{0};
};
