/*
 * Converts between UTF-8 and code points, and writes terminal rows out as UTF-8. decode trusts a
 * length already judged by sequenceLength, and appendCodePoint is its inverse for well-formed
 * characters. appendCells is the export path: a row without the Extended flag goes through an
 * ASCII run loop and appendUnits, a flagged row through writeUnits into room reserved up front.
 * Both routes join surrogates by the same rules, so a change to one of the twin helpers belongs in
 * the other too.
 */
#include "terminal/emulator/Utf8.h"

#include "terminal/emulator/TermLine.h"

namespace Utf8 {

// Masks strip the marker bits without checking them, so all length bytes must be present;
// sequenceLength can return more than is available for a character that was cut off. Example: E4
// B8 AD gives 0x4000 | 0xE00 | 0x2D = U+4E2D.
uint32_t decode(const unsigned char* p, int length)
{
    switch (length) {
    case 1:
        // Length 1 covers both ASCII and a byte that stands alone because it is broken; this test
        // tells them apart.
        return p[0] < 0x80 ? p[0] : 0xFFFD;
    case 2:
        return (uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
        return (uint32_t(p[0] & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
        return (uint32_t(p[0] & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6)
            | (p[3] & 0x3F);
    }
}

// Surrogates are not filtered here and would come out as three bytes, so appendUnits replaces them
// first. Example: U+00E9 becomes C3 A9.
void appendCodePoint(QByteArray& bytes, uint32_t cp)
{
    if (cp < 0x80) {
        bytes.append(char(cp));
    } else if (cp < 0x800) {
        bytes.append(char(0xC0 | (cp >> 6)));
        bytes.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        bytes.append(char(0xE0 | (cp >> 12)));
        bytes.append(char(0x80 | ((cp >> 6) & 0x3F)));
        bytes.append(char(0x80 | (cp & 0x3F)));
    } else {
        bytes.append(char(0xF0 | (cp >> 18)));
        bytes.append(char(0x80 | ((cp >> 12) & 0x3F)));
        bytes.append(char(0x80 | ((cp >> 6) & 0x3F)));
        bytes.append(char(0x80 | (cp & 0x3F)));
    }
}

// Pairs surrogates across the units of one cell; a lone surrogate becomes U+FFFD.
static void appendUnits(QByteArray& bytes, const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            appendCodePoint(bytes, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            appendCodePoint(bytes, 0xFFFD);
        } else {
            appendCodePoint(bytes, u);
        }
    }
}

// Does no bounds check: the caller must have up to four bytes free at out, and must go on from the
// returned position.
static char* writeCodePoint(char* out, uint32_t cp)
{
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

// appendUnits into room the caller made: at most three bytes per unit.
static char* writeUnits(char* out, const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            out = writeCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            out = writeCodePoint(out, 0xFFFD);
        } else {
            out = writeCodePoint(out, u);
        }
    }
    return out;
}

void appendCells(const TermLine& line, int start, int end, QByteArray& bytes)
{
    // Columns outside the line are clamped, and an empty range leaves bytes as it was.
    if (start < 0)
        start = 0;
    if (end > line.length())
        end = line.length();
    if (end <= start)
        return;
    const uint16_t* text = line.text.data();
    // Without this flag the cells are never looked at, so a second unit or a mark stored in an
    // unflagged line would be missing from the output.
    if (!line.has(TermLine::Extended)) {
        // The common row: plain ASCII, written a run at a time.
        int i = start;
        while (i < end) {
            int j = i;
            while (j < end && text[j] > 0 && text[j] < 0x80)
                ++j;
            if (j > i) {
                int at = bytes.size();
                // Growing once for the whole run avoids an append per character.
                bytes.resize(at + (j - i));
                char* out = bytes.data() + at;
                for (int k = i; k < j; ++k)
                    *out++ = char(text[k]);
                i = j;
                continue;
            }
            uint16_t u = text[i++];
            if (u == TermLine::WidePlaceholder)
                continue;
            if (u == 0)
                u = ' ';
            appendUnits(bytes, &u, 1);
        }
        return;
    }
    // Written in place: a byte at a time through the array costs more than
    // the conversion. A unit takes at most three bytes (a pair, four for two).
    const int64_t at = bytes.size();
    // Six bytes a cell cover its text unit and its second unit at three bytes each; 10 cells
    // reserve 60. Marks are not counted here.
    int64_t room = 6 * int64_t(end - start);
    bytes.resize(int(at + room));
    char* out = bytes.data() + at;
    for (int i = start; i < end; ++i) {
        uint16_t u = text[i];
        if (u == TermLine::WidePlaceholder)
            continue;
        const TermCell& cell = line.cells[size_t(i)];
        // Most cells hold one character of the basic plane and nothing more.
        if (!cell.second && !cell.extension && (u < 0xD800 || u >= 0xE000)) {
            out = writeCodePoint(out, u == 0 ? uint32_t(' ') : uint32_t(u));
            continue;
        }
        if (cell.extension) {
            // Marks may pile up past what the estimate allowed for.
            const int64_t used = out - (bytes.constData() + at);
            // Adding the worst case for these marks leaves the share of the later cells untouched.
            room += 3 * int64_t(cell.extension->size());
            bytes.resize(int(at + room));
            out = bytes.data() + at + used;
        }
        // Both units go into one call so that a surrogate pair split between text and second is
        // joined.
        uint16_t units[2] = {u == 0 ? uint16_t(' ') : u, cell.second};
        out = writeUnits(out, units, cell.second ? 2 : 1);
        if (cell.extension)
            out = writeUnits(out, cell.extension->data(), cell.extension->size());
    }
    // Cuts off the unused part of the estimate, which would otherwise trail the row as stray
    // bytes.
    bytes.resize(int(out - bytes.constData()));
}

} // namespace Utf8
