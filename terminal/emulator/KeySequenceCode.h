#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The key notation of the key maps turned into 16-bit key codes: every <Name>
// token (QKeySequence notation with modifiers, "Num" for the keypad) becomes one
// code whose low byte is the key and whose high byte holds the flags below;
// other text stays as it is, one code per UTF-16 unit.
namespace KeySequenceCode {

enum Flag : uint16_t {
    Special = 0x0100,
    Shift = 0x0200,
    Ctrl = 0x0400,
    Alt = 0x0800,
    Meta = 0x1000,
    Keypad = 0x2000,
};

std::vector<uint16_t> encode(const QString& keys, bool keepKeypad = true);

} // namespace KeySequenceCode
