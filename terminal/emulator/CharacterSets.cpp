/*
 * Translates between designators and character set numbers, and maps 7-bit characters to Unicode.
 * The rows table serves find() directly and, through the index in rowOf(), the lookups by number.
 * map() first swaps in the user's preferred set, then tries the fixed DEC tables, the national
 * replacement lists and finally the decoded ISO 8859 halves. The tables built at run time are
 * function-local statics, filled on first use and only read afterwards, which is what lets threads
 * share them.
 */
#include "terminal/emulator/CharacterSets.h"

#include "app/Tovik.h"

#include <QString>
#include <QTextCodec>

#include <array>
#include <vector>

namespace {

// One designator of one set; a set with several designators has several rows.
struct Row {
    int32_t charset;
    const char* designator;
    // Part of the lookup key, since the same text can name two sets: "A" is DecBritish among the
    // 94-character sets and IsoLatin1Supplemental among the 96-character ones.
    bool ninetySix;
    // Sends map() to the replacement lists, so a set marked here needs an entry in nationalSets().
    bool national;
};

// In lookup order: a set's first row gives its designator.
const Row rows[] = {
    {Tovik::Ascii, "B", false, false},
    {Tovik::DecSpecial, "0", false, false},
    {Tovik::DecAltAscii, "1", false, false},
    {Tovik::DecAltSepcial, "2", false, false},
    {Tovik::DecSupplemental, "%5", false, false},
    {Tovik::DecTechnical, ">", false, false},
    {Tovik::DecBritish, "A", false, true},
    {Tovik::DecDutch, "4", false, true},
    {Tovik::DecFinnish, "5", false, true},
    {Tovik::DecFinnish, "C", false, true},
    {Tovik::DecFrench, "R", false, true},
    {Tovik::DecFrenchCanadian, "Q", false, true},
    {Tovik::DecFrenchCanadian, "9", false, true},
    {Tovik::DecGerman, "K", false, true},
    {Tovik::DecItalian, "Y", false, true},
    {Tovik::DecNorwegianDanish, "E", false, true},
    {Tovik::DecNorwegianDanish, "6", false, true},
    {Tovik::DecNorwegianDanish, "`", false, true},
    {Tovik::DecPortuguese, "%6", false, true},
    {Tovik::DecSpanish, "Z", false, true},
    {Tovik::DecSwedish, "H", false, true},
    {Tovik::DecSwedish, "7", false, true},
    {Tovik::DecSwiss, "=", false, true},
    {Tovik::IsoCyrillicSupplemental, "L", true, false},
    {Tovik::IsoGreekSupplemental, "F", true, false},
    {Tovik::IsoHebrewSupplemental, "H", true, false},
    {Tovik::IsoLatin1Supplemental, "A", true, false},
    {Tovik::IsoLatin2Supplemental, "B", true, false},
    {Tovik::IsoTurkishSupplemental, "M", true, false},
    {Tovik::UserSupplemental, "<", false, false},
    {Tovik::UserSupplemental, "<", true, false},
};

// Serves both as the mark of an unfilled index entry and as the answer for unknown sets, so
// rowOf() can return a reference in every case.
const Row nullRow = {Tovik::CharsetUnknown, "", false, false};

const Row& rowOf(int32_t charset)
{
    // The index holds pointers into rows, one per set number. A set number in rows must lie below
    // CharsetMax, as it is used as an array position unchecked.
    static const std::array<const Row*, Tovik::CharsetMax> index = [] {
        std::array<const Row*, Tovik::CharsetMax> table;
        table.fill(&nullRow);
        for (const Row& row : rows) {
            // The first row wins: DecFinnish is listed with "5" and then "C", so its designator is
            // "5".
            if (table[size_t(row.charset)] == &nullRow)
                table[size_t(row.charset)] = &row;
        }
        return table;
    }();
    // Zero, negative and too large numbers all end at nullRow.
    return charset > 0 && charset < Tovik::CharsetMax ? *index[size_t(charset)] : nullRow;
}

const uint16_t decSpecial[31] = {0x2666, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534, 0x252C,
    0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};

// 0x21 to 0x7E; 0xFFFD where the set has no character.
const uint16_t decTechnical[94] = {0x23B7, 0x250C, 0x2500, 0x2320, 0x2321, 0x2502, 0x23A1, 0x23A3, 0x23A4, 0x23A6,
    0x239B, 0x239D, 0x239E, 0x23A0, 0x23A8, 0x23AC, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
    0xFFFD, 0xFFFD, 0xFFFD, 0x2264, 0x2260, 0x2265, 0x222B, 0x2234, 0x221D, 0x221E, 0x00F7, 0x0394, 0x2207, 0x03A6,
    0x0393, 0x223C, 0x2243, 0x0398, 0x00D7, 0x039B, 0x21D4, 0x21D2, 0x2261, 0x03A0, 0x03A8, 0xFFFD, 0x03A3, 0xFFFD,
    0xFFFD, 0x221A, 0x03A9, 0x039E, 0x03A5, 0x2282, 0x2283, 0x2229, 0x222A, 0x2227, 0x2228, 0x00AC, 0x03B1, 0x03B2,
    0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03B8, 0x03BA, 0x03BB, 0xFFFD, 0x03BD, 0x2202, 0x03C0,
    0x03C8, 0x03C1, 0x03C3, 0x03C4, 0x0192, 0x2E2E, 0x03C9, 0x03BE, 0x03C5, 0x03B6, 0x2190, 0x2192, 0x2191, 0x2193};

struct Replacement {
    unsigned char from;
    uint16_t to;
};

// Lists only the characters in which the set differs from ASCII; map() reports the rest as kept.
struct NationalSet {
    int32_t charset;
    std::vector<Replacement> replacements;
};

const std::vector<NationalSet>& nationalSets()
{
    static const std::vector<NationalSet> sets = {
        {Tovik::DecBritish, {{0x23, 0x00A3}}},
        {Tovik::DecDutch,
            {{0x23, 0x00A3}, {0x40, 0x00BE}, {0x5B, 0x0133}, {0x5C, 0x00BD}, {0x5D, 0x007C}, {0x7B, 0x00A8},
                {0x7C, 0x0192}, {0x7D, 0x00BC}, {0x7E, 0x00B4}}},
        {Tovik::DecFinnish,
            {{0x5B, 0x00C4}, {0x5C, 0x00D6}, {0x5D, 0x00C5}, {0x5E, 0x00DC}, {0x60, 0x00E9}, {0x7B, 0x00E4},
                {0x7C, 0x00F6}, {0x7D, 0x00E5}, {0x7E, 0x00FC}}},
        {Tovik::DecFrench,
            {{0x23, 0x00A3}, {0x40, 0x00E0}, {0x5B, 0x00B0}, {0x5C, 0x00E7}, {0x5D, 0x00A7}, {0x7B, 0x00E9},
                {0x7C, 0x00F9}, {0x7D, 0x00E8}, {0x7E, 0x00A8}}},
        {Tovik::DecFrenchCanadian,
            {{0x40, 0x00E0}, {0x5B, 0x00E2}, {0x5C, 0x00E7}, {0x5D, 0x00EA}, {0x5E, 0x00EE}, {0x60, 0x00F4},
                {0x7B, 0x00E9}, {0x7C, 0x00F9}, {0x7D, 0x00E8}, {0x7E, 0x00FB}}},
        {Tovik::DecGerman,
            {{0x40, 0x00A7}, {0x5B, 0x00C4}, {0x5C, 0x00D6}, {0x5D, 0x00DC}, {0x7B, 0x00E4}, {0x7C, 0x00F6},
                {0x7D, 0x00FC}, {0x7E, 0x00DF}}},
        {Tovik::DecItalian,
            {{0x23, 0x00A3}, {0x40, 0x00A7}, {0x5B, 0x00B0}, {0x5C, 0x00E7}, {0x5D, 0x00E9}, {0x60, 0x00F9},
                {0x7B, 0x00E0}, {0x7C, 0x00F2}, {0x7D, 0x00E8}, {0x7E, 0x00EC}}},
        {Tovik::DecNorwegianDanish,
            {{0x40, 0x00C4}, {0x5B, 0x00C6}, {0x5C, 0x00D8}, {0x5D, 0x00C5}, {0x5E, 0x00DC}, {0x60, 0x00E4},
                {0x7B, 0x00E6}, {0x7C, 0x00F8}, {0x7D, 0x00E5}, {0x7E, 0x00FC}}},
        {Tovik::DecPortuguese,
            {{0x5B, 0x00C3}, {0x5C, 0x00C7}, {0x5D, 0x00D5}, {0x7B, 0x00E3}, {0x7C, 0x00E7}, {0x7D, 0x00F5}}},
        {Tovik::DecSpanish,
            {{0x23, 0x00A3}, {0x40, 0x00A7}, {0x5B, 0x00A1}, {0x5C, 0x00D1}, {0x5D, 0x00BF}, {0x7B, 0x00B0},
                {0x7C, 0x00F1}, {0x7D, 0x00E7}}},
        {Tovik::DecSwedish,
            {{0x40, 0x00C9}, {0x5B, 0x00C4}, {0x5C, 0x00D6}, {0x5D, 0x00C5}, {0x5E, 0x00DC}, {0x60, 0x00E9},
                {0x7B, 0x00E4}, {0x7C, 0x00F6}, {0x7D, 0x00E5}, {0x7E, 0x00FC}}},
        {Tovik::DecSwiss,
            {{0x23, 0x00F9}, {0x40, 0x00E0}, {0x5B, 0x00E9}, {0x5C, 0x00E7}, {0x5D, 0x00EA}, {0x5E, 0x00EE},
                {0x5F, 0x00E8}, {0x60, 0x00F4}, {0x7B, 0x00E4}, {0x7C, 0x00F6}, {0x7D, 0x00FC}, {0x7E, 0x00FB}}},
    };
    return sets;
}

// The upper halves of the ISO 8859 sets, decoded once: 96 characters each,
// 0 where the codec has no single character.
using UpperHalf = std::array<uint16_t, 128>;

// Gives the 128 characters that the set's codec has for bytes 0x80 to 0xFF, or null for a set not
// in the codec list. The pointer stays valid because the vector does not change once built.
const UpperHalf* upperHalfOf(int32_t charset)
{
    static const std::vector<std::pair<int32_t, UpperHalf>> halves = [] {
        const std::pair<int32_t, const char*> codecs[] = {{Tovik::IsoLatin1Supplemental, "ISO-8859-1"},
            {Tovik::IsoCyrillicSupplemental, "ISO-8859-5"}, {Tovik::IsoGreekSupplemental, "ISO-8859-7"},
            {Tovik::IsoHebrewSupplemental, "ISO-8859-8"}, {Tovik::IsoLatin2Supplemental, "ISO-8859-2"},
            {Tovik::IsoTurkishSupplemental, "ISO-8859-9"}};
        std::vector<std::pair<int32_t, UpperHalf>> out;
        for (const auto& entry : codecs) {
            // Starts as all zeros, so a missing codec makes map() keep every character of that set
            // instead of failing.
            UpperHalf half{};
            if (QTextCodec* codec = QTextCodec::codecForName(entry.second)) {
                for (int c = 0; c < 128; ++c) {
                    // Entry c stands for byte c + 128: entry 0x69 is byte 0xE9, which is 0x00E9 in
                    // ISO-8859-1.
                    const char byte = char(c + 128);
                    QString text = codec->toUnicode(&byte, 1);
                    if (text.size() == 1)
                        half[size_t(c)] = text[0].unicode();
                }
            }
            out.emplace_back(entry.first, half);
        }
        return out;
    }();
    for (const auto& entry : halves) {
        if (entry.first == charset)
            return &entry.second;
    }
    return nullptr;
}

} // namespace

