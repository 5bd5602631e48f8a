/*
 * Carries a regex record from raw memory to release and holds the process-wide limits and defaults
 * that matching and compiling consult. A record is first initialised, then handed to the compiler;
 * on failure the allocating path frees it again. Records own malloc'd buffers and may link to
 * further records through their chain, so freeing, transferring and reducing all rest on one
 * routine that releases a record's contents but not the record itself. The rest answers class
 * membership for the matcher, by bit set or by binary search over code ranges.
 */
#include "text/regex/RegexRecord.h"

#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/ParseEnv.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/SharedClassCache.h"
#include "text/regex/SyntaxNode.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

unsigned caseFoldDefault = MultiCharFold;
// Atomic, so a limit may be changed while other threads read it; the readers load it relaxed
// because no other data is published through it.
std::atomic<uint32_t> stackLimit{DefaultMatchStackLimit};
std::atomic<uint64_t> stepLimit{DefaultMatchStepLimit};
std::atomic<bool> initialised{false};

} // namespace

int initRegexRecord(re_pattern_buffer* reg, unsigned options, const CodecDescriptor* encoding,
                    const PatternSyntax* syntax)
{
    if (!reg)
        return ErrorInvalidArgument;
    if (!encoding)
        return ErrorDefaultEncodingIsNotSet;
    if ((options & NoPlainCapture) && (options & ForcePlainCapture))
        return ErrorInvalidCombinationOfOptions;
    // Overwrites the pointers without freeing them, so a record that still owns buffers must go
    // through freeRegexBody first.
    std::memset(reg, 0, sizeof(re_pattern_buffer));
    initialised = true;
    reg->state = -2;
    reg->encoding = encoding;
    reg->syntax = syntax;
    options |= syntax->options;
    // Tested after the syntax's options are merged in, so that it also switches off a SingleLine
    // that came from the syntax.
    if (options & NegateSingleLine)
        options &= ~SingleLine;
    reg->options = options;
    reg->caseFoldFlag = caseFoldDefault;
    reg->optimizeKind = OptimizeNone;
    reg->dmax = InfiniteDistance;
    return 0;
}

// A failed compile leaves the record to the caller, who still has to free it.
int initAndCompileRegex(re_pattern_buffer* reg, const uint8_t* pattern, const uint8_t* patternEnd, unsigned options,
                        const CodecDescriptor* encoding, const PatternSyntax* syntax, ErrorInfo* info)
{
    int r = initRegexRecord(reg, options, encoding, syntax);
    if (r != 0)
        return r;
    return compileRegexProgram(reg, pattern, patternEnd, info);
}

int newRegexRecord(re_pattern_buffer** out, const uint8_t* pattern, const uint8_t* patternEnd, unsigned options,
                   const CodecDescriptor* encoding, const PatternSyntax* syntax, ErrorInfo* info)
{
    *out = nullptr;
    auto* reg = static_cast<re_pattern_buffer*>(std::malloc(sizeof(re_pattern_buffer)));
    if (!reg)
        return ErrorMemory;
    // initRegexRecord can refuse its arguments before it clears the record; zeroing here gives
    // freeRegexRecord null pointers instead of garbage on that path.
    std::memset(reg, 0, sizeof(re_pattern_buffer));
    const int r = initAndCompileRegex(reg, pattern, patternEnd, options, encoding, syntax, info);
    if (r != 0) {
        freeRegexRecord(reg);
        return r;
    }
    *out = reg;
    return 0;
}

// Releases what the record owns, including every chained record, but not the record itself, which
// may be embedded or reused. Null is accepted. The loop body runs once per call; the chain is
// followed by recursion.
void freeRegexBody(re_pattern_buffer* reg)
{
    while (reg) {
        std::free(reg->program);
        std::free(reg->exactStart);
        std::free(reg->forwardIntTable);
        std::free(reg->foldedBytes);
        std::free(reg->backwardTable);
        std::free(reg->repeatTable);
        freeNameTable(reg);
        reg->program = nullptr;
        reg->exactStart = reg->exactEnd = nullptr;
        reg->forwardIntTable = nullptr;
        reg->foldedBytes = nullptr;
        reg->backwardTable = nullptr;
        reg->repeatTable = nullptr;
        re_pattern_buffer* next = reg->chain;
        reg->chain = nullptr;
        if (next) {
            freeRegexBody(next);
            std::free(next);
        }
        reg = nullptr;
    }
}

void freeRegexRecord(re_pattern_buffer* reg)
{
    if (!reg)
        return;
    freeRegexBody(reg);
    std::free(reg);
}

// Moves ownership: the buffers and chain of from now belong to to, so only the shell of from is
// freed. The two must be different records, and from must come from malloc.
void transferRegex(re_pattern_buffer* to, re_pattern_buffer* from)
{
    freeRegexBody(to);
    std::memcpy(to, from, sizeof(re_pattern_buffer));
    std::free(from);
}

// The chain takes ownership of other, which must be malloc'd and not already linked here, or the
// chain would become a cycle.
void chainRegexAdd(re_pattern_buffer* reg, re_pattern_buffer* other)
{
    while (reg->chain)
        reg = reg->chain;
    reg->chain = other;
}

