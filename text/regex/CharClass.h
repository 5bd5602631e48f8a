#pragma once

// Class nodes of the syntax tree: bracket expressions, "\d", "\s", "\h",
// properties, set algebra on both halves, and case-fold widening.

#include <cstdint>

struct Node;
struct ParseEnv;
struct PatternToken;
struct RangeBuffer;
using CodePoint = uint32_t;

constexpr int MaxCodeRanges = 10000;
// "\d", "\s" and "\h" share one class per encoding from this many ranges on.
constexpr uint32_t SharedClassMinRanges = 8;

// Parses a bracket expression after its "["; the token after "]" is not fetched.
int parseCharClass(Node** out, const uint8_t** src, const uint8_t* end, ParseEnv* env);
// The class of "\d", "\s", "\h" and their negations.
int ctypeClassNode(Node** out, int ctype, bool negated, ParseEnv* env);
// "\p{name}" with the position right after "{" (or after "^"); reads up to "}".
int propertyClassNode(Node** out, bool negated, const uint8_t** src, const uint8_t* end, ParseEnv* env);
// Adds a character type to a class.
int addCtypeToClass(Node* cc, int ctype, bool negated, bool asciiOnly, ParseEnv* env);
// Adds one code point (as a bit or as a one-point range).
int addCodeToClass(Node* cc, CodePoint code, ParseEnv* env);
// Whether a non-negated class has exactly one member, and which.
bool classSingleMember(const Node* cc, CodePoint* code);
// Under IgnoreCase: widens the class by the case folds; may return an
// alternation of the class and multi-character strings.
int caseFoldWidenClass(Node** out, Node* cc, ParseEnv* env);
// The property name of "\p{...}" up to "}": its ctype or an error.
int propertyNameCtype(const uint8_t** src, const uint8_t* end, ParseEnv* env);

// Code-range buffers.
int addCodeRange(RangeBuffer** buffer, CodePoint from, CodePoint to);
void freeRangeBuffer(RangeBuffer* buffer);
bool classHasCode(const Node* cc, int charLength, CodePoint code); // before negation
