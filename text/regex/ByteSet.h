#pragma once

#include <QBitArray>

#include <cstdint>

// The bytes that can begin a match: bit i stands for byte value first + i, and
// the bits span only the smallest to the largest member.
class ByteSet {
public:
    ByteSet() = default;
    // Bits a..b of a 256-bit array, with first = a.
    ByteSet(const QBitArray& bits, int a, int b);

    bool contains(int byte) const { return byte >= 0 && byte < 256 && (members_[byte >> 6] >> (byte & 63) & 1u); }
    int first() const { return first_; }
    const QBitArray& bits() const { return bits_; }
    // Bit b of word b / 64 stands for byte value b.
    const uint64_t* members() const { return members_; }

private:
    QBitArray bits_;
    int first_ = 0;
    uint64_t members_[4] = {0, 0, 0, 0};
};

// Clears the 256-entry table, then marks every member of the set with 1.
void fillByteTableFromBits(const ByteSet& set, uint8_t table[256]);
