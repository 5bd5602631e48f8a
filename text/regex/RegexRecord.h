#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct CodecDescriptor;
struct ErrorInfo;
struct HashTable;
struct MatchRegion;
struct Node;
struct PatternSyntax;

// Search strategies of a compiled regex.
enum OptimizeKind : int {
    OptimizeNone = 0,
    OptimizeExact = 1,
    OptimizeExactSunday = 2,
    OptimizeExactSundayByChars = 3,
    OptimizeExactFolded = 4,
    OptimizeMap = 5,
    OptimizeFoldedSunday = 6,
    OptimizeFoldedSundayByChars = 7,
};

// Search anchor bits (the anchor types of the syntax tree that the search uses).
enum SearchAnchor : int {
    AnchorSubjectBegin = 1,
    AnchorLineBegin = 2,
    AnchorSearchStart = 4,
    AnchorSubjectEnd = 8,
    AnchorSubjectEndOrFinalNewline = 16,
    AnchorLineEnd = 32,
    AnchorLookBehindPresent = 0x1000,
    AnchorLeadingAnyStar = 0x4000,
    AnchorLeadingAnyStarDotAll = 0x8000,
};

constexpr uint32_t InfiniteDistance = 0xFFFFFFFFu;
constexpr int32_t InfiniteRepeat = 0x7FFFFFFF;
constexpr int ExactStringMax = 24;
// How many "m" letters of option groups a pattern may have and still be read
// by PCRE2 (which spells them "s"); more make it the engine's alone.
constexpr int DotLetterSlots = 8;
// How many stretches a pattern may have that PCRE2's form spells otherwise
// (property names, hex-digit escapes); more make it the engine's alone. A
// C++ grammar's pattern spells "\\h" three dozen times.
constexpr int PropertySpellingSlots = 48;

// How many calls of a group a pattern may have and still be read by PCRE2;
// a C++ grammar's pattern calls its template-argument group four times.
constexpr int CallSpellingSlots = 16;

// A call of a group ("\\g<18>", "\\g<name>") that PCRE2's form spells
// "(?18)": at and length place the call in the pattern.
struct PcreCallSpelling {
    uint32_t at;
    uint32_t length;
    int32_t group;
};

// A stretch of the pattern (the name "upper" of "\\p{upper}", the escape
// "\\h") and PCRE2's spelling of the same class on ASCII text.
struct PcrePropertySpelling {
    uint32_t at;
    uint32_t length;
    const char* name;
};

// The record lives in a namespace of its own: the C library's POSIX regex
// header (which test frameworks include) defines a struct of the same name.
namespace RegexEngine {

// A compiled regex: its program and everything the matcher and the search
// need. Read-only while matching, except the backward skip table, which the
// first backward search that needs it builds.
struct re_pattern_buffer {
    uint8_t* program;
    uint32_t used;
    uint32_t allocated;
    int32_t state; // 0 compiled, -1 compiling, -2 initialised
    int32_t groupCount;
    int32_t repeatCount;
    int32_t emptyCheckCount;
    int32_t reserved;
    int32_t callCount;
    uint32_t captureHistoryMask;
    uint32_t startNeedsStackMask;
    uint32_t endNeedsStackMask;
    int32_t popLevel;
    int32_t repeatTableCapacity;
    int32_t* repeatTable; // (lower, upper) pairs per repeat id
    const CodecDescriptor* encoding;
    unsigned options;
    const PatternSyntax* syntax;
    unsigned caseFoldFlag;
    HashTable* nameTable;
    int32_t optimizeKind;
    int32_t thresholdLength;
    int32_t anchor;
    uint32_t anchorMinDistance;
    uint32_t anchorMaxDistance;
    int32_t subAnchor;
    uint8_t* exactStart;
    uint8_t* exactEnd;
    uint8_t map[256];
    int32_t* forwardIntTable;
    // The folded form of every byte, for the folded Sunday search of
    // single-byte encodings whose folding keeps lengths.
    uint8_t* foldedBytes;
    int32_t* backwardTable;
    uint32_t dmin;
    uint32_t dmax;
    // A string every match holds at least requiredDistance bytes past its
    // start, beside the one the search scans for (empty when none, or when
    // it is that one): where it occurs no more, no later start can match.
    // Its bytes stand as they are in the text, or it is ASCII folded to
    // lower case: requiredFolded is how RequiredString looks for it.
    uint8_t requiredLength;
    uint8_t requiredFolded;
    uint8_t requiredString[ExactStringMax];
    uint32_t requiredDistance;
    re_pattern_buffer* chain;
    // Whether the pattern uses only constructs that PCRE2 reads the same way
    // (set by the parser; the facade builds a PCRE2 form only then).
    uint8_t pcreCompatible;
    // Whether PCRE2 reads it alike only on ASCII text (Unicode classes).
    uint8_t pcreNeedsAscii;
    // Whether a part of it folds case in a Unicode encoding ("(?i)"): PCRE2
    // reads that alike only for ASCII patterns on ASCII text.
    uint8_t pcreFoldsCase;
    // Pattern offsets of the option letters "m" (dot matches line ends),
    // which PCRE2's form must spell "s".
    uint8_t pcreDotLetterCount;
    uint32_t pcreDotLetterAt[DotLetterSlots];
    // Stretches PCRE2's form spells its own way, in pattern order.
    uint8_t pcrePropertyCount;
    PcrePropertySpelling pcreProperties[PropertySpellingSlots];
    // Calls PCRE2's form spells by group number, in pattern order.
    uint8_t pcreCallCount;
    PcreCallSpelling pcreCalls[CallSpellingSlots];
    // Whether PCRE2's form, finding the same matches, may leave other values
    // in groups that calls set.
    uint8_t pcreGroupsApart;
    // How far past a match start the matcher may read, or -1 when unbounded.
    int64_t maxReach;
    // Whether ".", "^", "$" or "\\Z" occur, whose meaning depends on the line ends.
    uint8_t newlineSensitive;
    // Whether a look-ahead holds a greedy ".*" whose failures a StarMemo may
    // keep: nothing in the program depends on what a match took before (no
    // back-references, conditions, calls, counted repeats, empty checks, "\\G").
    uint8_t lookAheadStarMemo;
    // Whether only loops other than ".*" keep failures (OpLoopMemo): on a
    // short line the fast path's attempts, each reading the rest of it, cost
    // less than the engine's; the memo pays from StarMemo::LongLineBytes on.
    uint8_t memoLongLinesOnly;
    // Whether startMap holds every byte that can begin a match: kept beside
    // an exact string that may lie anywhere after the start, so that the
    // positions it rules out are not tried.
    uint8_t hasStartMap;
    uint8_t startMap[256];
    // Whether each byte is a word character where one byte is one
    // character (single-byte encodings; ASCII in UTF-8).
    uint8_t wordBytes[256];
};

} // namespace RegexEngine

