// UTF-16 and UTF-32 in both byte orders.

#include "text/regex/EncodingSupport.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/UnicodeCharData.h"

using namespace encoding;

namespace {

// All these characters fit in one UTF-16 unit, so testing a single unit is enough in both widths.
inline bool isWideNewline(CodePoint c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Operations on code units of Width bytes (2 or 4) in one byte order.
template <int Width, bool BigEndian, const CodecDescriptor* Self>
struct Wide {
    template <typename Bytes>
    static CodePoint unitAt(Bytes bytes, int64_t i)
    {
        CodePoint v = 0;
        for (int k = 0; k < Width; ++k) {
            // The first byte is the most significant in big-endian order: for two bytes the shifts
            // are 8 and 0, and in little-endian order 0 and 8. writeUnit uses the same shifts in
            // reverse.
            const int shift = BigEndian ? 8 * (Width - 1 - k) : 8 * k;
            v |= static_cast<CodePoint>(bytes(i + k)) << shift;
        }
        return v;
    }

    // The byte of a UTF-16 unit that holds its high bits.
    template <typename Bytes>
    static uint8_t highByte(Bytes bytes, int64_t i)
    {
        // Meant for two-byte units, as the offset of the high byte shows; the callers deal with
        // Width 4 before they get here.
        return bytes(BigEndian ? i : i + 1);
    }

    static void writeUnit(CodePoint unit, uint8_t* out)
    {
        for (int k = 0; k < Width; ++k) {
            const int shift = BigEndian ? 8 * (Width - 1 - k) : 8 * k;
            out[k] = static_cast<uint8_t>(unit >> shift);
        }
    }

    template <typename Bytes>
    static int lengthAt(Bytes bytes, int64_t i)
    {
        if (Width == 4)
            return 4;
        const uint8_t high = highByte(bytes, i);
        // A high byte of D8 to DB marks a high surrogate, which counts as a pair of four bytes.
        // The second unit is not examined, and a low surrogate on its own counts as two bytes.
        return high >= 0xD8 && high <= 0xDB ? 4 : 2;
    }

    static int charLength(const uint8_t* p) { return lengthAt(MemoryBytes{p}, 0); }
    static int subjectCharLength(const ByteReader* reader, int64_t position)
    {
        return lengthAt(SubjectBytes{reader}, position);
    }

    static bool isNewline(const uint8_t* p, const uint8_t* end)
    {
        // The length test must come first, since unitAt reads Width bytes.
        return end - p >= Width && isWideNewline(unitAt(MemoryBytes{p}, 0));
    }
    static bool subjectIsNewline(const ByteReader* reader, int64_t position, int64_t end)
    {
        return end - position >= Width && isWideNewline(unitAt(SubjectBytes{reader}, position));
    }

    template <typename Bytes>
    static CodePoint decode(Bytes bytes, int64_t i, bool secondUnitAvailable)
    {
        const CodePoint unit = unitAt(bytes, i);
        // The constant is (0xD800 << 10) + 0xDC00 - 0x10000, so one subtraction removes both
        // surrogate bases and adds the offset of the upper planes. D83D DE00 gives 0x360F400 +
        // 0xDE00 - 0x35FDC00 = 0x1F600. The second unit is combined whatever its value.
        if (Width == 2 && unit >= 0xD800 && unit <= 0xDBFF && secondUnitAvailable)
            return (unit << 10) + unitAt(bytes, i + 2) - 0x35FDC00;
        return unit;
    }

    static CodePoint toCode(const uint8_t* p, const uint8_t* end)
    {
        if (end - p < Width)
            return 0;
        // With fewer than four bytes left, a high surrogate has no partner and decodes to its own
        // value.
        return decode(MemoryBytes{p}, 0, end - p >= 4);
    }
    static CodePoint subjectToCode(const ByteReader* reader, int64_t position, int64_t)
    {
        // The end is ignored, so a high surrogate is combined with the two bytes that follow it.
        return decode(SubjectBytes{reader}, position, true);
    }

    static int codeLength(CodePoint code) { return Width == 2 && code < 0x10000 ? 2 : 4; }

    static int codeToBytes(CodePoint code, uint8_t* out)
    {
        // UTF-32 writes any value as it is; in UTF-16 a code below 0x10000 is one unit, surrogate
        // values included.
        if (Width == 4 || code < 0x10000) {
            writeUnit(code, out);
            return Width;
        }
        if (code > 0x10FFFF)
            return ErrorInvalidCodePointValue;
        // 0x1F600 less 0x10000 is 0xF600, whose upper bits are 0x3D, giving D83D. The lower ten
        // bits, 0x200, give DE00; they need no subtraction because 0x10000 is a multiple of 0x400.
        writeUnit(0xD800 + ((code - 0x10000) >> 10), out);
        writeUnit(0xDC00 + (code & 0x3FF), out + 2);
        return 4;
    }

    template <typename Bytes>
    static int writeFolded(Bytes bytes, int64_t i, int length, uint8_t* out)
    {
        // A high surrogate cut short by the end of a pattern is folded alone.
        const CodePoint code = decode(bytes, i, length == 4);
        if (code < 0x80) {
            writeUnit(asciiLower(code), out);
            return Width;
        }
        CodePoint folded[3];
        const int count = unicode::foldCode(code, folded);
        // Copying the source bytes instead of encoding the code again keeps unpaired surrogates
        // and out-of-range values unchanged.
        if (count == 0) {
            for (int k = 0; k < length; ++k)
                out[k] = bytes(i + k);
            return length;
        }
        int written = 0;
        for (int k = 0; k < count; ++k) {
            // codeToBytes can return an error code instead of a length; adding just positive
            // results keeps written a valid offset.
            const int n = codeToBytes(folded[k], out + written);
            if (n > 0)
                written += n;
        }
        return written;
    }

    static int foldCase(int, const uint8_t** p, const uint8_t* end, uint8_t* out)
    {
        const int64_t left = end - *p;
        // At the end itself left is 0, so nothing is written and the result is 0.
        if (left < Width) {
            // A unit cut short by the end of the pattern is copied as it stands.
            for (int64_t k = 0; k < left; ++k)
                out[k] = (*p)[k];
            *p = end;
            return static_cast<int>(left > 0 ? left : 0);
        }
        int length = charLength(*p);
        // A high surrogate with two or three bytes left is reduced to one unit. That keeps
        // writeFolded from reading its partner beyond the end, and the remaining bytes are left
        // for the next call.
        if (length > left)
            length = Width;
        const int written = writeFolded(MemoryBytes{*p}, 0, length, out);
        *p += length;
        return written;
    }

    // Measures the character by its first unit alone and moves *position by that length; the
    // number of bytes written may differ.
    static int subjectFoldCase(const ByteReader* reader, int, int64_t* position, int64_t, uint8_t* out)
    {
        const int length = subjectCharLength(reader, *position);
        const int written = writeFolded(SubjectBytes{reader}, *position, length, out);
        *position += length;
        return written;
    }

    static int caseFoldsOfString(int flags, const uint8_t* p, const uint8_t* end, CaseFoldItem* items)
    {
        return unicode::caseFoldsOfString(Self, flags, p, end, items);
    }

    static int ctypeRanges(int ctype, CodePoint* singleByteLimit, const CodeRangeList** ranges)
    {
        const int r = unicode::ctypeRanges(ctype, singleByteLimit, ranges);
        // No character of these encodings is a single byte, so the limit is 0 and no code falls
        // below it.
        if (r == 0)
            *singleByteLimit = 0;
        return r;
    }

    template <typename Bytes>
    static int64_t head(Bytes bytes, int64_t start, int64_t s)
    {
        if (s <= start)
            return s;
        // Rounds the distance down to a multiple of four: 7 bytes after start becomes 4. Alignment
        // is counted from start, which must therefore be a unit boundary itself.
        if (Width == 4)
            return start + ((s - start) & ~int64_t(3));
        // An odd distance points at the second byte of a unit. This must be settled before
        // highByte is asked, or it would read bytes of two different units.
        if ((s - start) & 1)
            --s;
        const uint8_t high = highByte(bytes, s);
        // A low surrogate belongs to the unit before it, so the head is two bytes back, provided
        // that unit lies at or after start. The earlier unit is not checked for being a high
        // surrogate.
        if (high >= 0xDC && high <= 0xDF && s > start + 1)
            s -= 2;
        return s;
    }

    static const uint8_t* charHead(const uint8_t* start, const uint8_t* s)
    {
        if (s <= start)
            return s;
        return start + head(MemoryBytes{start}, 0, s - start);
    }
    static int64_t subjectCharHead(const ByteReader* reader, int64_t start, int64_t s)
    {
        return head(SubjectBytes{reader}, start, s);
    }

};

} // namespace

// A record passes its own address to the template inside its own initializer, which works because
// a variable is in scope there. The values are positional and follow the member order of
// CodecDescriptor; 4 and Width are the longest and shortest character in bytes.
#define WIDE_RECORD(Record, Width, BigEndian, Name)                                                \
    const CodecDescriptor Record = {                                                               \
        Wide<Width, BigEndian, &Record>::charLength,                                               \
        Wide<Width, BigEndian, &Record>::subjectCharLength,                                        \
        Name, 4, Width,                                                                            \
        Wide<Width, BigEndian, &Record>::isNewline,                                                \
        Wide<Width, BigEndian, &Record>::subjectIsNewline,                                         \
        Wide<Width, BigEndian, &Record>::toCode,                                                   \
        Wide<Width, BigEndian, &Record>::subjectToCode,                                            \
        Wide<Width, BigEndian, &Record>::codeLength,                                               \
        Wide<Width, BigEndian, &Record>::codeToBytes,                                              \
        Wide<Width, BigEndian, &Record>::foldCase,                                                 \
        Wide<Width, BigEndian, &Record>::subjectFoldCase,                                          \
        unicode::applyAllCaseFolds,                                                                \
        Wide<Width, BigEndian, &Record>::caseFoldsOfString,                                        \
        unicode::propertyNameToCtype,                                                              \
        unicode::isCodeInCtype,                                                                    \
        Wide<Width, BigEndian, &Record>::ctypeRanges,                                              \
        Wide<Width, BigEndian, &Record>::charHead,                                                 \
        Wide<Width, BigEndian, &Record>::subjectCharHead,                                          \
        neverTrue, CodecUnicode}

WIDE_RECORD(CodecUtf16LE, 2, false, "UTF-16LE");
WIDE_RECORD(CodecUtf16BE, 2, true, "UTF-16BE");
WIDE_RECORD(CodecUtf32LE, 4, false, "UTF-32LE");
WIDE_RECORD(CodecUtf32BE, 4, true, "UTF-32BE");
