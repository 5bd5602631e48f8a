#pragma once

#include <QByteArray>

#include <cstdint>

// The packed variable-length integer of line-end lists, undo records and
// serialised selections: the count of trailing zero bits of the first byte
// tells how many bytes follow (1 byte for 7 bits, ... 8 bytes for 56 bits, a
// 0 byte and 8 raw bytes above). Signed values are zigzag-folded first.
//
// A packed difference list is a sequence of groups: a difference, optionally
// followed by a 0 byte and a repeat count (at least 2). Values of a list stay
// below 2^56, so a 0 byte after a difference always introduces a count.

inline uint64_t foldSigned(int64_t value)
{
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

inline int64_t unfoldSigned(uint64_t value)
{
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// Bytes that appendPackedInteger writes for the value.
int packedIntegerSize(uint64_t value);
// Writes the packed value at out, which has room for 9 bytes; returns the bytes written.
int writePackedInteger(uint64_t value, char* out);
void appendPackedInteger(uint64_t value, QByteArray& out);
// Reads the value at offset and moves the offset past it. The caller keeps the
// offset inside a complete value.
uint64_t readPackedInteger(const char* data, int64_t& offset);
uint64_t readPackedInteger(const QByteArray& data, int64_t& offset);

inline void appendPackedSigned(int64_t value, QByteArray& out)
{
    appendPackedInteger(foldSigned(value), out);
}
inline int64_t readPackedSigned(const QByteArray& data, int64_t& offset)
{
    return unfoldSigned(readPackedInteger(data, offset));
}

// Size of the group (difference and optional repeat count) that begins at
// offset of a list.
int64_t packedGroupSize(const QByteArray& list, int64_t offset);

// Removes one occurrence of the first difference of a list and returns it
// (0 for an empty list).
uint64_t takeFirstDifference(QByteArray& list);
// Adds x to the first occurrence of the first difference; a repeated first
// difference is split into the new value and the rest of its repeats.
void addToFirstDifference(QByteArray& list, uint64_t x);
