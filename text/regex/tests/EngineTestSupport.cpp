/*
 * Compiles a pattern, runs it over a string held in memory and hands the result back as plain
 * values that tests can compare. The forward and backward searches go through one helper, run, and
 * differ in the start and range they pass to it. searchAll repeats the forward search from the end
 * of the previous match. A pattern that does not compile comes back as its error code in the field
 * that otherwise holds the match start. compiled runs nothing: it walks the program's bytes and
 * spells them as text, which works as long as operandBytes agrees with the engine's instruction
 * layout.
 */
#include "EngineTestSupport.h"

#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/RegexMatcher.h"
#include "text/regex/RegexProgram.h"
#include "text/regex/RegexRecord.h"

#include <memory>

namespace EngineTest {

namespace {

// Regions come from MatchRegion::create, so unique_ptr has to give them back through
// MatchRegion::free instead of delete.
struct RegionDeleter {
    void operator()(MatchRegion* r) const { MatchRegion::free(r); }
};

// A negative from or range stands for the subject's end. The direction follows from the two: range
// above the start searches forward, range below it searches backward. In "aba", start 1 and range
// 0 find the "a" at 0.
Found run(const std::string& pattern, const std::string& subject, unsigned options, const CodecDescriptor* codec,
          const PatternSyntax* syntax, int64_t from, int64_t range)
{
    Found f;
    std::string error;
    auto reg = compileRegex(pattern, options, codec ? codec : &CodecUtf8, syntax ? syntax : &regexSyntax, &error);
    if (!reg) {
        // compileRegex reports failure as text, so the pattern is compiled a second time to get
        // the numeric code.
        f.start = compileCode(pattern, options, codec, syntax);
        return f;
    }
    MatchContext context;
    MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
    // The context is handed the address of memory, so memory must stay alive until the search is
    // done.
    installMemorySubject(context, &memory);
    std::unique_ptr<MatchRegion, RegionDeleter> region(MatchRegion::create());
    const int64_t end = static_cast<int64_t>(subject.size());
    const int64_t start = from < 0 ? end : from;
    f.start = searchRegex(context, reg, end, start, range < 0 ? end : range, region.get());
    // A negative result stays in start as it is, with end still -1 and groups empty. Otherwise
    // group 0 supplies both ends.
    if (f.start >= 0) {
        f.start = region->starts[0];
        f.end = region->ends[0];
        // Group 0 is left out, so groups[0] is the pattern's group 1.
        for (int g = 1; g < region->count; ++g)
            f.groups.emplace_back(region->starts[g], region->ends[g]);
    }
    return f;
}

} // namespace

int compileCode(const std::string& pattern, unsigned options, const CodecDescriptor* codec,
                const PatternSyntax* syntax, std::string* message)
{
    RegexEngine::re_pattern_buffer* reg = nullptr;
    ErrorInfo info;
    // The pattern goes in as a begin and end pointer, so a NUL byte inside it does not cut it
    // short.
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
    const int r = newRegexRecord(&reg, p, p + pattern.size(), options, codec ? codec : &CodecUtf8,
                                 syntax ? syntax : &regexSyntax, &info);
    // The text is built with info because some messages quote a piece of the pattern, such as a
    // group name. On success the caller's string is cleared.
    if (message) {
        char text[ErrorMessageBufferSize];
        errorCodeToText(text, r, &info);
        *message = r ? text : "";
    }
    freeRegexRecord(reg);
    return r;
}

Found search(const std::string& pattern, const std::string& subject, unsigned options, const CodecDescriptor* codec,
             const PatternSyntax* syntax, int64_t from)
{
    return run(pattern, subject, options, codec, syntax, from, static_cast<int64_t>(subject.size()));
}

// Passing range 0 is what turns the search backward; from is the highest start position tried.
Found searchBackward(const std::string& pattern, const std::string& subject, unsigned options,
                     const CodecDescriptor* codec, int64_t from)
{
    return run(pattern, subject, options, codec, nullptr, from < 0 ? static_cast<int64_t>(subject.size()) : from, 0);
}

// The pattern is compiled anew in each round. A compile error ends the loop like a missing match
// does, so a bad pattern yields an empty list.
std::vector<Found> searchAll(const std::string& pattern, const std::string& subject, unsigned options,
                             const CodecDescriptor* codec)
{
    std::vector<Found> all;
    int64_t from = 0;
    const int64_t end = static_cast<int64_t>(subject.size());
    // The test is <= so that an empty match at the very end is found: the empty pattern on "ab"
    // gives 0-0, 1-1 and 2-2.
    while (from <= end) {
        Found f = search(pattern, subject, options, codec, nullptr, from);
        if (f.start < 0)
            break;
        all.push_back(f);
        // After an empty match the next search starts one byte further on, or the same match would
        // be found forever.
        from = f.end > f.start ? f.end : f.end + 1;
    }
    return all;
}

namespace {

// The table is indexed by opcode value, so its order must follow the opcode enumeration; an opcode
// inserted there needs its name at the same place here.
const char* opcodeName(int op)
{
    static const char* names[] = {
        "NoMoreAlternatives", "MatchFound", "Bytes1", "Bytes2", "Bytes3", "Bytes4", "Bytes5", "BytesN", "Chars2x1",
        "Chars2x2", "Chars2x3", "Chars2xN", "Chars3xN", "CharsLxN", "FoldedChar1", "FoldedBytesN", "ByteSet",
        "RangeSet", "MixedSet", "ByteSetNot", "RangeSetNot", "MixedSetNot", "ClassRef", "AnyChar",
        "AnyCharOrNewline", "AnyCharStar", "AnyCharOrNewlineStar", "AnyCharStarPeek", "AnyCharOrNewlineStarPeek",
        "WordChar", "NonWordChar", "WordBoundary", "NotWordBoundary", "SegmentBegin", "SegmentEnd",
        "AsciiWordChar", "NonAsciiWordChar", "AsciiWordBoundary", "NotAsciiWordBoundary", "AsciiWordBegin",
        "AsciiWordEnd", "SubjectBegin", "SubjectEnd", "LineBegin", "LineEnd", "SubjectEndOrFinalNewline",
        "SearchStart", "LineBeginOrSearchStart", "BackRef1", "BackRef2", "BackRefN", "BackRefNFolded",
        "BackRefAny", "BackRefAnyFolded", "BackRefLevel", "GroupStart", "GroupStartPush", "GroupEndPush",
        "GroupEndPushRecursive", "GroupEnd", "GroupEndRecursive", "KeepStart", "Fail", "Jump", "PushAlt", "PopAlt",
        "PushAltOrJumpByte", "PushAltIfPeekByte", "RepeatStart", "RepeatStartLazy", "RepeatNext", "RepeatNextLazy",
        "RepeatNextSearch", "RepeatNextLazySearch", "EmptyCheckStart", "EmptyCheckEnd", "EmptyCheckEndGroups",
        "EmptyCheckEndGroupsPush", "LookAheadStart", "LookAheadEnd", "NegLookAheadStart", "NegLookAheadFail",
        "AtomicStart", "AtomicEnd", "LookBehind", "NegLookBehindStart", "NegLookBehindFail", "Call", "Return",
        "IfGroup", "CharRun", "LoopMemo"};
    return op >= 0 && op <= OpLastOpcode ? names[op] : "?";
}

// Bytes of the operands after each opcode, and whether the first is a 32-bit number to show.
int operandBytes(const uint8_t* p, bool* showInt, bool* showShort)
{
    *showInt = false;
    *showShort = false;
    // The count leaves out the opcode byte itself, which the caller adds. An opcode with operands
    // that fell to the default would make the walk read its operands as opcodes.
    switch (p[0]) {
    case OpBytes1: case OpBytes2: case OpBytes3: case OpBytes4: case OpBytes5:
        return p[0] - OpBytes1 + 1;
    case OpBytesN:
        *showInt = true;
        // A 32-bit length, then that many bytes: for 60 bytes the operands take 64 and the whole
        // instruction 65.
        return 4 + readInt32(p + 1);
    case OpChars2x1: case OpChars2x2: case OpChars2x3:
        return 2 * (p[0] - OpChars2x1 + 1);
    case OpChars2xN:
        *showInt = true;
        return 4 + 2 * readInt32(p + 1);
    case OpChars3xN:
        *showInt = true;
        return 4 + 3 * readInt32(p + 1);
    case OpCharsLxN:
        // Two 32-bit numbers come first, and their product is the size of the data after them.
        return 8 + readInt32(p + 1) * readInt32(p + 5);
    case OpFoldedChar1:
        return 1;
    case OpFoldedBytesN:
        *showInt = true;
        return 4 + readInt32(p + 1);
    case OpByteSet: case OpByteSetNot:
        return 32;
    case OpRangeSet: case OpRangeSetNot:
        return 4 + readInt32(p + 1);
    case OpMixedSet: case OpMixedSetNot:
        // The 32 set bytes end at p + 33, where a 32-bit length begins; 32 + 4 gives the fixed 36.
        return 36 + readInt32(p + 33);
    case OpClassRef:
        // The operand is as wide as a pointer, so this instruction's size depends on the platform.
        return static_cast<int>(sizeof(void*));
    case OpAnyCharStarPeek: case OpAnyCharOrNewlineStarPeek:
        return 1;
    case OpCharRun:
        // The operand is itself an opcode, followed by 32 set bytes when it is one of the byte
        // sets.
        return p[1] == OpByteSet || p[1] == OpByteSetNot ? 33 : 1;
    case OpBackRefN: case OpBackRefNFolded: case OpGroupStart: case OpGroupStartPush: case OpGroupEndPush:
    case OpGroupEndPushRecursive: case OpGroupEnd: case OpGroupEndRecursive: case OpRepeatNext:
    case OpRepeatNextLazy: case OpRepeatNextSearch: case OpRepeatNextLazySearch: case OpEmptyCheckStart:
    case OpEmptyCheckEnd: case OpEmptyCheckEndGroups: case OpEmptyCheckEndGroupsPush: case OpLoopMemo:
        *showShort = true;
        return 2;
    case OpBackRefAny: case OpBackRefAnyFolded:
        return 4 + 2 * readInt32(p + 1);
    case OpBackRefLevel:
        return 12 + 2 * readInt32(p + 9);
    case OpJump: case OpPushAlt: case OpLookBehind: case OpCall: case OpNegLookAheadStart:
        *showInt = true;
        return 4;
    case OpPushAltOrJumpByte: case OpPushAltIfPeekByte:
        *showInt = true;
        return 5;
    case OpRepeatStart: case OpRepeatStartLazy:
        *showShort = true;
        return 6;
    case OpIfGroup:
        *showShort = true;
        return 6;
    case OpNegLookBehindStart:
        *showInt = true;
        return 8;
    default:
        return 0;
    }
}

} // namespace

// On a compile error the result carries just the code, and the other fields keep their defaults.
Compiled compiled(const std::string& pattern, unsigned options, const CodecDescriptor* codec,
                  const PatternSyntax* syntax)
{
    Compiled c;
    RegexEngine::re_pattern_buffer* reg = nullptr;
    ErrorInfo info;
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
    c.error = newRegexRecord(&reg, p, p + pattern.size(), options, codec ? codec : &CodecUtf8,
                             syntax ? syntax : &regexSyntax, &info);
    if (c.error)
        return c;
    for (const uint8_t* q = reg->program; q < reg->program + reg->used;) {
        bool showInt = false, showShort = false;
        const int n = operandBytes(q, &showInt, &showShort);
        if (!c.program.empty())
            c.program += " ";
        c.program += opcodeName(q[0]);
        if (showInt)
            c.program += " " + std::to_string(readInt32(q + 1));
        if (showShort)
            c.program += " " + std::to_string(readInt16(q + 1));
        // One for the opcode plus its operands; q must land exactly on the next opcode.
        q += 1 + n;
    }
    c.optimizeKind = reg->optimizeKind;
    c.anchor = reg->anchor;
    c.threshold = reg->thresholdLength;
    c.dmin = reg->dmin;
    c.dmax = reg->dmax;
    // The string is copied because exactStart points to data reached through the record, which is
    // freed below.
    if (reg->exactStart)
        c.exact.assign(reinterpret_cast<const char*>(reg->exactStart), static_cast<size_t>(reg->exactEnd - reg->exactStart));
    // mapCount is the number of byte values the map marks, and stays 0 for other kinds of search.
    if (reg->optimizeKind == OptimizeMap) {
        for (int i = 0; i < 256; ++i)
            c.mapCount += reg->map[i] ? 1 : 0;
    }
    c.groupCount = reg->groupCount;
    c.pcreCompatible = reg->pcreCompatible != 0;
    c.maxReach = reg->maxReach;
    freeRegexRecord(reg);
    return c;
}

// Tries the one position at and does not move on from it. The syntax is fixed to the regular one.
Found matchAt(const std::string& pattern, const std::string& subject, int64_t at, unsigned options,
              unsigned callOptions, const CodecDescriptor* codec)
{
    Found f;
    RegexEngine::re_pattern_buffer* reg = nullptr;
    ErrorInfo info;
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
    const int e = newRegexRecord(&reg, p, p + pattern.size(), options, codec ? codec : &CodecUtf8, &regexSyntax, &info);
    if (e) {
        f.start = e;
        return f;
    }
    MatchContext context;
    MemorySubject memory{subject.data(), static_cast<int64_t>(subject.size())};
    installMemorySubject(context, &memory);
    std::unique_ptr<MatchRegion, RegionDeleter> region(MatchRegion::create());
    const int64_t r = matchRegexAt(&context, reg, static_cast<int64_t>(subject.size()), at, region.get(), callOptions);
    // The raw result is kept apart from group 0, since \K moves the group's start but not the
    // match length.
    f.length = r;
    if (r >= 0) {
        f.start = region->starts[0];
        f.end = region->ends[0];
        for (int g = 1; g < region->count; ++g)
            f.groups.emplace_back(region->starts[g], region->ends[g]);
    } else {
        f.start = r;
    }
    freeRegexRecord(reg);
    return f;
}

std::string describe(const Found& f)
{
    // -1 has to be tested first, because it means no match while lower values are error codes.
    if (f.start == -1)
        return "none";
    if (f.start < -1)
        return "error " + std::to_string(f.start);
    return std::to_string(f.start) + "-" + std::to_string(f.end);
}

} // namespace EngineTest
