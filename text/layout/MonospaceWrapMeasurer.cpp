/*
 * Measures text for wrapping by counting cells instead of asking a font. Each advance call
 * consumes one character and reports where the next begins, so a caller can walk a row by feeding
 * both results back in.
 */
#include "text/layout/MonospaceWrapMeasurer.h"

#include "text/document/Document.h"

#include <algorithm>
#include <cmath>

namespace {
int utf8Length(unsigned char lead)
{
    // Continuation bytes and the leads 0xC0 and 0xC1 cannot start a character.
    if (lead < 0xC2)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return lead < 0xF5 ? 4 : 1;
}
}

// The lower limits keep the tab stop width above zero, as advance divides by it.
MonospaceWrapMeasurer::MonospaceWrapMeasurer(double cellWidth, int32_t tabSize)
    : cellWidth_(cellWidth > 0 ? cellWidth : 1.0),
      tabSize_(std::max(1, tabSize))
{
}

double MonospaceWrapMeasurer::advance(const Document& document, int64_t position, int64_t end, double x,
                                      int64_t* next) const
{
    const auto lead = static_cast<unsigned char>(document.charAt(position));
    if (lead == '\t') {
        *next = position + 1;
        const double stop = tabSize_ * cellWidth_;
        // With cells of 8 and a tab size of 4, x 30 moves to 32 and x 32 to 64.
        return (std::floor(x / stop) + 1) * stop;
    }
    int64_t after = position + 1;
    // A sequence that is cut short ends at the first byte that does not continue it.
    const int64_t limit = std::min<int64_t>(end, position + utf8Length(lead));
    while (after < limit && (static_cast<unsigned char>(document.charAt(after)) & 0xC0) == 0x80)
        ++after;
    *next = after;
    return x + cellWidth_;
}

double MonospaceWrapMeasurer::widestByte() const
{
    return tabSize_ * cellWidth_;
}

double MonospaceWrapMeasurer::plainByteWidth() const
{
    return cellWidth_;
}
