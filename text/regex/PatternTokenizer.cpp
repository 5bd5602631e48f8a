// Cuts a pattern, outside bracket classes, into tokens under a syntax record.

#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/ParseEnv.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/SyntaxBits.h"
#include "text/regex/SyntaxNode.h"

namespace {

// Highest count accepted for either bound of an interval: "{100000}" passes and "{100001}" is an
// error.
constexpr int64_t MaxRepeat = 100000;
// A larger decimal after a backslash is not taken as a back-reference, however many groups have
// opened.
constexpr int MaxBackrefNumber = 1000;

bool isDigit(CodePoint c) { return c >= '0' && c <= '9'; }
bool isHexDigit(CodePoint c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that isHexDigit accepted. Setting bit 0x20 folds capitals to small letters:
// 'F' is 0x46, becomes 0x66, and 'f' - 'a' + 10 gives 15.
int hexValue(CodePoint c) { return isDigit(c) ? int(c - '0') : (c | 0x20) - 'a' + 10; }

bool isWordCode(const CodecDescriptor* codec, CodePoint c) { return codec->isCodeInCtype(c, CtypeWord); }

// Interval "{n,m}" after "{": 0 when it is one (token filled), 1 when the
// text is no interval and stands for itself, or an error.
int fetchInterval(PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    // All reading goes through this copy. The caller's position is written back just before the
    // successful return, so after a 1 or an error it still stands right behind "{" and the brace
    // can be read as plain text.
    const uint8_t* p = *src;
    const bool syntaxAllowsInvalid = isBehavior(env, AllowInvalidInterval);
    if (p >= end) {
        if (syntaxAllowsInvalid)
            return 1;
        return ErrorEndPatternAtLeftBrace;
    }
    // When the syntax insists on valid intervals, a brace directly followed by group or
    // alternation syntax is reported as an unfinished brace rather than as a malformed range.
    if (!syntaxAllowsInvalid) {
        const CodePoint c = codec->toCode(p, end);
        if (c == ')' || c == '(' || c == '|')
            return ErrorEndPatternAtLeftBrace;
    }
    bool lowerOmitted = false;
    // A result below zero means the number exceeded INT32_MAX. Size is checked before the closing
    // brace is seen, so an oversized number is an error even under a syntax that would accept a
    // malformed interval as text.
    int64_t low = scanDecimal(&p, end, codec);
    if (low < 0)
        return ErrorTooBigNumberForRepeatRange;
    if (low > MaxRepeat)
        return ErrorTooBigNumberForRepeatRange;
    // An unmoved position means there were no digits, which the returned 0 alone cannot tell from
    // a written "0". With the abbreviation allowed, "{,5}" reads as 0 to 5.
    if (p == *src) {
        if (isBehavior(env, AllowIntervalLowAbbrev)) {
            low = 0;
            lowerOmitted = true;
        } else {
            goto invalid;
        }
    }
    {
        // Without a comma the upper bound stays equal to the lower, so "{3}" becomes 3 to 3.
        int64_t up = low;
        if (p >= end)
            goto invalid;
        {
            // Looks one character ahead on a copy. A comma is consumed by moving p, while anything
            // else is left in place for the closing-brace check below.
            const uint8_t* q = p;
            CodePoint c = patternFetch(&q, end, codec);
            if (c == ',') {
                p = q;
                const uint8_t* before = p;
                up = scanDecimal(&p, end, codec);
                if (up < 0 || up > MaxRepeat)
                    return ErrorTooBigNumberForRepeatRange;
                // A comma with no number after it leaves the range open, so "{3,}" is 3 to
                // infinity. With both numbers missing, "{,}" is no interval.
                if (p == before) {
                    if (lowerOmitted)
                        goto invalid;
                    up = QuantifierInfinite;
                }
            } else if (lowerOmitted) {
                // Neither a digit nor a comma followed the brace, as in "{}" or "{x}".
                goto invalid;
            }
        }
        if (p >= end)
            goto invalid;
        {
            CodePoint c = patternFetch(&p, end, codec);
            // Where intervals are written with escaped braces, the closing brace needs its escape
            // too, as in "\{2,3\}". The escape character is consumed first and the brace is then
            // tested in the same way as a plain one.
            if (isOp(env, OpEscBraceInterval)) {
                if (c != env->syntax->metaChars[0] || p >= end)
                    goto invalid;
                c = patternFetch(&p, end, codec);
            }
            if (c != '}')
                goto invalid;
        }
        // "{3,1}" is an error even where malformed intervals pass as text. The infinity marker is
        // excluded because it is not a count to compare.
        if (up != QuantifierInfinite && up < low)
            return ErrorUpperSmallerThanLowerInRepeatRange;
        tok->kind = TokenInterval;
        tok->lower = static_cast<int>(low);
        tok->upper = static_cast<int>(up);
        if (lowerOmitted)
            env->pcreIncompatible = true;
        *src = p;
        return 0;
    }
invalid:
    // Reached by each form that is not an interval. The token has not been touched at this point,
    // so on a 1 it remains the plain string token for "{".
    if (syntaxAllowsInvalid)
        return 1;
    return ErrorInvalidRepeatRangePattern;
}

// A lazy "?" or possessive "+" after a repeat.
void fetchGreedy(PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env, bool fixedInterval)
{
    // Greedy and not possessive is the result when no suffix follows. The token's kind must be set
    // before this call, because the possessive test below depends on it.
    tok->greedy = true;
    tok->possessive = false;
    const uint8_t* p = *src;
    if (p >= end)
        return;
    // Reads the candidate suffix on a copy. The source moves only if the suffix is accepted;
    // otherwise the character stays there and becomes the next token.
    const CodePoint c = patternFetch(&p, end, env->codec);
    if (c == '?' && isOp(env, OpLazyQuantifier)) {
        if (fixedInterval && isBehavior(env, FixedIntervalIsGreedyOnly)) {
            // "{n}?" is an optional fixed run here, lazy for PCRE2.
            env->pcreIncompatible = true;
            // The "?" is left unread, so in "a{2}?" the next token is a separate zero-or-one
            // repeat that applies to the whole "a{2}".
            return;
        }
        tok->greedy = false;
        *src = p;
    } else if (c == '+') {
        // Single-character repeats and intervals have separate possessive switches, so a syntax
        // may read "a++" as possessive and yet read "a{2}+" as a repeat of a repeat.
        const bool allowed = tok->kind == TokenRepeat ? isOp2(env, Op2PlusPossessiveRepeat)
                                                      : isOp2(env, Op2PlusPossessiveInterval);
        if (allowed) {
            tok->possessive = true;
            *src = p;
        } else if (tok->kind == TokenInterval) {
            // The "+" stays unread and will be taken as an operator of its own, whereas PCRE2
            // would make the interval possessive.
            env->pcreIncompatible = true;
        }
    }
}

// "*", "+" or "?" (escaped or plain, each syntax says which operators it has) as a repeat
// token with its lazy or possessive suffix.
void fetchRepeatOperator(PatternToken* tok, CodePoint c, const uint8_t** src, const uint8_t* end,
                         ParseEnv* env, uint32_t starOp, uint32_t plusOp, uint32_t questionOp)
{
    // The caller passes the operator bits for the plain or the escaped spelling, so one body
    // serves both. If the matching bit is off, the token is left alone and the character stands
    // for itself.
    if ((c == '*' && isOp(env, starOp)) || (c == '+' && isOp(env, plusOp)) || (c == '?' && isOp(env, questionOp))) {
        tok->kind = TokenRepeat;
        // The bounds come out as "*" 0 to infinity, "+" 1 to infinity and "?" 0 to 1.
        tok->lower = c == '+' ? 1 : 0;
        tok->upper = c == '?' ? 1 : QuantifierInfinite;
        fetchGreedy(tok, src, end, env, false);
    }
}

// "{n,m}" with its suffix; a brace that does not form an interval stays a literal.
int fetchIntervalOperator(PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const int r = fetchInterval(tok, src, end, env);
    // A suffix is looked for only behind a real interval. Equal bounds mark a fixed count, so
    // "{2}" and "{2,2}" are treated alike when the suffix is read.
    if (r == 0)
        fetchGreedy(tok, src, end, env, tok->lower == tok->upper);
    // Callers treat only negative values as failures; a 1 passes through as success with the token
    // still a literal.
    return r;
}

} // namespace

// A group name or number after "<" or "'" (already read). For references
// the name may be a number (relative with a sign) and, for "\k", carry a
// nest level. Returns 0 and fills the outputs, or an error.
int fetchName(CodePoint open, const uint8_t** src, const uint8_t* end, ParseEnv* env, bool isReference,
              bool isCall, const uint8_t** nameStart, const uint8_t** nameEnd, int* number, bool* isNumber,
              bool* relative, bool* hasLevel, int* level)
{
    const CodecDescriptor* codec = env->codec;
    // The opening character selects its partner: "<" closes with ">", and otherwise a single quote
    // is expected.
    const CodePoint close = open == '<' ? '>' : '\'';
    const uint8_t* p = *src;
    *nameStart = p;
    *isNumber = false;
    *relative = false;
    *hasLevel = false;
    *number = 0;
    *level = 0;
    if (p >= end)
        return ErrorEmptyGroupName;
    // The first character is read on a copy, as it decides between the number form and the name
    // form, and the name loop below starts again from the beginning.
    const uint8_t* q = p;
    CodePoint c = patternFetch(&q, end, codec);
    if (c == close)
        return ErrorEmptyGroupName;
    int sign = 0;
    // References may start with a digit or "-", while a leading "+" counts as a sign for calls
    // only. Group definitions skip this branch, so a number is not accepted as their name.
    if (isReference && (isDigit(c) || c == '-' || (isCall && c == '+'))) {
        if (c == '-' || c == '+') {
            sign = c == '-' ? -1 : 1;
            p = q;
            *relative = true;
        }
        const uint8_t* digits = p;
        const int64_t n = scanDecimal(&p, end, codec);
        // The scan already yields -1 above INT32_MAX. The upper test keeps the later conversion to
        // int within range.
        if (n < 0 || n > INT32_MAX) {
            env->errorText = *nameStart;
            env->errorTextEnd = p;
            return ErrorTooBigNumber;
        }
        // Covers a sign without digits, as in "<->", and a number that runs into the end of the
        // pattern before its closing character.
        if (p == digits || p >= end) {
            env->errorText = *nameStart;
            env->errorTextEnd = p;
            return ErrorInvalidGroupName;
        }
        const uint8_t* r = p;
        c = patternFetch(&r, end, codec);
        // A number must be followed directly by the closing character. For "<1a>" the rest is read
        // up to the closer so that the error text covers the whole name.
        if (c != close) {
            // A number mixed with other characters.
            while (r < end && c != close)
                c = patternFetch(&r, end, codec);
            env->errorText = *nameStart;
            env->errorTextEnd = c == close ? r - 1 : r;
            return ErrorInvalidGroupName;
        }
        *isNumber = true;
        *number = sign < 0 ? -static_cast<int>(n) : static_cast<int>(n);
        *nameEnd = p;
        *src = r;
        return 0;
    }
    // A name: word characters, optionally followed (for "\k") by +n or -n.
    int error = 0;
    // A definition may not begin with a digit or "-", nor with a character outside the word class.
    // The error is kept rather than returned at once, so that the loop can find the end of the
    // name for the error text.
    if (!isReference) {
        if (isDigit(c) || c == '-')
            error = ErrorInvalidGroupName;
        else if (!isWordCode(codec, c))
            error = ErrorInvalidCharInGroupName;
    }
    // Stays null until the name proper has ended, either at the closing character or at the sign
    // of a nest level. Afterwards it also tells the loop that no more name characters may follow.
    const uint8_t* nameStop = nullptr;
    p = *nameStart;
    while (p < end) {
        const uint8_t* before = p;
        c = patternFetch(&p, end, codec);
        if (c == close) {
            if (!nameStop)
                nameStop = before;
            break;
        }
        // A sign after at least one name character starts the nest level of a "\k" reference:
        // "<ab+2>" gives the name "ab" and level 2, "<ab-1>" gives level -1. The test on the start
        // position keeps a leading sign from being read as a level with an empty name.
        if (isReference && !isCall && (c == '+' || c == '-') && !nameStop && before != *nameStart) {
            nameStop = before;
            const int levelSign = c == '-' ? -1 : 1;
            const uint8_t* digits = p;
            const int64_t n = scanDecimal(&p, end, codec);
            if (n < 0 || n > INT32_MAX)
                return ErrorTooBigNumber;
            if (p == digits) {
                error = ErrorInvalidGroupName;
            } else {
                *hasLevel = true;
                *level = levelSign * static_cast<int>(n);
            }
            // The level's digits are consumed, so the next character should be the closer;
            // anything else lands in the error just below.
            continue;
        }
        if (nameStop) {
            // Text between the level and the closing character, such as the "x" in "<ab+2x>",
            // makes the whole name invalid.
            error = ErrorInvalidGroupName;
        } else if (!isWordCode(codec, c) && error == 0) {
            error = ErrorInvalidCharInGroupName;
        }
    }
    // The loop ran out of pattern without meeting the closing character. This must be tested
    // before nameStop is used, because it may still be null here.
    if (c != close || p > end) {
        env->errorText = *nameStart;
        env->errorTextEnd = p;
        return ErrorInvalidGroupName;
    }
    *nameEnd = nameStop;
    // Reports a stored error now that both ends of the name are known. The caller's position is
    // left unchanged.
    if (error) {
        env->errorText = *nameStart;
        env->errorTextEnd = nameStop;
        return error;
    }
    *src = p;
    return 0;
}

namespace {

int fetchBackrefByName(PatternToken* tok, CodePoint open, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const uint8_t* nameStart;
    const uint8_t* nameEnd;
    int number;
    bool isNumber, relative, hasLevel;
    int level;
    // The flags mark this as a reference but not a call, which permits a nest level and leaves "-"
    // as the sole sign for a relative number.
    const int r = fetchName(open, src, end, env, true, false, &nameStart, &nameEnd, &number, &isNumber, &relative,
                            &hasLevel, &level);
    if (r < 0)
        return r;
    tok->kind = TokenBackref;
    tok->hasLevel = hasLevel;
    tok->level = level;
    if (hasLevel)
        env->pcreIncompatible = true;
    if (isNumber) {
        env->pcreIncompatible = true;
        if (relative) {
            // Relative numbers count back from the groups opened so far: with 3 groups, -1 gives 3
            // + -1 + 1 = 3 and -3 gives 1. With -4 the result is 0, which is rejected.
            number = env->groupCount + number + 1;
            if (number <= 0)
                return ErrorInvalidBackref;
        }
        // The strict check needs a number within the groups counted so far and a filled table
        // entry. The range test comes first because it guards the table index.
        if (isBehavior(env, StrictCheckBackref)
            && (number > env->groupCount || !env->groupTable()[number]))
            return ErrorInvalidBackref;
        tok->backCount = 1;
        tok->backRef1 = number;
        tok->backRefs = nullptr;
        tok->byName = false;
        env->hasBackrefByNumber = true;
        return TokenBackref;
    }
    const int* numbers = nullptr;
    // A name may belong to several groups, in which case all their numbers come back. No match is
    // an error here, so a back-reference by name needs a name that the regex already knows when
    // the token is read.
    const int count = nameToGroupNumbers(env->regex, nameStart, nameEnd, &numbers);
    if (count <= 0) {
        env->errorText = nameStart;
        env->errorTextEnd = nameEnd;
        return ErrorUndefinedNameReference;
    }
    if (isBehavior(env, StrictCheckBackref)) {
        // With a shared name every group must pass the strict check; one that does not rejects the
        // reference.
        for (int i = 0; i < count; ++i) {
            if (numbers[i] > env->groupCount || !env->groupTable()[numbers[i]])
                return ErrorInvalidBackref;
        }
    }
    tok->byName = true;
    tok->backCount = count;
    // A single group is stored in the token itself. For several, the token keeps the pointer
    // obtained from the lookup, without copying the numbers, so that array has to outlive the
    // token's use.
    if (count == 1) {
        tok->backRef1 = numbers[0];
        tok->backRefs = nullptr;
    } else {
        tok->backRefs = numbers;
    }
    return TokenBackref;
}

int fetchCall(PatternToken* tok, CodePoint open, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const uint8_t* nameStart;
    const uint8_t* nameEnd;
    int number;
    bool isNumber, relative, hasLevel;
    int level;
    const int r = fetchName(open, src, end, env, true, true, &nameStart, &nameEnd, &number, &isNumber, &relative,
                            &hasLevel, &level);
    if (r < 0)
        return r;
    tok->kind = TokenCall;
    tok->nameStart = nameStart;
    tok->nameEnd = nameEnd;
    tok->byName = !isNumber;
    // A call by name carries -1 here and is looked up later through nameStart and nameEnd. A
    // relative number keeps its sign and is not resolved against the group count here, in contrast
    // to back-references.
    tok->callGroup = isNumber ? number : -1;
    tok->relative = relative;
    return TokenCall;
}

int fetchProperty(PatternToken* tok, CodePoint letter, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    tok->kind = TokenProperty;
    tok->negated = letter == 'P';
    const uint8_t* p = *src;
    // The caller has consumed "{". A circumflex flips the sense set by the letter, so "\p{^" is
    // negated and "\P{^" is positive again. The position is left at the property name, which this
    // function does not read.
    if (p < end && isOp2(env, Op2EscPBraceCircumflexNot) && patternPeekIs(p, end, env->codec, '^')) {
        patternFetch(&p, end, env->codec);
        tok->negated = !tok->negated;
    }
    *src = p;
    return TokenProperty;
}

} // namespace

// Decodes one character and moves past it. Callers check that input is left before calling.
CodePoint patternFetch(const uint8_t** src, const uint8_t* end, const CodecDescriptor* codec)
{
    const uint8_t* p = *src;
    // The step is at least one byte even when the reported length is zero or negative, so loops
    // built on this function make progress.
    const int length = boundedCharLength(codec, p, end);
    const CodePoint c = codec->toCode(p, end);
    *src = p + (length > 0 ? length : 1);
    return c;
}

// Tests the next character without consuming it, and is false at the end of input, so callers need
// no separate end check.
bool patternPeekIs(const uint8_t* src, const uint8_t* end, const CodecDescriptor* codec, CodePoint c)
{
    return src < end && codec->toCode(src, end) == c;
}

// Returns the value, or -1 once it passes INT32_MAX, in which case the position is not moved. With
// no digits at all the result is 0 and the position is also unmoved, so callers that must tell
// this from "0" compare positions.
int64_t scanDecimal(const uint8_t** src, const uint8_t* end, const CodecDescriptor* codec)
{
    const uint8_t* p = *src;
    int64_t value = 0;
    while (p < end) {
        const uint8_t* q = p;
        const CodePoint c = patternFetch(&q, end, codec);
        if (!isDigit(c))
            break;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps the arithmetic in range: the largest value carried on is
        // 2147483647, and ten times that plus 9 fits easily in 64 bits.
        if (value > INT32_MAX)
            return -1;
        p = q;
    }
    *src = p;
    return value;
}

// Reads at most maxDigits hexadecimal digits and leaves further ones unread. With fewer than
// minDigits it returns -1 and does not move the position.
int64_t scanHex(const uint8_t** src, const uint8_t* end, int minDigits, int maxDigits, const CodecDescriptor* codec,
                int* digitCount)
{
    const uint8_t* p = *src;
    int64_t value = 0;
    int digits = 0;
    while (p < end && digits < maxDigits) {
        const uint8_t* q = p;
        const CodePoint c = patternFetch(&q, end, codec);
        if (!isHexDigit(c))
            break;
        value = value * 16 + hexValue(c);
        ++digits;
        p = q;
    }
    // Written before the minimum is tested, so the caller gets the count on failure as well.
    if (digitCount)
        *digitCount = digits;
    if (digits < minDigits)
        return -1;
    *src = p;
    return value;
}

// Has no failure result: with no octal digit it returns 0 and the position stays. The digit limit,
// at most 3 in the calls here, bounds the value.
int64_t scanOctal(const uint8_t** src, const uint8_t* end, int maxDigits, const CodecDescriptor* codec)
{
    const uint8_t* p = *src;
    int64_t value = 0;
    int digits = 0;
    while (p < end && digits < maxDigits) {
        const uint8_t* q = p;
        const CodePoint c = patternFetch(&q, end, codec);
        if (c < '0' || c > '7')
            break;
        value = value * 8 + (c - '0');
        ++digits;
        p = q;
    }
    *src = p;
    return value;
}

namespace {

// The argument of "\M-", "\C-" or "\c" may itself be such an escape: each
// counts as one more nesting level, so that a long chain cannot exhaust the
// stack.
int64_t nestedControlEscapeValue(CodePoint c, const uint8_t** src, const uint8_t* end, ParseEnv* env, bool inClass)
{
    // The counter lives in the environment and therefore adds to whatever depth is already in use
    // there. It is lowered again once the inner escape has been read.
    if (++env->depth > MaxParseDepth)
        return ErrorNestingTooDeep;
    const int64_t v = controlEscapeValue(c, src, end, env, inClass);
    --env->depth;
    return v;
}

} // namespace

// Takes the character after the escape character and returns the value it stands for, the same
// character if the syntax gives it no meaning, or a negative error. The wide signed result leaves
// room for every 32-bit code beside the errors. For the "M", "C" and "c" forms, src moves past the
// argument.
int64_t controlEscapeValue(CodePoint c, const uint8_t** src, const uint8_t* end, ParseEnv* env, bool inClass)
{
    const CodecDescriptor* codec = env->codec;
    switch (c) {
    case 'n':
        return isOp(env, OpEscControlChars) ? '\n' : c;
    case 't':
        return isOp(env, OpEscControlChars) ? '\t' : c;
    case 'r':
        return isOp(env, OpEscControlChars) ? '\r' : c;
    case 'f':
        return isOp(env, OpEscControlChars) ? '\f' : c;
    case 'a':
        return isOp(env, OpEscControlChars) ? 7 : c;
    case 'b':
        // Backspace applies just inside a bracket class; outside, "\b" is a word boundary, which
        // fetchToken handles itself.
        return isOp(env, OpEscControlChars) && inClass ? 8 : c;
    case 'e':
        return isOp(env, OpEscControlChars) ? 27 : c;
    case 'v':
        if (isOp2(env, Op2EscVVtab)) {
            // PCRE2 reads "\v" as a class of vertical white space, here it is the single character
            // 11.
            env->pcreIncompatible = true;
            return 11;
        }
        return c;
    case 'M':
        if (!isOp2(env, Op2EscCapitalMBarMeta))
            return c;
        {
            env->pcreIncompatible = true;
            if (*src >= end)
                return ErrorEndPatternAtMeta;
            if (patternFetch(src, end, codec) != '-')
                return ErrorMetaCodeSyntax;
            if (*src >= end)
                return ErrorEndPatternAtMeta;
            CodePoint x = patternFetch(src, end, codec);
            // The argument may be an escape in its own right, as in "\M-\C-a": the inner part
            // gives 1, and the meta bit then makes it 0x81.
            if (x == env->syntax->metaChars[0]) {
                if (*src >= end)
                    return ErrorEndPatternAtMeta;
                const int64_t v = nestedControlEscapeValue(patternFetch(src, end, codec), src, end, env, inClass);
                if (v < 0)
                    return v;
                x = static_cast<CodePoint>(v);
            }
            // Keeps the low seven bits and sets the eighth, so "\M-a" turns 0x61 into 0xE1.
            return (x & 0x7f) | 0x80;
        }
    case 'C':
    case 'c': {
        // "\C-x" and "\cx" differ in their switch and in the required hyphen; from the argument on
        // they share the same code.
        if (c == 'C') {
            if (!isOp2(env, Op2EscCapitalCBarControl))
                return c;
            env->pcreIncompatible = true;
            if (*src >= end || patternFetch(src, end, codec) != '-')
                return ErrorControlCodeSyntax;
        } else if (!isOp(env, OpEscCControl)) {
            return c;
        }
        if (*src >= end)
            return ErrorEndPatternAtControl;
        CodePoint x = patternFetch(src, end, codec);
        // Delete has to be picked out before the mask below, which would turn '?' (0x3F) into
        // 0x1F.
        if (x == '?')
            return 0177;
        if (x == env->syntax->metaChars[0]) {
            env->pcreIncompatible = true;
            if (*src >= end)
                return ErrorEndPatternAtControl;
            const int64_t v = nestedControlEscapeValue(patternFetch(src, end, codec), src, end, env, inClass);
            if (v < 0)
                return v;
            x = static_cast<CodePoint>(v);
        }
        // Only letters and "@[\]^_" give the same control code under PCRE2.
        if (!((x >= '@' && x <= '_') || (x >= 'a' && x <= 'z')))
            env->pcreIncompatible = true;
        // Clearing bits 0x20 and 0x40 maps both cases of a letter to one control code: 'A' (0x41)
        // and 'a' (0x61) both give 1, and '[' (0x5B) gives 27. Bit 0x80 survives, so a meta
        // argument keeps it.
        return x & 0x9f;
    }
    default:
        return c;
    }
}

// Reads one token and returns its kind, or a negative error. Work is done on a local position that
// is stored back on success only. Options and group count come from env, so the same text can give
// different tokens at different points of a pattern, and the caller has to keep env up to date
// between calls.
int fetchToken(PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    const PatternSyntax* syntax = env->syntax;
    const uint8_t* p = *src;
start:
    *tok = PatternToken();
    if (p >= end) {
        tok->kind = TokenEnd;
        *src = p;
        return TokenEnd;
    }
    // A plain character is the starting assumption. The cases below change the kind only if the
    // syntax enables the construct, so a disabled operator falls out as literal text.
    tok->kind = TokenString;
    tok->backp = p;
    CodePoint c = patternFetch(&p, end, codec);
    tok->code = c;
    // With Op2IneffectiveEscape the escape character is handled as an ordinary one further down,
    // which is how literalSyntax reads a backslash.
    if (c == syntax->metaChars[0] && !isOp2(env, Op2IneffectiveEscape)) {
        if (p >= end)
            return ErrorEndPatternAtEscape;
        // From here backp points at the character behind the escape; the decimal case below
        // rescans from it.
        tok->backp = p;
        c = patternFetch(&p, end, codec);
        tok->code = c;
        tok->escaped = true;
        switch (c) {
        case '*':
        case '+':
        case '?':
            fetchRepeatOperator(tok, c, &p, end, env, OpEscAsteriskZeroInf, OpEscPlusOneInf, OpEscQuestionZeroOne);
            break;
        case '{':
            if (isOp(env, OpEscBraceInterval)) {
                const int r = fetchIntervalOperator(tok, &p, end, env);
                if (r < 0)
                    return r;
            }
            break;
        case '|':
            if (isOp(env, OpEscVbarAlt))
                tok->kind = TokenAlt;
            break;
        case '(':
            if (isOp(env, OpEscParenGroup))
                tok->kind = TokenGroupOpen;
            break;
        case ')':
            if (isOp(env, OpEscParenGroup))
                tok->kind = TokenGroupClose;
            break;
        case 'w':
        case 'W':
            if (isOp(env, OpEscWWord)) {
                tok->kind = TokenCharType;
                tok->ctype = CtypeWord;
                tok->negated = c == 'W';
                if (isUnicodeCodec(codec))
                    env->pcreNeedsAscii = true;
            }
            break;
        case 'b':
        case 'B':
            if (isOp(env, OpEscBWordBound)) {
                tok->kind = TokenAnchor;
                tok->anchor = c == 'b' ? AnchorWordBound : AnchorNotWordBound;
                // Word boundaries use ASCII if AsciiOnly is set without UnicodeWordBoundary, or if
                // AsciiWordBoundary is set, which decides regardless of the other two.
                tok->asciiRange = ((env->options & AsciiOnly) && !(env->options & UnicodeWordBoundary))
                                  || (env->options & AsciiWordBoundary);
                if (isUnicodeCodec(codec))
                    env->pcreNeedsAscii = true;
            }
            break;
        case 's':
        case 'S':
        case 'd':
        case 'D':
        case 'h':
        case 'H': {
            const bool space = c == 's' || c == 'S';
            const bool digit = c == 'd' || c == 'D';
            // The three pairs share one body but not one switch: "\h" and "\H" are looked up in
            // the second operator word.
            const bool enabled = space ? isOp(env, OpEscSWhiteSpace)
                                       : digit ? isOp(env, OpEscDDigit) : isOp2(env, Op2EscHXDigit);
            if (enabled) {
                tok->kind = TokenCharType;
                tok->ctype = space ? CtypeSpace : digit ? CtypeDigit : CtypeXdigit;
                tok->negated = c == 'S' || c == 'D' || c == 'H';
                // "\h" is horizontal space there: its form names the class.
                if (!space && !digit)
                    notePcreSpelling(tok->backp - 1, p, tok->negated ? "[^[:xdigit:]]" : "[[:xdigit:]]", env);
                if (isUnicodeCodec(codec))
                    env->pcreNeedsAscii = true;
            }
            break;
        }
        case '<':
        case '>':
            if (isOp(env, OpEscLtGtWordBeginEnd)) {
                tok->kind = TokenAnchor;
                tok->anchor = c == '<' ? AnchorWordBegin : AnchorWordEnd;
                tok->asciiRange = ((env->options & AsciiOnly) && !(env->options & UnicodeWordBoundary))
                                  || (env->options & AsciiWordBoundary);
                env->pcreIncompatible = true;
            }
            break;
        case 'A':
        case 'Z':
        case 'z':
            if (isOp(env, OpEscAZBufAnchor)) {
                tok->kind = TokenAnchor;
                // "\A" is the start of the subject, "\Z" its end or the place before a final line
                // end, and "\z" the very end.
                tok->anchor = c == 'A' ? AnchorBeginBuf : c == 'Z' ? AnchorSemiEndBuf : AnchorEndBuf;
            }
            break;
        case 'G':
            if (isOp(env, OpEscCapitalGBeginAnchor)) {
                tok->kind = TokenAnchor;
                tok->anchor = AnchorBeginPosition;
            }
            break;
        case '`':
        case '\'':
            if (isOp2(env, Op2EscGnuBufAnchor)) {
                tok->kind = TokenAnchor;
                tok->anchor = c == '`' ? AnchorBeginBuf : AnchorEndBuf;
                env->pcreIncompatible = true;
            }
            break;
        case 'x':
            if (p < end && patternPeekIs(p, end, codec, '{') && isOp(env, OpEscXBraceHex8)) {
                // The braced form is tried on a copy. If it has no digits or no closing brace, p
                // still stands behind "x" and the following "{" is read as a token of its own.
                const uint8_t* q = p;
                patternFetch(&q, end, codec);
                int digits = 0;
                // Allows nine digits though eight is the limit, so that a ninth is noticed and
                // reported instead of being taken for a missing brace.
                const int64_t v = scanHex(&q, end, 0, 9, codec, &digits);
                if (digits > 8)
                    return ErrorTooLongWideCharValue;
                if (digits >= 1 && patternPeekIs(q, end, codec, '}')) {
                    if (v > 0x7fffffff)
                        return ErrorTooBigWideCharValue;
                    patternFetch(&q, end, codec);
                    p = q;
                    tok->kind = TokenCodePoint;
                    tok->base = 16;
                    tok->code = static_cast<CodePoint>(v);
                    break;
                }
                env->pcreIncompatible = true;
                break; // "x" stands for itself
            }
            // Up to two digits give a raw byte, not a code point: "\x4" is byte 4, and in "\x414"
            // the last "4" is left for the next token.
            if (isOp(env, OpEscXHex2)) {
                if (p >= end) {
                    env->pcreIncompatible = true;
                    break;
                }
                const int64_t v = scanHex(&p, end, 0, 2, codec, nullptr);
                tok->kind = TokenRawByte;
                tok->base = 16;
                tok->code = static_cast<CodePoint>(v);
                if (v >= 0x80 && codec->maxCharLength > 1)
                    env->pcreIncompatible = true;
            }
            break;
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
            // The first digit has already been consumed, so the whole number is read again from
            // where it began.
            const uint8_t* digitsStart = tok->backp;
            const uint8_t* q = digitsStart;
            const int64_t n = scanDecimal(&q, end, codec);
            // One-digit numbers are back-references even before that many groups exist. Longer
            // ones need enough opened groups: with 3 groups "\12" fails this test and is read as
            // octal 012, which is 10.
            if (n >= 0 && isOp(env, OpDecimalBackref) && n <= MaxBackrefNumber
                && (n <= env->groupCount || n <= 9)) {
                if (isBehavior(env, StrictCheckBackref) && (n > env->groupCount || !env->groupTable()[n]))
                    return ErrorInvalidBackref;
                p = q;
                tok->kind = TokenBackref;
                tok->backCount = 1;
                tok->backRef1 = static_cast<int>(n);
                tok->byName = false;
                // PCRE2 too reads "\\10" as a back-reference once ten groups have opened.
                env->hasBackrefByNumber = true;
                break;
            }
            if (c == '8' || c == '9') {
                env->pcreIncompatible = true;
                break; // the digit itself
            }
            if (isOp(env, OpEscOctal3)) {
                p = digitsStart;
                // At most three digits are taken and the value is cut to a byte, so "\400" (256)
                // becomes 0. An "8" or "9" as first digit has been dealt with above, as it cannot
                // begin an octal number.
                const int64_t v = scanOctal(&p, end, 3, codec);
                tok->kind = TokenRawByte;
                tok->base = 8;
                tok->code = static_cast<CodePoint>(v & 0xff);
                env->pcreIncompatible = true;
            }
            break;
        }
        case '0':
            if (isOp(env, OpEscOctal3)) {
                // The "0" itself is consumed, so two more digits complete the usual three: "\012"
                // gives 10, and a lone "\0" gives 0.
                const int64_t v = scanOctal(&p, end, 2, codec);
                tok->kind = TokenRawByte;
                tok->base = 8;
                tok->code = static_cast<CodePoint>(v & 0xff);
                if (v >= 0x80 && codec->maxCharLength > 1)
                    env->pcreIncompatible = true;
            }
            break;
        case 'k':
            // "\k{name}" refers to a group in PCRE2, the letters here.
            if (!(p < end && (patternPeekIs(p, end, codec, '<') || patternPeekIs(p, end, codec, '\''))))
                env->pcreIncompatible = true;
            if (isOp2(env, Op2EscKNamedBackref) && p < end) {
                // The delimiter is looked at before it is consumed. If it is neither "<" nor a
                // quote, nothing moves and the token stays a literal "k".
                const CodePoint open = codec->toCode(p, end);
                if (open == '<' || open == '\'') {
                    patternFetch(&p, end, codec);
                    const int r = fetchBackrefByName(tok, open, &p, end, env);
                    if (r < 0)
                        return r;
                }
            }
            break;
        case 'g':
            // Calls are read alike where the compiler can spell them for PCRE2;
            // "\g1", "\g{1}" refer to groups there.
            if (isOp2(env, Op2EscGSubexpCall) && p < end) {
                const CodePoint open = codec->toCode(p, end);
                if (open == '<' || open == '\'') {
                    patternFetch(&p, end, codec);
                    const int r = fetchCall(tok, open, &p, end, env);
                    if (r < 0)
                        return r;
                    // Leaves before the incompatibility mark below, which applies to a "\g" that
                    // was not read as a call.
                    break;
                }
            }
            env->pcreIncompatible = true;
            break;
        case 'Q':
            if (isOp2(env, Op2EscCapitalQQuote))
                tok->kind = TokenQuoteOpen;
            else
                env->pcreIncompatible = true;
            break;
        case 'p':
        case 'P':
            // The name in braces decides whether PCRE2 reads it alike; "\pL" is a property there.
            if (p < end && patternPeekIs(p, end, codec, '{') && isOp2(env, Op2EscPBraceCharProperty)) {
                patternFetch(&p, end, codec);
                fetchProperty(tok, c, &p, end, env);
            } else {
                env->pcreIncompatible = true;
            }
            break;
        case 'R':
            if (isOp2(env, Op2EscCapitalRLinebreak)) {
                tok->kind = TokenLineBreak;
                env->pcreIncompatible = true;
            }
            break;
        case 'X':
            if (isOp2(env, Op2EscCapitalXExtendedGrapheme)) {
                tok->kind = TokenGraphemeCluster;
                env->pcreIncompatible = true;
            }
            break;
        case 'K':
            if (isOp2(env, Op2EscCapitalKKeep)) {
                tok->kind = TokenKeep;
                env->pcreIncompatible = true;
            }
            break;
        default: {
            // PCRE2 gives these letters meanings of its own.
            if (c == 'N' || c == 'E' || c == 'o' || c == 'u' || c == 'U' || c == 'l' || c == 'L' || c == 'V')
                env->pcreIncompatible = true;
            const int64_t v = controlEscapeValue(c, &p, end, env, false);
            // The result is either an error, a new value, or the character unchanged. In the last
            // case the token remains an escaped string, so "\." is a literal dot, while "\n"
            // becomes a code point of 10.
            if (v < 0)
                return static_cast<int>(v);
            if (static_cast<CodePoint>(v) != c) {
                tok->kind = TokenCodePoint;
                tok->code = static_cast<CodePoint>(v);
            }
            break;
        }
        }
        // Among the escaped anchors "\Z" depends on where a line ends, so it sets the mark that
        // the common exit at the bottom sets for unescaped ones.
        if (tok->kind == TokenAnchor && tok->anchor == AnchorSemiEndBuf)
            env->newlineSensitive = true;
        *src = p;
        return tok->kind;
    }

