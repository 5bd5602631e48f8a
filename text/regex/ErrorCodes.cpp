/*
 * Turns negative error codes into English messages, and adds the offending pattern to a formatted
 * message. A code is looked up in one table; a few of its texts hold a "%n" slot, which is filled
 * with the name from the caller's ErrorInfo, shortened if long. The pattern printer works apart
 * from that table and shares only the hex helpers. Output goes into the caller's buffers and
 * nothing is allocated here, so the size limits below are what keep writes in bounds.
 */
#include "text/regex/ErrorCodes.h"

#include "text/regex/CodecDescriptor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct ErrorText {
    int code;
    const char* text;
};

const ErrorText errorTexts[] = {
    {-1, "mismatch"},
    {-2, "no support in this configuration"},
    {-5, "failed to allocate memory"},
    {-6, "undefined type (bug)"},
    {-11, "internal parser error (bug)"},
    {-12, "stack error (bug)"},
    {-13, "undefined bytecode (bug)"},
    {-14, "unexpected bytecode (bug)"},
    {-15, "match-stack limit over"},
    {-16, "pattern nested too deeply"},
    {-17, "match step limit over"},
    {-21, "default multibyte-encoding is not set"},
    {-22, "can't convert to wide-char on specified multibyte-encoding"},
    {-30, "invalid argument"},
    {-100, "end pattern at left brace"},
    {-101, "end pattern at left bracket"},
    {-102, "empty char-class"},
    {-103, "premature end of char-class"},
    {-104, "end pattern at escape"},
    {-105, "end pattern at meta"},
    {-106, "end pattern at control"},
    {-108, "invalid meta-code syntax"},
    {-109, "invalid control-code syntax"},
    {-110, "char-class value at end of range"},
    {-111, "char-class value at start of range"},
    {-112, "unmatched range specifier in char-class"},
    {-113, "target of repeat operator is not specified"},
    {-114, "target of repeat operator is invalid"},
    {-115, "nested repeat operator"},
    {-116, "unmatched close parenthesis"},
    {-117, "end pattern with unmatched parenthesis"},
    {-118, "end pattern in group"},
    {-119, "undefined group option"},
    {-121, "invalid POSIX bracket type"},
    {-122, "invalid pattern in look-behind"},
    {-123, "invalid repeat range {lower,upper}"},
    {-124, "invalid conditional pattern"},
    {-200, "too big number"},
    {-201, "too big number for repeat range"},
    {-202, "upper is smaller than lower in repeat range"},
    {-203, "empty range in char class"},
    {-204, "mismatch multibyte code length in char-class range"},
    {-205, "too many multibyte code ranges are specified"},
    {-206, "too short multibyte code string"},
    {-207, "too big backref number"},
    {-208, "invalid backref number/name"},
    {-209, "numbered backref/call is not allowed. (use name)"},
    {-210, "too short digits"},
    {-212, "too long wide-char value"},
    {-214, "group name is empty"},
    {-215, "invalid group name <%n>"},
    {-216, "invalid char in group name <%n>"},
    {-217, "undefined name <%n> reference"},
    {-218, "undefined group <%n> reference"},
    {-219, "multiplex defined name <%n>"},
    {-220, "multiplex definition name <%n> call"},
    {-221, "never ending recursion"},
    {-222, "group number is too big for capture history"},
    {-223, "invalid character property name {%n}"},
    {-224, "too many capture groups"},
    {-225, "too many repeat operators"},
    {-400, "invalid code point value"},
    {-401, "too big wide-char value"},
    {-402, "not supported encoding combination"},
    {-403, "invalid combination of options"},
    {-1001, "over thread pass limit count"},
};

// Must list exactly the codes whose table text holds "%n": other texts are copied verbatim, so a
// slot left out here would show up as a literal "%n".
bool hasNameSlot(int64_t code)
{
    return (code <= -215 && code >= -220) || code == -223;
}

// Bounds the output of errorCodeToText. The longest slotted text, that of -223, has 34 characters
// besides "%n"; with 27 for the name, 3 for the dots and the NUL, it needs 65 bytes.
constexpr int MaxEscapedName = 27;

// Fills from the last digit backwards, so short values get leading zeros and bits beyond the
// digits asked for are dropped. Writes no NUL; callers that need one add it.
void writeHex(char* out, uint32_t value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = hex[value & 0xf];
        value >>= 4;
    }
}

// The name as plain ASCII, at most 27 bytes; sets cut when it did not fit.
int escapeName(char* out, const ErrorInfo* info, bool* cut)
{
    *cut = false;
    // Without a usable name the slot stays empty and uncut, so -217 reads "undefined name <>
    // reference".
    if (!info || !info->codec || !info->name || info->nameEnd < info->name)
        return 0;
    const CodecDescriptor* codec = info->codec;
    const uint8_t* p = info->name;
    const uint8_t* end = info->nameEnd;
    // Where a character may be a single byte, the name's bytes are copied as they stand; only
    // wider encodings go through the escapes below.
    if (codec->minCharLength < 2) {
        const int64_t length = end - p;
        const int n = length > MaxEscapedName ? MaxEscapedName : static_cast<int>(length);
        std::memcpy(out, p, static_cast<size_t>(n));
        *cut = length > MaxEscapedName;
        return n;
    }
    int written = 0;
    while (p < end && written <= MaxEscapedName - 1) {
        const CodePoint code = codec->toCode(p, end);
        const int left = MaxEscapedName - written;
        if (code < 128) {
            out[written++] = static_cast<char>(code);
        } else if (code < 0x10000 || left < 10) {
            // A four-digit escape takes six bytes. Four of them fill 24 of the 27, so a fifth such
            // character stops here with p short of the end, which is what reports the cut.
            if (left < 6)
                break;
            out[written++] = '\\';
            out[written++] = 'x';
            writeHex(out + written, code & 0xffff, 4);
            written += 4;
        } else {
            out[written++] = '\\';
            out[written++] = 'x';
            writeHex(out + written, code, 8);
            written += 8;
        }
        const int length = codec->charLength(p);
        // A last character that claims more bytes than remain moves p just to the end, so the test
        // for a cut stays right.
        p += length > end - p ? end - p : length;
    }
    *cut = p < end;
    return written;
}

} // namespace

