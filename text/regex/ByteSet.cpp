#include "text/regex/ByteSet.h"

#include <cstring>

ByteSet::ByteSet(const QBitArray& bits, int a, int b)
    : bits_(b >= a ? b - a + 1 : 0)
    , first_(a)
{
    for (int i = a; i <= b; ++i) {
        if (i >= 0 && i < bits.size() && bits.testBit(i)) {
            bits_.setBit(i - a);
            if (i < 256)
                members_[i >> 6] |= uint64_t(1) << (i & 63);
        }
    }
}

void fillByteTableFromBits(const ByteSet& set, uint8_t table[256])
{
    // Eight members at a time, each bit spread to a byte: a search asks for
    // the table of each pattern it switches to, and a lexer switches patterns
    // every few bytes.
    static const struct Spread {
        uint64_t bytes[256];
        Spread()
        {
            for (unsigned eight = 0; eight < 256; ++eight) {
                bytes[eight] = 0;
                for (unsigned bit = 0; bit < 8; ++bit)
                    if (eight >> bit & 1u)
                        bytes[eight] |= uint64_t(1) << (8 * bit);
            }
        }
    } spread;
    const uint64_t* members = set.members();
    for (int word = 0; word < 4; ++word) {
        for (int part = 0; part < 8; ++part) {
            const uint64_t bytes = spread.bytes[members[word] >> (8 * part) & 0xFF];
            std::memcpy(table + word * 64 + part * 8, &bytes, sizeof bytes);
        }
    }
}
