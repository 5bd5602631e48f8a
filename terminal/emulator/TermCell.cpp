#include "terminal/emulator/TermCell.h"

void TermCell::appendCombining(uint32_t codePoint)
{
    if (!extension) {
        extension = std::make_unique<std::vector<uint16_t>>();
        extension->reserve(1);
    }
    // A mark piling up without end under one base is hostile input: past this
    // many units further marks are dropped so one cell cannot grow without bound.
    constexpr size_t maxUnits = 32;
    if (extension->size() >= maxUnits)
        return;
    if (codePoint > 0xFFFF) {
        codePoint -= 0x10000;
        extension->push_back(uint16_t(0xD800 + (codePoint >> 10)));
        extension->push_back(uint16_t(0xDC00 + (codePoint & 0x3FF)));
    } else {
        extension->push_back(uint16_t(codePoint));
    }
}
