#include "text/regex/ByteSet.h"

#include <cstring>

ByteSet::ByteSet(const QBitArray& bits, int a, int b)
    : bits_(b >= a ? b - a + 1 : 0)
    , first_(a)
{
    for (int i = a; i <= b; ++i) {
        if (i >= 0 && i < bits.size())
            bits_.setBit(i - a, bits.testBit(i));
    }
}

bool ByteSet::contains(int byte) const
{
    const int i = byte - first_;
    return i >= 0 && i < bits_.size() && bits_.testBit(i);
}

void fillByteTableFromBits(const ByteSet& set, uint8_t table[256])
{
    std::memset(table, 0, 256);
    const int n = set.bits().size() < 256 ? set.bits().size() : 256;
    for (int i = 0; i < n; ++i) {
        const int byte = set.first() + i;
        if (byte >= 0 && byte < 256)
            table[byte] = set.bits().testBit(i) ? 1 : 0;
    }
}
