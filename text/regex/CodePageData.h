#pragma once

#include <cstdint>

// The tables behind one single-byte code page record (generated into
// CodePageTables.cpp from the published character sets).
struct CodePageData {
    const uint16_t* types;      // 256 entries: bit n set when the byte has ctype n
    const uint8_t* lower;       // 256 entries: the byte's lower-case counterpart
    const uint8_t (*pairs)[2];  // (upper, lower) pairs above ASCII
    int pairCount;
    bool sharpS;                // 0xDF is the German sharp s
    int typedLimit;             // bytes at or above it have no types
};

// Types of the 128 ASCII characters, shared by every record.
extern const uint16_t typesUsAscii[256];

extern const CodePageData codePageUsAscii;
extern const CodePageData codePageIso8859_1;
extern const CodePageData codePageIso8859_2;
extern const CodePageData codePageIso8859_3;
extern const CodePageData codePageIso8859_4;
extern const CodePageData codePageIso8859_5;
extern const CodePageData codePageIso8859_6;
extern const CodePageData codePageIso8859_7;
extern const CodePageData codePageIso8859_8;
extern const CodePageData codePageIso8859_9;
extern const CodePageData codePageIso8859_10;
extern const CodePageData codePageIso8859_11;
extern const CodePageData codePageIso8859_13;
extern const CodePageData codePageIso8859_14;
extern const CodePageData codePageIso8859_15;
extern const CodePageData codePageIso8859_16;
extern const CodePageData codePageKoi8;
extern const CodePageData codePageKoi8R;
extern const CodePageData codePageCp1251;
