#pragma once

#include <cstdint>

// The 64-bit attribute word of a cell. Bits 0-13 are the rendition, the
// colours take the rest; a colour whose RGB bit is clear is 0 (default) or a
// theme slot 1-16.
using TermAttributes = uint64_t;

namespace TermAttr {

constexpr TermAttributes FontMask = 0x3;
constexpr TermAttributes Bold = 1ull << 2;
constexpr TermAttributes Faint = 1ull << 3;
constexpr TermAttributes Italic = 1ull << 4;
constexpr TermAttributes Underline = 1ull << 5;
constexpr TermAttributes Blink = 1ull << 6;
constexpr TermAttributes Inverse = 1ull << 7;
constexpr TermAttributes Invisible = 1ull << 8;
constexpr TermAttributes CrossedOut = 1ull << 9;
constexpr TermAttributes Overline = 1ull << 10;
// Only in exported runs: the row's double-width and double-height flags.
constexpr TermAttributes DoubleWidth = 1ull << 11;
constexpr TermAttributes DoubleHeightTop = 1ull << 12;
constexpr TermAttributes DoubleHeightBottom = 1ull << 13;
constexpr TermAttributes RenditionMask = (1ull << 14) - 1;

constexpr int ForegroundShift = 14;
constexpr TermAttributes ForegroundRgb = 1ull << 38;
constexpr TermAttributes ForegroundMask = (0xFFFFFFull << ForegroundShift) | ForegroundRgb;
constexpr int BackgroundShift = 39;
constexpr TermAttributes BackgroundRgb = 1ull << 63;
constexpr TermAttributes BackgroundMask = (0xFFFFFFull << BackgroundShift) | BackgroundRgb;

inline uint32_t foreground(TermAttributes a) { return uint32_t((a >> ForegroundShift) & 0xFFFFFF); }
inline uint32_t background(TermAttributes a) { return uint32_t((a >> BackgroundShift) & 0xFFFFFF); }
inline bool foregroundIsRgb(TermAttributes a) { return (a & ForegroundRgb) != 0; }
inline bool backgroundIsRgb(TermAttributes a) { return (a & BackgroundRgb) != 0; }

inline TermAttributes withForeground(TermAttributes a, uint32_t value, bool rgb)
{
    return (a & ~ForegroundMask) | (TermAttributes(value & 0xFFFFFF) << ForegroundShift) | (rgb ? ForegroundRgb : 0);
}
inline TermAttributes withBackground(TermAttributes a, uint32_t value, bool rgb)
{
    return (a & ~BackgroundMask) | (TermAttributes(value & 0xFFFFFF) << BackgroundShift) | (rgb ? BackgroundRgb : 0);
}

// The colour of a cell's underline, kept beside the attribute word: 0 for
// the text's colour, else UnderlineColourSet with the colour as the
// foreground keeps it (a theme slot, or RGB with UnderlineColourRgb).
using UnderlineColour = uint32_t;
constexpr UnderlineColour UnderlineColourRgb = 1u << 24;
constexpr UnderlineColour UnderlineColourSet = 1u << 25;

inline UnderlineColour underlineColour(uint32_t value, bool rgb)
{
    return UnderlineColourSet | (value & 0xFFFFFF) | (rgb ? UnderlineColourRgb : 0);
}
// As the view reads it: the foreground field of an attribute word.
inline TermAttributes underlineColourWord(UnderlineColour colour)
{
    return colour ? withForeground(0, colour & 0xFFFFFF, (colour & UnderlineColourRgb) != 0) : 0;
}

} // namespace TermAttr
