#pragma once

#include <cstddef>
#include <cstdint>

struct CodecDescriptor;

// Result codes of the regex engine: 0 success, -1 no match, other negative
// values are failures with the messages below.
enum RegexError : int {
    ErrorMismatch = -1,
    ErrorNoSupportInConfig = -2,
    ErrorMemory = -5,
    ErrorTypeBug = -6,
    ErrorParserBug = -11,
    ErrorStackBug = -12,
    ErrorUndefinedBytecode = -13,
    ErrorUnexpectedBytecode = -14,
    ErrorMatchStackLimitOver = -15,
    ErrorNestingTooDeep = -16,
    ErrorMatchStepLimitOver = -17,
    ErrorDefaultEncodingIsNotSet = -21,
    ErrorSpecifiedEncodingCantConvertToWideChar = -22,
    ErrorInvalidArgument = -30,
    ErrorEndPatternAtLeftBrace = -100,
    ErrorEndPatternAtLeftBracket = -101,
    ErrorEmptyCharClass = -102,
    ErrorPrematureEndOfCharClass = -103,
    ErrorEndPatternAtEscape = -104,
    ErrorEndPatternAtMeta = -105,
    ErrorEndPatternAtControl = -106,
    ErrorMetaCodeSyntax = -108,
    ErrorControlCodeSyntax = -109,
    ErrorCharClassValueAtEndOfRange = -110,
    ErrorCharClassValueAtStartOfRange = -111,
    ErrorUnmatchedRangeSpecifierInCharClass = -112,
    ErrorTargetOfRepeatOperatorNotSpecified = -113,
    ErrorTargetOfRepeatOperatorInvalid = -114,
    ErrorNestedRepeatOperator = -115,
    ErrorUnmatchedCloseParenthesis = -116,
    ErrorEndPatternWithUnmatchedParenthesis = -117,
    ErrorEndPatternInGroup = -118,
    ErrorUndefinedGroupOption = -119,
    ErrorInvalidPosixBracketType = -121,
    ErrorInvalidLookBehindPattern = -122,
    ErrorInvalidRepeatRangePattern = -123,
    ErrorInvalidConditionPattern = -124,
    ErrorTooBigNumber = -200,
    ErrorTooBigNumberForRepeatRange = -201,
    ErrorUpperSmallerThanLowerInRepeatRange = -202,
    ErrorEmptyRangeInCharClass = -203,
    ErrorMismatchCodeLengthInClassRange = -204,
    ErrorTooManyMultiByteRanges = -205,
    ErrorTooShortMultiByteString = -206,
    ErrorTooBigBackrefNumber = -207,
    ErrorInvalidBackref = -208,
    ErrorNumberedBackrefOrCallNotAllowed = -209,
    ErrorTooShortDigits = -210,
    ErrorTooLongWideCharValue = -212,
    ErrorEmptyGroupName = -214,
    ErrorInvalidGroupName = -215,
    ErrorInvalidCharInGroupName = -216,
    ErrorUndefinedNameReference = -217,
    ErrorUndefinedGroupReference = -218,
    ErrorMultiplexDefinedName = -219,
    ErrorMultiplexDefinitionNameCall = -220,
    ErrorNeverEndingRecursion = -221,
    ErrorGroupNumberOverForCaptureHistory = -222,
    ErrorInvalidCharPropertyName = -223,
    ErrorTooManyCaptureGroups = -224,
    ErrorTooManyRepeats = -225,
    ErrorInvalidCodePointValue = -400,
    ErrorTooBigWideCharValue = -401,
    ErrorNotSupportedEncodingCombination = -402,
    ErrorInvalidCombinationOfOptions = -403,
    ErrorOverThreadPassLimitCount = -1001,
};

// What a message with a name slot needs: the pattern's encoding and the
// offending name within the pattern bytes.
struct ErrorInfo {
    const CodecDescriptor* codec = nullptr;
    const uint8_t* name = nullptr;
    const uint8_t* nameEnd = nullptr;
};

// A buffer of this size holds any message that errorCodeToText writes.
constexpr size_t ErrorMessageBufferSize = 90;

// The static text of a code: "undefined error code" for a negative code
// without a text, null for 0 and above.
const char* errorMessageFormat(int64_t code);

// Writes the message (NUL-terminated) into a buffer of at least
// ErrorMessageBufferSize bytes and returns its length; a name slot is filled
// from the error information.
int errorCodeToText(char* out, int64_t code, const ErrorInfo* info);

// printf-style message followed by ": /pattern/" when the escaped pattern fits.
int formatWithPattern(char* out, size_t size, const CodecDescriptor* codec, const uint8_t* pattern,
                      const uint8_t* patternEnd, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 6, 7)))
#endif
    ;

// "%02x" and "\x%02x" of a byte; each writes a NUL after the text.
void formatByteHex(char* out, uint8_t byte);
void formatByteEscape(char* out, uint8_t byte);
