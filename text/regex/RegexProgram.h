#pragma once

// The engine's byte-code: one opcode byte followed by inline operands,
// little-endian and unaligned.

#include <cstdint>
#include <cstring>

enum Opcode : uint8_t {
    OpNoMoreAlternatives = 0,
    OpMatchFound = 1,
    OpBytes1 = 2,
    OpBytes2 = 3,
    OpBytes3 = 4,
    OpBytes4 = 5,
    OpBytes5 = 6,
    OpBytesN = 7,
    OpChars2x1 = 8,
    OpChars2x2 = 9,
    OpChars2x3 = 10,
    OpChars2xN = 11,
    OpChars3xN = 12,
    OpCharsLxN = 13,
    OpFoldedChar1 = 14,
    OpFoldedBytesN = 15,
    OpByteSet = 16,
    OpRangeSet = 17,
    OpMixedSet = 18,
    OpByteSetNot = 19,
    OpRangeSetNot = 20,
    OpMixedSetNot = 21,
    OpClassRef = 22,
    OpAnyChar = 23,
    OpAnyCharOrNewline = 24,
    OpAnyCharStar = 25,
    OpAnyCharOrNewlineStar = 26,
    OpAnyCharStarPeek = 27,
    OpAnyCharOrNewlineStarPeek = 28,
    OpWordChar = 29,
    OpNonWordChar = 30,
    OpWordBoundary = 31,
    OpNotWordBoundary = 32,
    OpSegmentBegin = 33,
    OpSegmentEnd = 34,
    OpAsciiWordChar = 35,
    OpNonAsciiWordChar = 36,
    OpAsciiWordBoundary = 37,
    OpNotAsciiWordBoundary = 38,
    OpAsciiWordBegin = 39,
    OpAsciiWordEnd = 40,
    OpSubjectBegin = 41,
    OpSubjectEnd = 42,
    OpLineBegin = 43,
    OpLineEnd = 44,
    OpSubjectEndOrFinalNewline = 45,
    OpSearchStart = 46,
    OpLineBeginOrSearchStart = 47,
    OpBackRef1 = 48,
    OpBackRef2 = 49,
    OpBackRefN = 50,
    OpBackRefNFolded = 51,
    OpBackRefAny = 52,
    OpBackRefAnyFolded = 53,
    OpBackRefLevel = 54,
    OpGroupStart = 55,
    OpGroupStartPush = 56,
    OpGroupEndPush = 57,
    OpGroupEndPushRecursive = 58,
    OpGroupEnd = 59,
    OpGroupEndRecursive = 60,
    OpKeepStart = 61,
    OpFail = 62,
    OpJump = 63,
    OpPushAlt = 64,
    OpPopAlt = 65,
    OpPushAltOrJumpByte = 66,
    OpPushAltIfPeekByte = 67,
    OpRepeatStart = 68,
    OpRepeatStartLazy = 69,
    OpRepeatNext = 70,
    OpRepeatNextLazy = 71,
    OpRepeatNextSearch = 72,
    OpRepeatNextLazySearch = 73,
    OpEmptyCheckStart = 74,
    OpEmptyCheckEnd = 75,
    OpEmptyCheckEndGroups = 76,
    OpEmptyCheckEndGroupsPush = 77,
    OpLookAheadStart = 78,
    OpLookAheadEnd = 79,
    OpNegLookAheadStart = 80,
    OpNegLookAheadFail = 81,
    OpAtomicStart = 82,
    OpAtomicEnd = 83,
    OpLookBehind = 84,
    OpNegLookBehindStart = 85,
    OpNegLookBehindFail = 86,
    OpCall = 87,
    OpReturn = 88,
    OpIfGroup = 89,
    // A possessive run of one-character tests: the test's opcode (a word
    // type, or a byte set with its 32 bytes) follows; consumes while it holds.
    OpCharRun = 90,
    // A round of a look-ahead's loop begins: fails where the loop (its id
    // follows) is known to fail from here, else notes it if it does.
    OpLoopMemo = 91,
    OpLastOpcode = 91,
};

// Group numbers, repeat ids and empty-check ids are two-byte signed
// operands: a pattern that needs more is refused at compile time, since a
// wrapped operand would index the match slots out of bounds.
constexpr int MaxShortOperand = INT16_MAX;

inline int32_t readInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline int16_t readInt16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t readUint32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
