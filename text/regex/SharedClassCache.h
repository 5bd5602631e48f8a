#pragma once

// The classes of "\d" and "\s" (and any character type whose range list is
// long) outside brackets, built once per encoding and shared by every regex
// that uses them: their bits are set once and their range list is the
// encoding's static table itself. A shared class is read-only: its node is
// marked shared, freeNode keeps it, and nothing may change it in place.
// The cache has its own lock, so its first use is safe from any thread.

#include <cstdint>

struct CodecDescriptor;
struct Node;
using CodePoint = uint32_t;

// The shared class of ctype (negated or not) for the encoding, built on first
// use from the encoding's static range list and its single-byte limit; null
// when memory runs out.
Node* sharedCtypeClass(const CodecDescriptor* codec, int ctype, bool negated, const uint32_t* staticRanges,
                       CodePoint singleByteLimit);

// The shared class already built for the key, or null; for checks.
const Node* findSharedCtypeClass(const CodecDescriptor* codec, int ctype, bool negated);

// Frees every shared class and the table; the next use builds them again.
// Only when no compilation runs (the engine's end).
void freeSharedClasses();
