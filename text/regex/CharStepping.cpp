/*
 * Walks text one character at a time, over bytes in memory or over a subject read through a
 * ByteReader, by combining two codec answers: a character's length and the head of the character
 * that holds a given byte. Forward walks add lengths; backward walks ask for the head at the byte
 * before the current one. The default codec pointer is the only state kept between calls.
 */
#include "text/regex/CharStepping.h"

#include "text/regex/ByteReader.h"
#include "text/regex/CodecDescriptor.h"

#include <atomic>

namespace {

inline bool singleByte(const CodecDescriptor* d)
{
    return d->maxCharLength == 1;
}

// A NUL character: minCharLength zero bytes in a row.
bool nulAt(const CodecDescriptor* d, const uint8_t* p)
{
    for (int i = 0; i < d->minCharLength; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

std::atomic<const CodecDescriptor*> defaultCodec{&CodecUtf8};

} // namespace

namespace {

// The length that the lead byte announces, reading nothing at or past end.
// Only UTF-16LE and GB18030 look at the byte after the lead: a lone last byte
// is half a unit in the one, a one-byte character in the other.
int announcedLength(const CodecDescriptor* d, const uint8_t* p, const uint8_t* end)
{
    if (end - p >= 2)
        return d->charLength(p);
    // One byte left of a UTF-16 unit still yields 2, which lies past end: boundedCharLength clamps
    // it and stepForward answers null.
    if (d->minCharLength > 1)
        return d->minCharLength;
    return d == &CodecGb18030 ? 1 : d->charLength(p);
}

} // namespace

// A cut character takes what is left: a three-byte lead with two bytes before end gives 2. At end
// the answer is 0, so a loop must test p < end itself or it would never advance.
int boundedCharLength(const CodecDescriptor* d, const uint8_t* p, const uint8_t* end)
{
    const int64_t left = end - p;
    if (left <= 0)
        return 0;
    const int length = announcedLength(d, p, end);
    return length > left ? static_cast<int>(left) : length;
}

const uint8_t* leftAdjust(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s)
{
    return d->charHead(start, s);
}

// Inside a character this gives the next head: with a three-byte character at offset 4, s at 5
// gives 7. The result is not checked against the text's end.
const uint8_t* rightAdjustCharHead(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s)
{
    const uint8_t* p = leftAdjust(d, start, s);
    return p < s ? p + d->charLength(p) : p;
}

const uint8_t* rightAdjustCharHeadWithPrev(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s,
                                           const uint8_t** prev)
{
    const uint8_t* p = leftAdjust(d, start, s);
    if (p < s) {
        if (prev)
            *prev = p;
        return p + d->charLength(p);
    }
    // Here s is already a head, so no character was crossed; null does not mean that none precedes
    // it.
    if (prev)
        *prev = nullptr;
    return p;
}

const uint8_t* pointerPrevCharHead(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s)
{
    return s > start ? leftAdjust(d, start, s - 1) : nullptr;
}

// Each round goes from s to the head of the character that holds the byte before it. Null when
// fewer than n characters precede s; s itself when n is 0.
const uint8_t* pointerStepBack(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s, int n)
{
    while (s && n-- > 0) {
        if (s <= start)
            return nullptr;
        s = leftAdjust(d, start, s - 1);
    }
    return s;
}

const uint8_t* stepForward(const CodecDescriptor* d, const uint8_t* p, const uint8_t* end, int n)
{
    for (int i = 0; i < n; ++i) {
        if (p >= end)
            return nullptr;
        p += announcedLength(d, p, end);
    }
    // Landing exactly on end counts; a last character cut by end overshoots it and gives null.
    return p <= end ? p : nullptr;
}

int64_t strLength(const CodecDescriptor* d, const uint8_t* p, const uint8_t* end)
{
    int64_t n = 0;
    while (p < end) {
        p += boundedCharLength(d, p, end);
        ++n;
    }
    return n;
}

int64_t strLengthNull(const CodecDescriptor* d, const uint8_t* s)
{
    int64_t n = 0;
    // Tested at character heads only, so in UTF-16LE the bytes 41 00 00 00 hold one character: 41
    // 00 is no NUL, the 00 00 after it is. Without such a terminator the walk has no bound.
    while (!nulAt(d, s)) {
        s += d->charLength(s);
        ++n;
    }
    return n;
}

int64_t strByteLengthNull(const CodecDescriptor* d, const uint8_t* s)
{
    const uint8_t* p = s;
    while (!nulAt(d, p))
        p += d->charLength(p);
    return p - s;
}

int64_t leftAdjustAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t s)
{
    return d->subjectCharHead(ctx, 0, s);
}

int64_t nextCharPosition(const CodecDescriptor* d, const ByteReader* ctx, int64_t s)
{
    return s + d->subjectCharLength(ctx, s);
}

int64_t rightAdjustCharHeadWithPrevAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t start, int64_t s,
                                      int64_t* prev)
{
    const int64_t p = d->subjectCharHead(ctx, start, s);
    if (p >= s) {
        if (prev)
            *prev = -1;
        return p;
    }
    if (prev)
        *prev = p;
    return p + d->subjectCharLength(ctx, p);
}

