#pragma once

#include <cstdint>

namespace Lang {

// How a token moves the indentation of its own line ("this") or of the next
// ("next"): from which base line, and by what offset in which unit. One
// packed word: bit 0 read from "this", bits 1-2 base, 3-5 offset mode, 6-7
// unit, 8-13 signed offset, 14-63 signed base number. The all-zero word is
// an effect never read: absolute width 0.
class LineEffect {
public:
    enum Base { BaseAbsolute = 0, BaseThis = 1, BaseBlock = 2, BaseBegin = 3 };
    enum OffsetMode { OffsetAbsolute = 0, OffsetRelative = 1, OffsetColumn = 2, OffsetAuto = 3, OffsetIgnore = 4 };
    enum Unit { UnitIndent = 0, UnitColumn = 1, UnitTab = 2 };
    static constexpr int MinOffset = -32;
    static constexpr int MaxOffset = 31;
    static constexpr int64_t MinBaseNumber = -10000;
    static constexpr int64_t MaxBaseNumber = 100000;

    LineEffect() = default;
    explicit LineEffect(uint64_t word)
        : word_(word)
    {
    }
    // What an absent key reads as: this line's base, automatic offset.
    static LineEffect automatic(bool isThis)
    {
        LineEffect effect;
        effect.setIsThis(isThis);
        effect.setBase(BaseThis);
        effect.setOffsetMode(OffsetAuto);
        return effect;
    }

    uint64_t word() const { return word_; }
    bool isThis() const { return (word_ & 1) != 0; }
    int base() const { return static_cast<int>((word_ >> 1) & 3); }
    int offsetMode() const { return static_cast<int>((word_ >> 3) & 7); }
    int unit() const { return static_cast<int>((word_ >> 6) & 3); }
    int offset() const
    {
        const int raw = static_cast<int>((word_ >> 8) & 0x3F);
        return raw >= 32 ? raw - 64 : raw;
    }
    int64_t baseNumber() const { return static_cast<int64_t>(word_) >> 14; }

    void setIsThis(bool value) { word_ = (word_ & ~uint64_t(1)) | (value ? 1 : 0); }
    void setBase(int base) { setField(1, 3, static_cast<uint64_t>(base)); }
    void setOffsetMode(int mode) { setField(3, 7, static_cast<uint64_t>(mode)); }
    void setUnit(int unit) { setField(6, 3, static_cast<uint64_t>(unit)); }
    // Clamped to the field: an offset past it never wraps to the other sign.
    void setOffset(int offset)
    {
        const int clamped = offset < MinOffset ? MinOffset : (offset > MaxOffset ? MaxOffset : offset);
        setField(8, 0x3F, static_cast<uint64_t>(clamped) & 0x3F);
    }
    void setBaseNumber(int64_t number)
    {
        const int64_t clamped = number < MinBaseNumber ? MinBaseNumber : (number > MaxBaseNumber ? MaxBaseNumber : number);
        word_ = (word_ & 0x3FFF) | (static_cast<uint64_t>(clamped) << 14);
    }
    bool operator==(const LineEffect& other) const { return word_ == other.word_; }
    bool operator!=(const LineEffect& other) const { return word_ != other.word_; }

private:
    void setField(int shift, uint64_t mask, uint64_t value)
    {
        word_ = (word_ & ~(mask << shift)) | ((value & mask) << shift);
    }

    uint64_t word_ = 0;
};

} // namespace Lang