    // Unescaped characters.
    tok->escaped = false;
    const bool variable = isOp(env, OpVariableMetaChars);
    // Unused slots in metaChars hold 0, so a NUL in the pattern must be kept from matching them.
    if (variable && c != 0) {
        if (c == syntax->metaChars[1]) {
            tok->kind = TokenAnyChar;
            *src = p;
            return tok->kind;
        }
        if (c == syntax->metaChars[5]) {
            tok->kind = TokenAnyCharAnyTime;
            *src = p;
            return tok->kind;
        }
    }
    switch (c) {
    case '.':
        // With variable metacharacters the any-char role belongs to the slot tested above, and a
        // dot is just text.
        if (isOp(env, OpDotAnyChar) && !variable)
            tok->kind = TokenAnyChar;
        break;
    case '*':
    case '+':
    case '?':
        fetchRepeatOperator(tok, c, &p, end, env, OpAsteriskZeroInf, OpPlusOneInf, OpQuestionZeroOne);
        break;
    case '{':
        if (isOp(env, OpBraceInterval)) {
            const int r = fetchIntervalOperator(tok, &p, end, env);
            if (r < 0)
                return r;
        }
        break;
    case '|':
        if (isOp(env, OpVbarAlt))
            tok->kind = TokenAlt;
        break;
    case '(':
        if (!isOp(env, OpParenGroup))
            break;
        // Only the comment form is resolved here. Other "(?" groups become an ordinary group-open
        // token with the "?" still unread.
        if (p < end && patternPeekIs(p, end, codec, '?') && isOp2(env, Op2QMarkGroupEffect)) {
            const uint8_t* q = p;
            patternFetch(&q, end, codec);
            if (q < end && patternPeekIs(q, end, codec, '#')) {
                // A comment up to ")"; an escaped character inside is skipped.
                patternFetch(&q, end, codec);
                for (;;) {
                    if (q >= end)
                        return ErrorEndPatternInGroup;
                    const CodePoint x = patternFetch(&q, end, codec);
                    // The character after an escape is passed over, so "\)" does not end the
                    // comment. Reaching the end of the pattern first is an error.
                    if (x == syntax->metaChars[0]) {
                        if (q < end)
                            patternFetch(&q, end, codec);
                    } else if (x == ')') {
                        break;
                    }
                }
                p = q;
                // A comment yields no token of its own: the token is reset and reading goes on
                // behind the ")".
                goto start;
            }
        }
        tok->kind = TokenGroupOpen;
        break;
    case ')':
        if (isOp(env, OpParenGroup))
            tok->kind = TokenGroupClose;
        break;
    case '^':
        if (isOp(env, OpLineAnchor)) {
            tok->kind = TokenAnchor;
            // The meaning is fixed when the token is read, so an option group that changes
            // SingleLine affects the anchors after it. Without the option "^" holds at the start
            // of each line.
            tok->anchor = (env->options & SingleLine) ? AnchorBeginBuf : AnchorBeginLine;
        }
        break;
    case '$':
        if (isOp(env, OpLineAnchor)) {
            tok->kind = TokenAnchor;
            // Under SingleLine "$" behaves as "\Z" does; otherwise it holds at line ends.
            tok->anchor = (env->options & SingleLine) ? AnchorSemiEndBuf : AnchorEndLine;
        }
        break;
    case '[':
        if (isOp(env, OpBracketClass))
            tok->kind = TokenClassOpen;
        break;
    case ']':
        break; // literal
    case '#':
        // Under Extended the text up to and including the line end is dropped. A comment on the
        // last line may run to the end of the pattern, and the restart then delivers the end
        // token.
        if (env->options & Extended) {
            while (p < end) {
                const uint8_t* before = p;
                const CodePoint x = patternFetch(&p, end, codec);
                if (codec->isNewline(before, end) || x == '\n')
                    break;
            }
            goto start;
        }
        break;
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\f':
        // Without Extended white space is a literal. With it, each such character restarts the
        // scan, so a run of blanks is skipped in a loop rather than by recursion.
        if (env->options & Extended)
            goto start;
        break;
    default:
        // PCRE2 skips more white space under Extended than the engine does.
        if ((env->options & Extended)
            && (c == 0x0B || c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029))
            env->pcreIncompatible = true;
        break;
    }
    // Records in the environment that the pattern contains something whose match can depend on the
    // choice of line end.
    if (tok->kind == TokenAnyChar || tok->kind == TokenAnyCharAnyTime || tok->kind == TokenAnchor)
        env->newlineSensitive = true;
    *src = p;
    return tok->kind;
}