int64_t prevCharHeadAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t start, int64_t s)
{
    return s > start ? d->subjectCharHead(ctx, start, s - 1) : -1;
}

int64_t stepBackAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t s, int n)
{
    while (s != -1 && n-- > 0) {
        if (s <= 0)
            return -1;
        s = d->subjectCharHead(ctx, 0, s - 1);
    }
    return s;
}

int64_t strLengthAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t p, int64_t end)
{
    int64_t n = 0;
    while (p < end) {
        p += d->subjectCharLength(ctx, p);
        ++n;
    }
    return n;
}

int64_t strByteLengthNullAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t p)
{
    const int64_t start = p;
    for (;;) {
        bool nul = true;
        for (int i = 0; i < d->minCharLength && nul; ++i)
            nul = ctx->at(p + i) == 0;
        if (nul)
            return p - start;
        p += d->subjectCharLength(ctx, p);
    }
}

int64_t adjustToCharHead(const ByteReader* ctx, const CodecDescriptor* d, int64_t pos, bool forward)
{
    if (singleByte(d))
        return pos;
    const int64_t h = d->subjectCharHead(ctx, 0, pos);
    if (forward && h != pos)
        return h + d->subjectCharLength(ctx, h);
    return h;
}

// The position may lie inside a character: with a three-byte one at 10, pos 10 tests 11, finds
// head 10 and gives 13; pos 12 tests 13, already a head.
int64_t nextCharHead(const ByteReader* ctx, const CodecDescriptor* d, int64_t pos)
{
    if (singleByte(d))
        return pos + 1;
    const int64_t p = pos + 1;
    const int64_t h = d->subjectCharHead(ctx, 0, p);
    return h == p ? p : h + d->subjectCharLength(ctx, h);
}

// Inside a character this goes to the one before it: with heads at 0, 3 and 6, pos 7 gives 3,
// where prevCharHeadAt gives 6. At the start it stays at 0 instead of answering -1.
int64_t prevCharHead(const CodecDescriptor* d, const ByteReader* ctx, int64_t pos)
{
    if (singleByte(d))
        return pos - 1 > 0 ? pos - 1 : 0;
    const int64_t h = d->subjectCharHead(ctx, 0, pos);
    return h <= 0 ? 0 : d->subjectCharHead(ctx, 0, h - 1);
}

int charLengthAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t pos)
{
    return singleByte(d) ? 1 : d->subjectCharLength(ctx, pos);
}

// Both edges round outward: with three-byte characters at 0, 3 and 6, the range from 1 to 4 counts
// 2.
int64_t countChars(const CodecDescriptor* d, const ByteReader* ctx, int64_t from, int64_t to)
{
    if (singleByte(d))
        return to - from;
    int64_t p = d->subjectCharHead(ctx, 0, from);
    int64_t n = 0;
    while (p < to) {
        p += d->subjectCharLength(ctx, p);
        ++n;
    }
    return n;
}

CodePoint codePointAtSubject(const ByteReader* ctx, const CodecDescriptor* d, int64_t pos, int64_t end)
{
    if (singleByte(d))
        return ctx->at(pos);
    return d->subjectToCode(ctx, d->subjectCharHead(ctx, 0, pos), end);
}

bool isCtypeAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t pos, int64_t end, int ctype)
{
    return d->isCodeInCtype(codePointAtSubject(ctx, d, pos, end), ctype);
}

const CodecDescriptor* defaultEncoding()
{
    return defaultCodec.load(std::memory_order_acquire);
}

void setDefaultEncoding(const CodecDescriptor* d)
{
    // Pairs with the acquire load, so a thread that gets this pointer also sees what was written
    // before the store.
    defaultCodec.store(d, std::memory_order_release);
}