// Replaces the record's contents with those of the last one in its chain and frees the rest,
// keeping the address callers hold.
void chainRegexReduce(re_pattern_buffer* reg)
{
    if (!reg->chain)
        return;
    re_pattern_buffer* previous = reg;
    re_pattern_buffer* last = reg->chain;
    while (last->chain) {
        previous = last;
        last = last->chain;
    }
    // Unlinks the last record first; otherwise freeRegexBody would free it along with the chain
    // before it is copied.
    previous->chain = nullptr;
    freeRegexBody(reg);
    std::memcpy(reg, last, sizeof(re_pattern_buffer));
    std::free(last);
}

int64_t regexRecordSize(const re_pattern_buffer* reg)
{
    int64_t size = 0;
    for (; reg; reg = reg->chain) {
        size += static_cast<int64_t>(sizeof(re_pattern_buffer)) + reg->allocated + (reg->exactEnd - reg->exactStart);
        if (reg->forwardIntTable)
            size += 1024;
        if (reg->backwardTable)
            size += 1024;
        // Eight bytes per repeat id: a lower and an upper bound of four bytes each.
        size += 8 * static_cast<int64_t>(reg->repeatTableCapacity);
    }
    return size;
}

int64_t regionSize(const MatchRegion* region)
{
    return static_cast<int64_t>(sizeof(MatchRegion)) + 16 * static_cast<int64_t>(region ? region->allocated : 0);
}

const CodecDescriptor* regexEncoding(const re_pattern_buffer* reg) { return reg->encoding; }
unsigned regexOptions(const re_pattern_buffer* reg) { return reg->options; }
unsigned regexCaseFoldFlag(const re_pattern_buffer* reg) { return reg->caseFoldFlag; }
const PatternSyntax* regexSyntaxOf(const re_pattern_buffer* reg) { return reg->syntax; }
int regexGroupCount(const re_pattern_buffer* reg) { return reg->groupCount; }
int regexCaptureHistoryCount(const re_pattern_buffer* reg) { return __builtin_popcount(reg->captureHistoryMask); }

unsigned defaultCaseFoldFlag() { return caseFoldDefault; }

int setDefaultCaseFoldFlag(unsigned flag)
{
    caseFoldDefault = flag;
    return 0;
}

uint32_t matchStackLimit() { return stackLimit.load(std::memory_order_relaxed); }

int setMatchStackLimit(uint32_t entries)
{
    stackLimit = entries;
    return 0;
}

uint64_t matchStepLimit() { return stepLimit.load(std::memory_order_relaxed); }

int setMatchStepLimit(uint64_t steps)
{
    stepLimit = steps;
    return 0;
}

int regexEngineStart()
{
    initialised = true;
    return 0;
}

bool regexEngineInitialised() { return initialised; }

// The list holds a pair count, then inclusive (low, high) pairs in ascending order. The search
// finds the first pair whose high end is not below the code, then checks its low end. With {2, 10,
// 20, 30, 40}, code 25 settles on the pair 30..40 and fails there, while 50 ends at low = 2.
bool regexCodeInRangeList(const uint32_t* list, uint32_t code)
{
    uint32_t low = 0;
    uint32_t high = list[0];
    const uint32_t* pairs = list + 1;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (code > pairs[2 * mid + 1])
            low = mid + 1;
        else
            high = mid;
    }
    // The count is tested first, so a code above all pairs, or an empty list, reads no pair.
    return low < list[0] && code >= pairs[2 * low];
}

bool codeInClassWithLength(int charLength, uint32_t code, const Node* cc)
{
    bool found;
    if (charLength <= 1 && code < 256) {
        found = bitsetAt(cc->bits, static_cast<int>(code));
    } else {
        // A class without either list holds no such code, which a negated class then turns into a
        // match.
        const uint32_t* list = cc->ranges ? cc->ranges->data : cc->staticRanges;
        found = list && regexCodeInRangeList(list, code);
    }
    return found != ((cc->classFlags & ClassNegated) != 0);
}

bool codeInClass(const CodecDescriptor* encoding, uint32_t code, const Node* cc)
{
    // Length 2 stands for "not a single byte": where characters take at least two bytes, even
    // codes below 256 are looked up in the ranges rather than the bit set.
    const int length = encoding->minCharLength < 2 ? encoding->codeLength(code) : 2;
    return codeInClassWithLength(length, code, cc);
}

void copyEncodingRecord(CodecDescriptor* to, const CodecDescriptor* from)
{
    std::memcpy(to, from, sizeof(CodecDescriptor));
}

int formatBounded(char* buffer, size_t size, const char* format, va_list arguments)
{
    // The result is the full length the text needs, so a value of size or more means that the
    // buffer holds a cut copy.
    const int n = std::vsnprintf(buffer, size, format, arguments);
    return n < 0 ? -1 : n;
}

int regexEngineEnd()
{
    // The process-wide engine state: the shared classes and the pool of
    // recycled nodes; the Unicode tables are constant.
    freeSharedClasses();
    freeNodePool();
    initialised = false;
    return 0;
}
