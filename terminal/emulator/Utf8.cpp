#include "terminal/emulator/Utf8.h"

#include "terminal/emulator/TermLine.h"

namespace Utf8 {

int sequenceLength(const unsigned char* p, int64_t available)
{
    unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 1;
    }
    for (int i = 1; i < length; ++i) {
        if (i >= available)
            return length;
        unsigned char c = p[i];
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
            return 1;
    }
    return length;
}

uint32_t decode(const unsigned char* p, int length)
{
    switch (length) {
    case 1:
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
            appendCodePoint(bytes, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            appendCodePoint(bytes, 0xFFFD);
        } else {
            appendCodePoint(bytes, u);
        }
    }
}

void appendCells(const TermLine& line, int start, int end, QByteArray& bytes)
{
    if (start < 0)
        start = 0;
    if (end > line.length())
        end = line.length();
    if (end <= start)
        return;
    const uint16_t* text = line.text.data();
    if (!line.has(TermLine::Extended)) {
        // The common row: plain ASCII, written a run at a time.
        int i = start;
        while (i < end) {
            int j = i;
            while (j < end && text[j] > 0 && text[j] < 0x80)
                ++j;
            if (j > i) {
                int at = bytes.size();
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
    for (int i = start; i < end; ++i) {
        uint16_t u = text[i];
        if (u == TermLine::WidePlaceholder)
            continue;
        const TermCell& cell = line.cells[size_t(i)];
        uint16_t units[2] = {u == 0 ? uint16_t(' ') : u, cell.second};
        appendUnits(bytes, units, cell.second ? 2 : 1);
        if (cell.extension)
            appendUnits(bytes, cell.extension->data(), cell.extension->size());
    }
}

} // namespace Utf8
