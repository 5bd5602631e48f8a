#pragma once

#include "terminal/emulator/TermAttributes.h"

#include <cstdint>
#include <memory>
#include <vector>

// One cell of the grid. The cell's character lives in the line's parallel
// code-unit array; the cell keeps what does not fit there: the low surrogate
// of a character outside the BMP and the combining marks that follow it.
// Owned by its TermLine (or by a screen as a template); copies are deep.
class TermCell {
public:
    enum Flag : uint8_t {
        Erasable = 0x01, // a selective erase may clear the cell
        Guarded = 0x02,  // written inside a guarded area
    };

    TermCell() = default;
    TermCell(const TermCell& other)
        : flags(other.flags)
        , second(other.second)
        , underline(other.underline)
        , attributes(other.attributes)
        , extension(other.extension ? std::make_unique<std::vector<uint16_t>>(*other.extension) : nullptr)
    {
    }
    TermCell(TermCell&&) noexcept = default;
    TermCell& operator=(const TermCell& other)
    {
        flags = other.flags;
        second = other.second;
        underline = other.underline;
        attributes = other.attributes;
        if (other.extension)
            extension = std::make_unique<std::vector<uint16_t>>(*other.extension);
        else
            extension.reset();
        return *this;
    }
    TermCell& operator=(TermCell&&) noexcept = default;

    bool hasExtra() const { return second != 0 || extension; }
    void appendCombining(uint32_t codePoint);
    // The state of a cell that was never written: not erasable, nothing stored.
    void clear(TermAttributes attrs = 0)
    {
        flags = 0;
        second = 0;
        underline = 0;
        attributes = attrs;
        extension.reset();
    }

    uint8_t flags = Erasable;
    uint16_t second = 0;
    // Read only where the attributes underline the cell; in the padding
    // before them, so a cell is no larger for it.
    TermAttr::UnderlineColour underline = 0;
    TermAttributes attributes = 0;
    std::unique_ptr<std::vector<uint16_t>> extension;
};
