#pragma once

#include <cstdint>

struct ByteReader;
struct CodecDescriptor;
using CodePoint = uint32_t;

// Walking text one character at a time through a CodecDescriptor. Pointer
// forms walk bytes in memory (null = no position); subject forms walk a
// subject through its byte reader (a MatchContext) at 64-bit positions (-1 =
// no position). Heads are always found from a known boundary, never from the
// current position alone.

// ---- Pointer forms --------------------------------------------------------------
const uint8_t* leftAdjust(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s);
const uint8_t* rightAdjustCharHead(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s);
const uint8_t* rightAdjustCharHeadWithPrev(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s,
                                           const uint8_t** prev);
const uint8_t* pointerPrevCharHead(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s);
const uint8_t* pointerStepBack(const CodecDescriptor* d, const uint8_t* start, const uint8_t* s, int n);
const uint8_t* stepForward(const CodecDescriptor* d, const uint8_t* p, const uint8_t* end, int n);
int64_t strLength(const CodecDescriptor* d, const uint8_t* p, const uint8_t* end);
// Up to the first NUL character (minCharLength zero bytes at a character head).
int64_t strLengthNull(const CodecDescriptor* d, const uint8_t* s);
int64_t strByteLengthNull(const CodecDescriptor* d, const uint8_t* s);
// The length of the character at p, never beyond end (pattern readers use it).
int boundedCharLength(const CodecDescriptor* d, const uint8_t* p, const uint8_t* end);

// ---- Subject forms --------------------------------------------------------------
int64_t leftAdjustAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t s);
int64_t nextCharPosition(const CodecDescriptor* d, const ByteReader* ctx, int64_t s);
int64_t rightAdjustCharHeadWithPrevAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t start, int64_t s,
                                      int64_t* prev);
int64_t prevCharHeadAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t start, int64_t s);
int64_t stepBackAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t s, int n);
int64_t strLengthAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t p, int64_t end);
int64_t strByteLengthNullAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t p);

// ---- Context operations, for callers outside the engine ------------------------
int64_t adjustToCharHead(const ByteReader* ctx, const CodecDescriptor* d, int64_t pos, bool forward);
int64_t nextCharHead(const ByteReader* ctx, const CodecDescriptor* d, int64_t pos);
int64_t prevCharHead(const CodecDescriptor* d, const ByteReader* ctx, int64_t pos);
int charLengthAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t pos);
int64_t countChars(const CodecDescriptor* d, const ByteReader* ctx, int64_t from, int64_t to);
CodePoint codePointAtSubject(const ByteReader* ctx, const CodecDescriptor* d, int64_t pos, int64_t end);
bool isCtypeAt(const CodecDescriptor* d, const ByteReader* ctx, int64_t pos, int64_t end, int ctype);

// The engine's process-wide default encoding (UTF-8 until set).
const CodecDescriptor* defaultEncoding();
void setDefaultEncoding(const CodecDescriptor* d);