// Gives null for zero and positive values, which are not errors, and a generic text for a negative
// code that the table lacks.
const char* errorMessageFormat(int64_t code)
{
    if (code >= 0)
        return nullptr;
    for (const ErrorText& e : errorTexts) {
        if (e.code == code)
            return e.text;
    }
    return "undefined error code";
}

// Returns the length without the NUL. There is no size parameter: the caller must provide room for
// the longest message, 65 bytes with the present table and name limit. A code that is no error
// yields an empty string.
int errorCodeToText(char* out, int64_t code, const ErrorInfo* info)
{
    const char* format = errorMessageFormat(code);
    if (!format) {
        out[0] = '\0';
        return 0;
    }
    if (!hasNameSlot(code)) {
        const size_t n = std::strlen(format);
        std::memcpy(out, format, n + 1);
        return static_cast<int>(n);
    }
    int written = 0;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            out[written++] = *f;
            continue;
        }
        ++f;
        if (*f == '\0')
            break;
        if (*f == 'n') {
            bool cut = false;
            written += escapeName(out + written, info, &cut);
            if (cut) {
                std::memcpy(out + written, "...", 3);
                written += 3;
            }
        } else {
            // After a percent sign, a character other than 'n' is written as itself and the sign
            // is dropped.
            out[written++] = *f;
        }
    }
    out[written] = '\0';
    return written;
}

// Writes the formatted message, then the pattern as ": /.../" if it surely fits. When it doesn't,
// the message stands alone and the result is what vsnprintf gave, which may exceed the buffer if
// the message itself was truncated.
int formatWithPattern(char* out, size_t size, const CodecDescriptor* codec, const uint8_t* pattern,
                      const uint8_t* patternEnd, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    if (n < 0)
        n = -1;
    const int64_t patternLength = patternEnd - pattern;
    // Worst case, each pattern byte becomes a four-byte escape; ": /", the closing slash and the
    // NUL add five. A 20-character message with a 10-byte pattern thus needs 65 bytes: at size 64
    // the sum 20 + 40 + 4 reaches the size and the pattern is left out. The loop below relies on
    // this and checks no bounds of its own.
    if (static_cast<int64_t>(n) + patternLength * 4 + 4 >= static_cast<int64_t>(size) || n < 0)
        return n;
    char* s = out + n;
    *s++ = ':';
    *s++ = ' ';
    *s++ = '/';
    const uint8_t* p = pattern;
    while (p < patternEnd) {
        // A backslash is copied together with the character after it, so a slash the pattern
        // already escapes doesn't get a second backslash. A lone backslash at the end is kept and
        // ends the loop.
        if (*p == '\\') {
            *s++ = static_cast<char>(*p++);
            if (p >= patternEnd)
                break;
            int length = codec->charLength(p);
            while (length-- > 0 && p < patternEnd)
                *s++ = static_cast<char>(*p++);
        } else if (*p == '/') {
            *s++ = '\\';
            *s++ = '/';
            ++p;
        } else {
            const int length = codec->charLength(p);
            if (length == 1) {
                const CodePoint code = codec->toCode(p, patternEnd);
                // Spaces such as tabs and newlines stay as they are; other unprintable bytes
                // become escapes, so 0x01 shows as "\x01".
                if (codec->isCodeInCtype(code, CtypePrint) || codec->isCodeInCtype(code, CtypeSpace)) {
                    *s++ = static_cast<char>(*p);
                } else {
                    formatByteEscape(s, *p);
                    s += 4;
                }
                ++p;
            } else {
                for (int i = 0; i < length && p < patternEnd; ++i, ++p) {
                    // Multibyte characters stay readable in encodings that also have single-byte
                    // ones; in wider encodings each byte is escaped.
                    if (codec->minCharLength == 1) {
                        *s++ = static_cast<char>(*p);
                    } else {
                        formatByteEscape(s, *p);
                        s += 4;
                    }
                }
            }
        }
    }
    *s++ = '/';
    *s = '\0';
    return static_cast<int>(s - out);
}

void formatByteHex(char* out, uint8_t byte)
{
    writeHex(out, byte, 2);
    out[2] = '\0';
}

// Writes five bytes, NUL included. The pattern printer advances by four, so its next write
// replaces that NUL.
void formatByteEscape(char* out, uint8_t byte)
{
    out[0] = '\\';
    out[1] = 'x';
    writeHex(out + 2, byte, 2);
    out[4] = '\0';
}