namespace CharacterSets {

// Both the text and the slot size must match: "H" gives DecSwedish for 94 characters and
// IsoHebrewSupplemental for 96.
int32_t find(const QByteArray& designator, bool ninetySix)
{
    for (const Row& row : rows) {
        if (row.ninetySix == ninetySix && designator == row.designator)
            return row.charset;
    }
    return Tovik::CharsetUnknown;
}

// Passing the result back to find() together with isNinetySix() of the same set yields that set
// again.
QByteArray designator(int32_t charset)
{
    return rowOf(charset).designator;
}

// Answers from the set's first row, so UserSupplemental, listed for both sizes, counts as a
// 94-character set.
bool isNinetySix(int32_t charset)
{
    return rowOf(charset).ninetySix;
}

bool isNational(int32_t charset)
{
    return rowOf(charset).national;
}

uint16_t map(int32_t charset, unsigned char character, int32_t userPreferred)
{
    // Replaced once, before the switch, so the preferred set goes through the same branches as a
    // directly chosen one.
    if (charset == Tovik::UserSupplemental)
        charset = userPreferred;
    // Drops the top bit, so 0x69 and 0xE9 map alike and c stays below 128, within the bounds of an
    // UpperHalf.
    const unsigned char c = character & 0x7F;
    switch (charset) {
    case Tovik::DecSpecial:
    case Tovik::DecAltSepcial:
        // Characters outside the table, such as capital letters, give 0 and are kept.
        return c >= 0x60 && c <= 0x7E ? decSpecial[c - 0x60] : 0;
    case Tovik::DecSupplemental:
        // The set follows ISO-8859-1 except at the positions listed here.
        switch (c) {
        case 0x24: case 0x26: case 0x2C: case 0x2D: case 0x2E: case 0x2F: case 0x34:
        case 0x38: case 0x3E: case 0x50: case 0x5E: case 0x70: case 0x7E: case 0x7F:
            // The replacement character marks a position without a character; 0 would instead keep
            // the original one.
            return 0xFFFD;
        case 0x28: return 0x00A4;
        case 0x57: return 0x0152;
        case 0x5D: return 0x0178;
        case 0x77: return 0x0153;
        case 0x7D: return 0x00FF;
        default:
            // The pointer is not null, because ISO-8859-1 is in the codec list. For c = 0x41 the
            // result is 0x00C1.
            return upperHalfOf(Tovik::IsoLatin1Supplemental)->at(c);
        }
    case Tovik::DecTechnical:
        // For c = 0x61 the index is 64, which holds 0x03B1, the Greek alpha.
        return c >= 0x21 && c <= 0x7E ? decTechnical[c - 0x21] : 0;
    default:
        break;
    }
    if (isNational(charset)) {
        for (const NationalSet& set : nationalSets()) {
            if (set.charset != charset)
                continue;
            for (const Replacement& r : set.replacements) {
                // In DecGerman 0x5B becomes 0x00C4, while 0x41 is not listed and falls through to
                // 0.
                if (r.from == c)
                    return r.to;
            }
            return 0;
        }
        return 0;
    }
    // The ISO sets end here. Ascii, DecAltAscii and unknown numbers have no half, so their
    // characters are kept.
    if (const UpperHalf* half = upperHalfOf(charset))
        return (*half)[c];
    return 0;
}

} // namespace CharacterSets
