#pragma once

#include <cstdint>

using CodePoint = uint32_t;

// Option bits of a pattern: the caller's options ORed with the syntax's own
// when a regex is set up; option groups change them inside the pattern.
enum RegexOption : unsigned {
    OptionNone = 0,
    IgnoreCase = 0x1,
    Extended = 0x2,
    DotMatchesNewline = 0x4,
    SingleLine = 0x8,
    FindLongest = 0x10,
    FindNotEmpty = 0x20,
    NegateSingleLine = 0x40,
    NoPlainCapture = 0x80,
    ForcePlainCapture = 0x100,
    NotBeginOfLine = 0x200,
    NotEndOfLine = 0x400,
    FlatRegion = 0x800,
    AsciiOnly = 0x1000,
    UnicodePosixBrackets = 0x2000,
    UnicodeWordBoundary = 0x4000,
    CrLfNewline = 0x8000,
    WholeWord = 0x10000,
    // "^" does not hold at the subject's end after its final line end (a
    // subject that is one line with its line end, as grammars read lines).
    NotBeginOfLineAtEnd = 0x20000,
    // "\b", "\B", "\<" and "\>" tell words by ASCII letters, digits and "_"
    // alone, while the classes stay those of the encoding (as grammars read them).
    AsciiWordBoundary = 0x40000,
};

// Which constructs a pattern may use. The parser asks this record for every
// operator, escape and group form.
struct PatternSyntax {
    uint32_t operators;
    uint32_t operators2;
    uint32_t behavior;
    uint32_t options;
    // Escape character, then any-char, zero-or-more, zero-or-one, one-or-more,
    // any-char-zero-or-more; 0 = none.
    CodePoint metaChars[6];
};

// `operators` bits.
enum SyntaxOperator : uint32_t {
    OpVariableMetaChars = 1u << 0,
    OpDotAnyChar = 1u << 1,
    OpAsteriskZeroInf = 1u << 2,
    OpEscAsteriskZeroInf = 1u << 3,
    OpPlusOneInf = 1u << 4,
    OpEscPlusOneInf = 1u << 5,
    OpQuestionZeroOne = 1u << 6,
    OpEscQuestionZeroOne = 1u << 7,
    OpBraceInterval = 1u << 8,
    OpEscBraceInterval = 1u << 9,
    OpVbarAlt = 1u << 10,
    OpEscVbarAlt = 1u << 11,
    OpParenGroup = 1u << 12,
    OpEscParenGroup = 1u << 13,
    OpEscAZBufAnchor = 1u << 14,
    OpEscCapitalGBeginAnchor = 1u << 15,
    OpDecimalBackref = 1u << 16,
    OpBracketClass = 1u << 17,
    OpEscWWord = 1u << 18,
    OpEscLtGtWordBeginEnd = 1u << 19,
    OpEscBWordBound = 1u << 20,
    OpEscSWhiteSpace = 1u << 21,
    OpEscDDigit = 1u << 22,
    OpLineAnchor = 1u << 23,
    OpPosixBracket = 1u << 24,
    OpLazyQuantifier = 1u << 25,
    OpEscControlChars = 1u << 26,
    OpEscCControl = 1u << 27,
    OpEscOctal3 = 1u << 28,
    OpEscXHex2 = 1u << 29,
    OpEscXBraceHex8 = 1u << 30,
};

// `operators2` bits.
enum SyntaxOperator2 : uint32_t {
    Op2EscCapitalQQuote = 1u << 0,
    Op2QMarkGroupEffect = 1u << 1,
    Op2OptionPerl = 1u << 2,
    Op2OptionRuby = 1u << 3,
    Op2PlusPossessiveRepeat = 1u << 4,
    Op2PlusPossessiveInterval = 1u << 5,
    Op2CClassSetOp = 1u << 6,
    Op2QMarkLtNamedGroup = 1u << 7,
    Op2EscKNamedBackref = 1u << 8,
    Op2EscGSubexpCall = 1u << 9,
    Op2AtMarkCaptureHistory = 1u << 10,
    Op2EscCapitalCBarControl = 1u << 11,
    Op2EscCapitalMBarMeta = 1u << 12,
    Op2EscVVtab = 1u << 13,
    Op2EscUHex4 = 1u << 14,
    Op2EscGnuBufAnchor = 1u << 15,
    Op2EscPBraceCharProperty = 1u << 16,
    Op2EscPBraceCircumflexNot = 1u << 17,
    Op2EscHXDigit = 1u << 19,
    Op2IneffectiveEscape = 1u << 20,
    Op2EscCapitalRLinebreak = 1u << 21,
    Op2EscCapitalXExtendedGrapheme = 1u << 22,
    Op2EscCapitalKKeep = 1u << 25,
    Op2EscGBraceBackref = 1u << 26,
    Op2QMarkSubexpCall = 1u << 27,
    Op2QMarkLParenIfElse = 1u << 29,
    Op2QMarkCapitalPName = 1u << 30,
};

// `behavior` bits.
enum SyntaxBehavior : uint32_t {
    ContextIndepRepeatOps = 1u << 0,
    ContextInvalidRepeatOps = 1u << 1,
    AllowUnmatchedCloseParen = 1u << 2,
    AllowInvalidInterval = 1u << 3,
    AllowIntervalLowAbbrev = 1u << 4,
    StrictCheckBackref = 1u << 5,
    DifferentLenAltLookBehind = 1u << 6,
    CaptureOnlyNamedGroup = 1u << 7,
    AllowMultiplexDefinitionName = 1u << 8,
    FixedIntervalIsGreedyOnly = 1u << 9,
    NotNewlineInNegativeCClass = 1u << 20,
    BackslashEscapeInCClass = 1u << 21,
    AllowEmptyRangeInCClass = 1u << 22,
    AllowDoubleRangeOpInCClass = 1u << 23,
    WarnCCOpNotEscaped = 1u << 24,
    WarnRedundantNestedRepeat = 1u << 25,
    ContextIndepAnchors = 1u << 31,
};

// The full regular-expression language, and the one that reads the whole
// pattern as literal text.
extern const PatternSyntax regexSyntax;
extern const PatternSyntax literalSyntax;