#ifndef _REGEX_H
// Engine sources name the record without its namespace; a file that includes
// the POSIX header too must write RegexEngine::re_pattern_buffer.
using RegexEngine::re_pattern_buffer;
#endif

// Group names of a regex: one entry per name, with the group numbers in
// order of definition.
struct NameEntry {
    uint8_t* name; // NUL-terminated copy
    int nameLength;
    int groupCount;
    int capacity;
    int* groups;
};

// ---- Record life --------------------------------------------------------------
int initRegexRecord(RegexEngine::re_pattern_buffer* reg, unsigned options, const CodecDescriptor* encoding,
                    const PatternSyntax* syntax);
// Parses, prepares and compiles the pattern into an initialised record.
int compileRegexProgram(RegexEngine::re_pattern_buffer* reg, const uint8_t* pattern, const uint8_t* patternEnd, ErrorInfo* info);
int newRegexRecord(RegexEngine::re_pattern_buffer** out, const uint8_t* pattern, const uint8_t* patternEnd, unsigned options,
                   const CodecDescriptor* encoding, const PatternSyntax* syntax, ErrorInfo* info);
int initAndCompileRegex(RegexEngine::re_pattern_buffer* reg, const uint8_t* pattern, const uint8_t* patternEnd, unsigned options,
                        const CodecDescriptor* encoding, const PatternSyntax* syntax, ErrorInfo* info);
void freeRegexBody(RegexEngine::re_pattern_buffer* reg);
void freeRegexRecord(RegexEngine::re_pattern_buffer* reg);
void transferRegex(RegexEngine::re_pattern_buffer* to, RegexEngine::re_pattern_buffer* from);
void chainRegexAdd(RegexEngine::re_pattern_buffer* reg, RegexEngine::re_pattern_buffer* other);
void chainRegexReduce(RegexEngine::re_pattern_buffer* reg);
int64_t regexRecordSize(const RegexEngine::re_pattern_buffer* reg);
int64_t regionSize(const MatchRegion* region);

// ---- Accessors ----------------------------------------------------------------
const CodecDescriptor* regexEncoding(const RegexEngine::re_pattern_buffer* reg);
unsigned regexOptions(const RegexEngine::re_pattern_buffer* reg);
unsigned regexCaseFoldFlag(const RegexEngine::re_pattern_buffer* reg);
const PatternSyntax* regexSyntaxOf(const RegexEngine::re_pattern_buffer* reg);
int regexGroupCount(const RegexEngine::re_pattern_buffer* reg);
int regexCaptureHistoryCount(const RegexEngine::re_pattern_buffer* reg);

// ---- Process-wide values ------------------------------------------------------
unsigned defaultCaseFoldFlag();
int setDefaultCaseFoldFlag(unsigned flag);
// Back-tracking stack entries one match may use; 0 means unlimited. The
// default is finite so that a runaway pattern ends in an error.
constexpr uint32_t DefaultMatchStackLimit = 4 * 1024 * 1024;
uint32_t matchStackLimit();
int setMatchStackLimit(uint32_t entries);
// Back-tracking steps one start position may take before the match gives up
// with an error; 0 means unlimited.
constexpr uint64_t DefaultMatchStepLimit = 10'000'000;
uint64_t matchStepLimit();
int setMatchStepLimit(uint64_t steps);
int regexEngineStart();
int regexEngineEnd();
bool regexEngineInitialised();

// ---- Class membership used by the matcher -------------------------------------
bool regexCodeInRangeList(const uint32_t* list, uint32_t code);
bool codeInClassWithLength(int charLength, uint32_t code, const Node* classNode);
bool codeInClass(const CodecDescriptor* encoding, uint32_t code, const Node* classNode);

void copyEncodingRecord(CodecDescriptor* to, const CodecDescriptor* from);
// Formats like the C library's bounded formatter: the length, or -1.
int formatBounded(char* buffer, size_t size, const char* format, va_list arguments);
