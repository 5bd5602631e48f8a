#pragma once

// What the tokenizer, the parser and the class parser share while one pattern
// is parsed. Internal to the engine's compiler.

#include <cstdint>

using CodePoint = uint32_t;

struct CodecDescriptor;
struct Node;
struct PatternSyntax;
namespace RegexEngine {
struct re_pattern_buffer;
}
#ifndef _REGEX_H
using RegexEngine::re_pattern_buffer;
#endif

// Deepest nesting of groups, classes and repeats a pattern may have; deeper
// patterns are rejected so that no recursion of the compiler can exhaust the
// stack.
constexpr int MaxParseDepth = 200;

struct ParseEnv {
    unsigned options;
    unsigned caseFoldFlags;
    const CodecDescriptor* codec;
    const PatternSyntax* syntax;
    uint32_t captureHistory;
    uint32_t btMemStart;
    uint32_t btMemEnd;
    uint32_t backrefedGroups;
    const uint8_t* pattern;
    const uint8_t* patternEnd;
    const uint8_t* errorText;
    const uint8_t* errorTextEnd;
    re_pattern_buffer* regex;
    int callCount;
    int groupCount;
    int namedGroupCount;
    int groupTableCapacity;
    Node* groupTableInline[8];
    Node** groupTableHeap;
    int depth;
    bool hasBackrefByNumber;
    bool hasCallByNumber;
    bool hasNumberedCondition;
    // Set when the pattern uses a construct that PCRE2 reads differently.
    bool pcreIncompatible;
    // Set when part of the pattern folds case in a Unicode encoding, where
    // the two fold alike only for ASCII patterns on ASCII text.
    bool pcreFoldsCase;
    // Set when the pattern uses a class ("\\w", "\\b", "\\s", "\\d") that
    // PCRE2 reads as ASCII and the engine as Unicode: alike on ASCII text only.
    bool pcreNeedsAscii;
    // Set when the pattern uses a construct whose meaning depends on the line ends.
    bool newlineSensitive;
    // Whether the item being parsed is the first of its branch.
    bool branchStart;

    Node** groupTable() { return groupTableHeap ? groupTableHeap : groupTableInline; }
};

enum TokenKind : int {
    TokenEnd = 0,
    TokenRawByte = 1,
    TokenChar = 2,
    TokenString = 3,
    TokenCodePoint = 4,
    TokenAnyChar = 5,
    TokenCharType = 6,
    TokenBackref = 7,
    TokenCall = 8,
    TokenAnchor = 9,
    TokenRepeat = 10,
    TokenInterval = 11,
    TokenAnyCharAnyTime = 12,
    TokenAlt = 13,
    TokenGroupOpen = 14,
    TokenGroupClose = 15,
    TokenClassOpen = 16,
    TokenQuoteOpen = 17,
    TokenProperty = 18,
    TokenLineBreak = 19,
    TokenGraphemeCluster = 20,
    TokenKeep = 21,
    TokenClassClose = 22,
    TokenClassRange = 23,
    TokenPosixBracketOpen = 24,
    TokenClassAnd = 25,
    TokenClassNestedOpen = 26,
};

struct PatternToken {
    int kind;
    bool escaped;
    int base; // 8 or 16 for numbers given as digits, else 0
    const uint8_t* backp; // start of the token's text
    CodePoint code;       // byte, character or code point
    int anchor;
    bool asciiRange;
    // Repeat and interval.
    int lower;
    int upper;
    bool greedy;
    bool possessive;
    // Back-reference.
    int backCount;
    int backRef1;
    const int* backRefs;
    bool byName;
    bool hasLevel;
    int level;
    // Call.
    const uint8_t* nameStart;
    const uint8_t* nameEnd;
    int callGroup;
    bool relative;
    // Character type and property.
    int ctype;
    bool negated;
};

// Notes that PCRE2's form spells the pattern's bytes [from, to) as spelling
// (the same class on ASCII text); the pattern is the engine's alone where
// that cannot be noted.
void notePcreSpelling(const uint8_t* from, const uint8_t* to, const char* spelling, ParseEnv* env);

// Tokenizer outside classes: the token kind, or a negative error code.
int fetchToken(PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env);
// Tokenizer inside classes.
int fetchClassToken(PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env);

// Number scanning shared by both tokenizers: the value, -1 for overflow or
// too few digits (the position is then left unchanged).
int64_t scanDecimal(const uint8_t** src, const uint8_t* end, const CodecDescriptor* codec);
int64_t scanHex(const uint8_t** src, const uint8_t* end, int minDigits, int maxDigits, const CodecDescriptor* codec,
                int* digitCount);
int64_t scanOctal(const uint8_t** src, const uint8_t* end, int maxDigits, const CodecDescriptor* codec);

// The value of a control escape ("\n", "\cX", "\M-x", ...) whose letter has
// been read; the letter itself when it is no control escape; or an error.
int64_t controlEscapeValue(CodePoint c, const uint8_t** src, const uint8_t* end, ParseEnv* env, bool inClass);

// A group name or number after "<" or "'" (read already).
int fetchName(CodePoint open, const uint8_t** src, const uint8_t* end, ParseEnv* env, bool isReference,
              bool isCall, const uint8_t** nameStart, const uint8_t** nameEnd, int* number, bool* isNumber,
              bool* relative, bool* hasLevel, int* level);

// Reads one character of the pattern: its code, and the position after it.
CodePoint patternFetch(const uint8_t** src, const uint8_t* end, const CodecDescriptor* codec);
bool patternPeekIs(const uint8_t* src, const uint8_t* end, const CodecDescriptor* codec, CodePoint c);

// Parses the pattern into a syntax tree.
int parseRegex(Node** root, ParseEnv* env, const uint8_t* pattern, const uint8_t* end, re_pattern_buffer* reg);
void freeParseEnv(ParseEnv* env);

// Group names: lookup by name bytes; the number of groups and their numbers.
int nameToGroupNumbers(re_pattern_buffer* reg, const uint8_t* name, const uint8_t* nameEnd, const int** numbers);
int addGroupName(ParseEnv* env, const uint8_t* name, const uint8_t* nameEnd, int group);
void freeNameTable(re_pattern_buffer* reg);
