#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The key notation of key maps and scripts ("ab<Ctrl+C><Escape>") turned into
// 16-bit units: a qualifying <Key> token becomes one unit whose low byte is the
// key code's low byte and whose high byte holds its flags (0x01 special key,
// 0x02 Shift, 0x04 Control, 0x08 Alt, 0x10 Meta, 0x20 Keypad, 0x40 group
// switch); every other character stays itself. "<less>", "<great>", "<enter>"
// and "<cancel>" name "<", ">", Return and Pause. A token right after "?" or
// "?P" is a named regex group, not a key.
class KeySequenceEncoder {
public:
    struct Unit {
        uint16_t code = 0;
        bool fromToken = false; // false: a character of the text as it stands
    };

    static std::vector<Unit> encodeUnits(const QString& text, bool stripKeypad);
    static QString encode(const QString& text, bool stripKeypad);
};
