/*
 * Encodes and decodes packed integers and edits the first group of a packed difference list. The
 * reader and the writer mirror each other: the lowest set bit of the first byte ends the length
 * prefix and the value sits above it. The list functions read the first group, build its
 * replacement and splice that in, so the rest of the list is not decoded.
 */
#include "text/storage/PackedInteger.h"

#include <QtGlobal>

int packedIntegerSize(uint64_t value)
{
    // Zero counts as one bit, because __builtin_clzll is undefined for 0.
    const int bits = value == 0 ? 1 : 64 - __builtin_clzll(value);
    if (bits > 56)
        return 9;
    // Seven value bits fit per byte: 7 bits give 1, 8 bits give 2, 56 bits give 8.
    return (bits - 1) / 7 + 1;
}

int writePackedInteger(uint64_t value, char* out)
{
    if (value < 0x80) {
        out[0] = static_cast<char>((value << 1) | 1);
        return 1;
    }
    const int bits = 64 - __builtin_clzll(value);
    if (bits > 56) {
        out[0] = 0;
        for (int i = 0; i < 8; ++i)
            out[1 + i] = static_cast<char>(value >> (8 * i));
        return 9;
    }
    const int extra = (bits - 1) / 7;
    // For 300 (9 bits) extra is 1 and the word is 601 << 1 = 0x4B2, written as B2 04. The one
    // trailing zero bit of B2 announces the one extra byte.
    const uint64_t word = ((value << 1) | 1) << extra;
    for (int i = 0; i <= extra; ++i)
        out[i] = static_cast<char>(word >> (8 * i));
    return extra + 1;
}

void appendPackedInteger(uint64_t value, QByteArray& out)
{
    char bytes[9];
    out.append(bytes, writePackedInteger(value, bytes));
}

uint64_t readPackedInteger(const char* data, int64_t& offset)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data) + offset;
    const unsigned first = p[0];
    if (first == 0) {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<uint64_t>(p[1 + i]) << (8 * i);
        offset += 9;
        return value;
    }
    // first is not 0 here, as __builtin_ctz requires. B2 04 gives one zero bit, the word 0x4B2,
    // and 0x4B2 >> 2 = 300.
    const int zeros = __builtin_ctz(first);
    uint64_t word = 0;
    for (int i = 0; i <= zeros; ++i)
        word |= static_cast<uint64_t>(p[i]) << (8 * i);
    offset += zeros + 1;
    return word >> (zeros + 1);
}

uint64_t readPackedInteger(const QByteArray& data, int64_t& offset)
{
    return readPackedInteger(data.constData(), offset);
}

int64_t packedGroupSize(const QByteArray& list, int64_t offset)
{
    int64_t end = offset;
    readPackedInteger(list, end);
    // The value has been read whole, so a 0 byte at this point can only introduce a count. The
    // difference 5 repeated three times is 0B 00 07, a group of 3 bytes.
    if (end < list.size() && list.at(static_cast<int>(end)) == 0) {
        ++end;
        readPackedInteger(list, end);
    }
    return end - offset;
}

namespace {
struct FirstGroup {
    uint64_t difference = 0;
    uint64_t repeats = 0;
    int64_t size = 0;
};

FirstGroup readFirstGroup(const QByteArray& list)
{
    FirstGroup group;
    int64_t offset = 0;
    group.difference = readPackedInteger(list, offset);
    group.repeats = 1;
    if (offset < list.size() && list.at(static_cast<int>(offset)) == 0) {
        ++offset;
        group.repeats = readPackedInteger(list, offset);
    }
    group.size = offset;
    return group;
}

QByteArray packGroup(uint64_t difference, uint64_t repeats)
{
    QByteArray bytes;
    appendPackedInteger(difference, bytes);
    // A single occurrence gets no count; readers take a missing count as 1.
    if (repeats > 1) {
        bytes.append('\0');
        appendPackedInteger(repeats, bytes);
    }
    return bytes;
}
} // namespace

uint64_t takeFirstDifference(QByteArray& list)
{
    if (list.isEmpty())
        return 0;
    const FirstGroup group = readFirstGroup(list);
    // 0B 00 07 (5 three times) becomes 0B 00 05, then plain 0B, and with the last occurrence the
    // group disappears.
    QByteArray rest = group.repeats > 1 ? packGroup(group.difference, group.repeats - 1) : QByteArray();
    list.replace(0, static_cast<int>(group.size), rest);
    return group.difference;
}

void addToFirstDifference(QByteArray& list, uint64_t x)
{
    if (list.isEmpty() || x == 0)
        return;
    const FirstGroup group = readFirstGroup(list);
    // Adding 2 to 5 repeated three times gives 7 once and 5 twice: 0F 0B 00 05. The sum uses the
    // stored value without unfolding it, and the new group is not merged with an equal one after
    // it.
    QByteArray replacement = packGroup(group.difference + x, 1);
    if (group.repeats > 1)
        replacement += packGroup(group.difference, group.repeats - 1);
    list.replace(0, static_cast<int>(group.size), replacement);
}
