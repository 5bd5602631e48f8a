#include "text/regex/DeluxeRegex.h"

#include "app/AsciiPrefix.h"
#include "text/regex/ByteSet.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/Pcre2JitContext.h"
#include "text/regex/Pcre2Pattern.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/StarMemo.h"
#include "text/regex/RegexMatcher.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/StepBudget.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

void compileJit(pcre2_code* code)
{
    if (code && Pcre2::jitEnabled())
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
}

// PCRE2's form of the pattern: anchored at the start offset (or not), with
// the options and line-end convention under which it reads the pattern as
// the engine does, with JIT code or without. Null when PCRE2 rejects it.
pcre2_code* compileFastPath(std::string pattern, uint32_t options, uint32_t newline, bool anchored = true,
                            bool jit = true)
{
    const bool utf = pattern.compare(0, 6, UtfPrefix) == 0;
    if (anchored) {
        pattern.insert(utf ? 6 : 0, "\\G(?:");
        pattern.push_back(')');
    }
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    if (!cc)
        return nullptr;
    pcre2_set_newline(cc, newline);
    int error = 0;
    PCRE2_SIZE offset = 0;
    if (utf)
        options |= PCRE2_MATCH_INVALID_UTF;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                     &offset, cc);
    if (!code && anchored && (options & PCRE2_EXTENDED)) {
        // A trailing comment swallowed our ")".
        pattern.insert(pattern.size() - 1, 1, '\n');
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error, &offset,
                             cc);
    }
    pcre2_compile_context_free(cc);
    if (jit)
        compileJit(code);
    return code;
}

// The pattern with every "\A" and "\G" outside classes written as an
// assertion that never holds; empty when one may be left (a quoted stretch).
std::string withFailingStartAnchors(const std::string& pattern)
{
    if (pattern.find("\\Q") != std::string::npos)
        return {};
    std::string out;
    out.reserve(pattern.size() + 16);
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            const char next = pattern[++i];
            if (!inClass && (next == 'A' || next == 'G')) {
                out += "(?!)";
            } else {
                out += c;
                out += next;
            }
            continue;
        }
        out += c;
        if (c == '[' && !inClass) {
            inClass = true;
            // A "]" first in a class stands for itself.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^')
                out += pattern[++i];
            if (i + 1 < pattern.size() && pattern[i + 1] == ']')
                out += pattern[++i];
        } else if (c == ']' && inClass) {
            inClass = false;
        }
    }
    return scanPatternAnchors(out, "AG") ? std::string() : out;
}

// Whether every match begins at the text's start or just after a line end:
// each branch opens with "^" under multi-line reading. PCRE2 would also count
// a ".*" start, which its searches need try only at line starts, but an
// anchored match of that may begin anywhere: the option leaves those out.
bool beginsAtLineStartsOnly(const std::string& pattern, uint32_t options, uint32_t newline)
{
    if (!(options & PCRE2_MULTILINE) || pattern.find('^') == std::string::npos)
        return false;
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    if (!cc)
        return false;
    pcre2_set_newline(cc, newline);
    if (pattern.compare(0, 6, UtfPrefix) == 0)
        options |= PCRE2_MATCH_INVALID_UTF;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options | PCRE2_NO_DOTSTAR_ANCHOR, &error, &offset, cc);
    pcre2_compile_context_free(cc);
    uint32_t type = 0;
    const bool lineStarts = code && pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &type) == 0 && type == 2;
    pcre2_code_free(code);
    return lineStarts;
}

// Whether every match that does not begin at "\G" begins at a line start:
// the pattern opens with a group of "^" and "\G" (the converted grammars'
// "(^|\G)" of a block's lines), holds no other "\G", and taking "\G"
// away leaves a pattern that begins at line starts only.
bool beginsAtLineStartsOffAnchor(const std::string& pattern, uint32_t options, uint32_t newline)
{
    const size_t from = pattern.compare(0, 6, UtfPrefix) == 0 ? 6 : 0;
    static const char* const openings[][2] = {
        {"(?:^|\\G)", "(?:^)"}, {"(?:\\G|^)", "(?:^)"}, {"(^|\\G)", "(^)"}, {"(\\G|^)", "(^)"}};
    for (const auto& opening : openings) {
        const size_t length = std::strlen(opening[0]);
        if (pattern.compare(from, length, opening[0]) != 0)
            continue;
        const std::string rest = pattern.substr(from + length);
        if (scanPatternAnchors(rest, "G"))
            return false;
        return beginsAtLineStartsOnly(pattern.substr(0, from) + opening[1] + rest, options, newline);
    }
    return false;
}

// The last byte of a line end under any of the engine's conventions: LF, VT,
// FF, CR, and the last bytes of NEL (also NEL itself in a single-byte
// codec), LS and PS in UTF-8.
bool mayEndLine(uint8_t byte)
{
    return (byte >= 0x0A && byte <= 0x0D) || byte == 0x85 || byte == 0xA8 || byte == 0xA9;
}

// Whether an unanchored search could read some start differently from the
// anchored match there: "\\G" stands for the search's start offset, "\\K"
// moves the reported start, and verbs and callouts can end or steer the
// search past starts. Erring on the side of yes costs only speed.
bool startsReadApart(const std::string& pattern)
{
    const size_t from = pattern.compare(0, 6, UtfPrefix) == 0 ? 6 : 0;
    return pattern.find("(*", from) != std::string::npos || pattern.find("\\K") != std::string::npos
           || pattern.find("(?C") != std::string::npos || scanPatternAnchors(pattern, "G");
}

// The first byte from a character's start on that does not begin a
// well-formed UTF-8 character (an overlong form, a surrogate, a code point
// above U+10FFFF, a character cut by end), or end: where PCRE2 and the
// engine split characters alike.
const uint8_t* firstMalformedUtf8(const uint8_t* p, const uint8_t* end)
{
    while (p < end) {
        // Runs of ASCII, the bulk of most text, eight bytes at a time.
        uint64_t word = 0;
        while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0))
            p += 8;
        if (p >= end)
            break;
        const uint8_t b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int n;
        uint8_t low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return p;
        }
        if (end - p < n || p[1] < low || p[1] > high)
            return p;
        for (int k = 2; k < n; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return p;
        }
        p += n;
    }
    return end;
}

// Whether every character the pattern names is ASCII: no byte beyond it,
// no escape that names a character by its number or a class by a Unicode
// property. Folding case, such a pattern matches ASCII text alike in both
// readings: the folds that reach past ASCII (the sharp s and "ss", the
// Kelvin sign and "k", the ligatures) find nothing there to meet.
bool namesAsciiOnly(const std::string& pattern, size_t from)
{
    for (size_t i = from; i < pattern.size(); ++i) {
        const auto c = static_cast<unsigned char>(pattern[i]);
        if (c >= 0x80)
            return false;
        if (c != '\\' || i + 1 >= pattern.size())
            continue;
        const char next = pattern[++i];
        if (std::strchr("xuUoNpP", next))
            return false;
        // Two digits or more may spell a character by its octal number.
        if (next >= '0' && next <= '9' && i + 1 < pattern.size() && pattern[i + 1] >= '0' && pattern[i + 1] <= '9')
            return false;
    }
    return true;
}

// The first byte of the kind in [from, to) of the window (which shows
// both), or -1. Malformed UTF-8 is looked for from a character's start:
// fresh tells that from is where a subject begins, perhaps inside a
// character the window cut, whose continuation bytes are passed over.
enum class ScanKind { Cr, BeyondAscii, Malformed };

int64_t firstOfKind(const MatchWindow& w, ScanKind kind, int64_t from, int64_t to, bool fresh)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(w.buffer) - w.start;
    const uint8_t* p = bytes + from;
    const uint8_t* end = bytes + to;
    switch (kind) {
    case ScanKind::Cr: {
        const auto* cr = static_cast<const uint8_t*>(std::memchr(p, '\r', static_cast<size_t>(to - from)));
        return cr ? cr - bytes : -1;
    }
    case ScanKind::BeyondAscii: {
        const int64_t ascii = asciiPrefixLength(reinterpret_cast<const char*>(p), to - from);
        return ascii < to - from ? from + ascii : -1;
    }
    case ScanKind::Malformed:
        for (int i = 0; fresh && i < 3 && p < end && (*p & 0xC0) == 0x80; ++i)
            ++p;
        const uint8_t* bad = firstMalformedUtf8(p, end);
        return bad < end ? bad - bytes : -1;
    }
    return -1;
}

// Whether a byte of the kind lies in [from, to) of the window, by what the
// window's scans found, looking on only past where they stopped.
bool kindWithin(const MatchWindow& w, WindowScan::Next& next, ScanKind kind, int64_t from, int64_t to)
{
    // What was learnt from a later start, or up to a byte passed since, says
    // nothing of the bytes from this one on.
    if (from < next.from || (next.at >= 0 && next.at < from) || (next.at < 0 && next.to < from))
        next = {from, from, -1};
    if (next.at < 0 && next.to < to) {
        const bool fresh = next.to == next.from;
        next.at = firstOfKind(w, kind, next.to, to, fresh);
        // A character cut by the subject's end is malformed for this subject
        // alone: a later one that reaches further reads it whole.
        if (kind == ScanKind::Malformed && next.at >= 0 && to - next.at < 4 && to < w.start + w.length
            && firstOfKind(w, kind, next.at, std::min(w.start + w.length, next.at + 4), false) != next.at) {
            next.to = next.at;
            next.at = -1;
            return true;
        }
        next.to = to;
    }
    return next.at >= 0 && next.at < to;
}

// The bytes the engine's own search knows a match must begin with: its start
// map, a map at the match start, or an exact string there. Patterns PCRE2
// cannot read, and many it reads without a first-byte map (a leading "\\b"
// or look-behind), are then still tried only where they can begin.
QBitArray engineStartBits(const re_pattern_buffer* reg)
{
    QBitArray bits(256);
    // A pattern that can match empty can begin before any byte at all.
    if (reg->chain || reg->thresholdLength <= 0)
        return bits;
    const bool atStart = reg->dmin == 0 && reg->dmax == 0;
    if (reg->hasStartMap) {
        for (int b = 0; b < 256; ++b)
            bits.setBit(b, reg->startMap[b] != 0);
    } else if (reg->optimizeKind == OptimizeMap && atStart) {
        for (int b = 0; b < 256; ++b)
            bits.setBit(b, reg->map[b] != 0);
    } else if ((reg->optimizeKind == OptimizeExact || reg->optimizeKind == OptimizeExactSunday
                || reg->optimizeKind == OptimizeExactSundayByChars)
               && atStart && reg->exactStart && reg->exactStart < reg->exactEnd) {
        bits.setBit(reg->exactStart[0]);
    }
    return bits;
}

// Both sets hold every byte a match can begin with, so their common part does
// too; null when nothing narrows the bytes down.
std::unique_ptr<ByteSet> narrowestStartBytes(QBitArray bits, const ByteSet* other)
{
    if (other) {
        QBitArray mine = bits.count(true) ? bits : QBitArray(256, true);
        bits = QBitArray(256);
        for (int b = 0; b < 256; ++b)
            bits.setBit(b, mine.testBit(b) && other->contains(b));
    }
    int smallest = -1;
    int largest = -1;
    for (int b = 0; b < 256; ++b) {
        if (bits.testBit(b)) {
            smallest = smallest < 0 ? b : smallest;
            largest = b;
        }
    }
    if (smallest < 0)
        return nullptr;
    return std::make_unique<ByteSet>(bits, smallest, largest);
}

} // namespace

void scanWindow(MatchWindow& w, int64_t usableLength)
{
    if (!w.buffer) {
        w.scanFoundCr = false;
        w.scanValidUtf8 = false;
        w.scanAscii = false;
        return;
    }
    const uintptr_t origin = reinterpret_cast<uintptr_t>(w.buffer) - static_cast<uintptr_t>(w.start);
    if (w.scan.origin != origin) {
        w.scan = WindowScan();
        w.scan.origin = origin;
    }
    const int64_t to = w.start + std::max<int64_t>(0, std::min(usableLength, w.length));
    if (w.scan.askedFrom == w.start && w.scan.askedTo == to)
        return;
    w.scan.askedFrom = w.start;
    w.scan.askedTo = to;
    w.scanFoundCr = kindWithin(w, w.scan.cr, ScanKind::Cr, w.start, to);
    w.scanAscii = !kindWithin(w, w.scan.beyondAscii, ScanKind::BeyondAscii, w.start, to);
    // A run of ASCII ends where a character begins.
    w.scanValidUtf8 = w.scanAscii || !kindWithin(w, w.scan.malformed, ScanKind::Malformed, w.start, to);
}

// The length of the buffer without a UTF-8 character cut short at its end.
int64_t completeUtf8Length(const char* buffer, int64_t length)
{
    int64_t lead = length;
    for (int back = 0; back < 4 && lead > 0; ++back) {
        const auto b = static_cast<uint8_t>(buffer[lead - 1]);
        if ((b & 0xC0) != 0x80) {
            const int needed = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            return length - (lead - 1) < needed ? lead - 1 : length;
        }
        --lead;
    }
    return length;
}

DeluxeRegex::~DeluxeRegex()
{
    freeRegexRecord(engine);
    if (pcre)
        pcre2_code_free(pcre);
    if (searchCode_)
        pcre2_code_free(searchCode_);
    if (offCode_)
        pcre2_code_free(offCode_);
}

std::shared_ptr<DeluxeRegex> DeluxeRegex::create(const std::string& pattern, unsigned options,
                                                 const CodecDescriptor* codec, std::string* error)
{
    size_t skip = 0;
    if (pattern.find(UtfPrefix) == 0) {
        skip = 6;
        if (codec == &CodecUsAscii)
            codec = &CodecUtf8;
    }
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    re_pattern_buffer* engine =
        compileEngineRegex(begin + skip, begin + pattern.size(), options, codec, &regexSyntax, error);
    if (!engine)
        return {};
    auto regex = std::make_shared<DeluxeRegex>();
    regex->engine = engine;
    regex->startsReadAlike = !startsReadApart(pattern);
    if (options & FindNotEmpty)
        regex->flags |= NotEmpty;
    const QBitArray engineBits = engineStartBits(engine);
    regex->startBytes = narrowestStartBytes(engineBits, nullptr);

    // PCRE2 answers only where it reads the pattern exactly as the engine does:
    // ASCII or UTF-8 text, no construct of the engine's own, no option it
    // lacks. Folding case in UTF-8, the two agree for a pattern that names
    // ASCII characters only, on ASCII text.
    const unsigned all = engine->options;
    const bool utf8 = codec == &CodecUtf8;
    const bool foldsUnicode = utf8 && ((all & IgnoreCase) || engine->pcreFoldsCase);
    if (!engine->pcreCompatible || !(codec == &CodecUsAscii || utf8)
        || (all & (FindLongest | WholeWord | NotBeginOfLine | NotEndOfLine))
        || (foldsUnicode && !namesAsciiOnly(pattern, skip)))
        return regex;

    uint32_t pcreOptions = 0;
    if ((all & NoPlainCapture)
        || (engine->nameTable && (engine->syntax->behavior & CaptureOnlyNamedGroup) && !(all & ForcePlainCapture)))
        pcreOptions |= PCRE2_NO_AUTO_CAPTURE;
    if (all & DotMatchesNewline)
        pcreOptions |= PCRE2_DOTALL;
    if (!(all & SingleLine))
        pcreOptions |= PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
    if (all & IgnoreCase)
        pcreOptions |= PCRE2_CASELESS;
    if (all & Extended)
        pcreOptions |= PCRE2_EXTENDED;
    std::string pcrePattern = pattern;
    // The engine's option letter "m" makes "." match line ends; PCRE2's is "s".
    for (int i = 0; i < engine->pcreDotLetterCount; ++i)
        pcrePattern[skip + engine->pcreDotLetterAt[i]] = 's';
    // Property names PCRE2 knows otherwise and calls it writes by number,
    // from the last so that the offsets before hold.
    struct Spelling {
        uint32_t at;
        uint32_t length;
        std::string text;
    };
    std::vector<Spelling> spellings;
    for (int i = 0; i < engine->pcrePropertyCount; ++i) {
        const PcrePropertySpelling& property = engine->pcreProperties[i];
        spellings.push_back({property.at, property.length, property.name});
    }
    for (int i = 0; i < engine->pcreCallCount; ++i) {
        const PcreCallSpelling& call = engine->pcreCalls[i];
        spellings.push_back({call.at, call.length, "(?" + std::to_string(call.group) + ")"});
    }
    std::sort(spellings.begin(), spellings.end(), [](const Spelling& a, const Spelling& b) { return a.at > b.at; });
    for (const Spelling& spelling : spellings)
        pcrePattern.replace(skip + spelling.at, spelling.length, spelling.text);
    if (utf8 && skip == 0)
        pcrePattern.insert(0, UtfPrefix);

    // The engine's line ends: LF for ASCII, LF or CR LF with CrLfNewline; for
    // UTF-8 also VT, FF, CR, NEL, LS, PS, with CR LF one line end only under
    // CrLfNewline. No PCRE2 convention reads CR the same way in every place
    // ("$" between CR and LF, "\Z" before a final CR LF), so where CR can
    // be a line end, PCRE2 answers only on windows without one.
    uint32_t newline = PCRE2_NEWLINE_LF;
    if (utf8)
        newline = PCRE2_NEWLINE_ANY;
    else if (all & CrLfNewline)
        newline = PCRE2_NEWLINE_ANYCRLF;
    if (engine->newlineSensitive && (utf8 || (all & CrLfNewline)))
        regex->newlineCheck = NoCr;
    pcre2_code* code = compileFastPath(pcrePattern, pcreOptions, newline, true, false);
    if (!code)
        return regex;
    regex->pcre = code;
    regex->needsAsciiWindow = utf8 && (engine->pcreNeedsAscii || foldsUnicode);
    regex->groupsApart = engine->pcreGroupsApart != 0;
    regex->unitBytes = utf8 ? 4 : 1;
    if (!startsReadApart(pcrePattern)) {
        regex->searchPattern_ = pcrePattern;
        regex->searchOptions_ = pcreOptions | PCRE2_USE_OFFSET_LIMIT;
        regex->searchNewline_ = newline;
    }

    uint32_t captures = 0, lookbehind = 0, minimum = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    pcre2_pattern_info(code, PCRE2_INFO_MAXLOOKBEHIND, &lookbehind);
    pcre2_pattern_info(code, PCRE2_INFO_MINLENGTH, &minimum);
    uint8_t f = regex->flags & NotEmpty;
    if (captures > 0)
        f |= HasCaptures;
    if (scanPatternAnchors(pattern, "^AbB"))
        f |= HasStartAnchor;
    if (scanPatternAnchors(pattern, "G"))
        f |= HasGAnchor;
    if (scanPatternAnchors(pattern, "A"))
        f |= HasTextStartAnchor;
    if (scanPatternAnchors(pattern, "^"))
        f |= HasLineStartAnchor;
    if (beginsAtLineStartsOnly(pcrePattern, pcreOptions, newline))
        f |= LineStartOnly;
    else if ((f & HasGAnchor) && beginsAtLineStartsOffAnchor(pcrePattern, pcreOptions, newline))
        f |= LineStartOffAnchor;
    regex->flags = f;
    if (f & (HasGAnchor | HasTextStartAnchor)) {
        regex->offPattern_ = withFailingStartAnchors(pcrePattern);
        regex->offOptions_ = pcreOptions;
        regex->offNewline_ = newline;
    }
    // Look-behind is counted in characters; the window test needs bytes.
    regex->maxLookbehind = static_cast<int32_t>(lookbehind) * regex->unitBytes;
    regex->minLength = static_cast<int32_t>(minimum);

    // Read for its start bytes alone: JIT code for it would cost as much as
    // the pattern's own, for a few one-byte probes at most.
    Pcre2Pattern temporary(pcrePattern, true, false, pcreOptions, false);
    // PCRE2's map holds ASCII word bytes only where the engine's classes take
    // any letter: then only the engine's own start bytes hold.
    if (temporary.code() && !regex->needsAsciiWindow) {
        if (const std::unique_ptr<ByteSet> pcreBytes = temporary.startByteSet(pcrePattern))
            regex->startBytes = narrowestStartBytes(engineBits, pcreBytes.get());
    }
    return regex;
}

int DeluxeRegex::captureCount() const
{
    if (pcre) {
        uint32_t n = 0;
        return pcre2_pattern_info(pcre, PCRE2_INFO_CAPTURECOUNT, &n) == 0 ? static_cast<int>(n) : 0;
    }
    return engine ? engine->groupCount : 0;
}

int DeluxeRegex::nameCount() const
{
    if (pcre) {
        uint32_t n = 0;
        return pcre2_pattern_info(pcre, PCRE2_INFO_NAMECOUNT, &n) == 0 ? static_cast<int>(n) : 0;
    }
    return regexNameCount(engine);
}

void DeluxeRegex::namedGroups(std::vector<std::pair<std::string, int>>* out) const
{
    out->clear();
    if (pcre)
        *out = readPcre2NameTable(pcre);
    else
        regexNamedGroups(engine, out);
}

const pcre2_real_code_8* DeluxeRegex::searchForm(bool* hasJit) const
{
    std::call_once(searchOnce_, [this] {
        if (pcre && !searchPattern_.empty()) {
            searchCode_ = compileFastPath(searchPattern_, searchOptions_, searchNewline_, false);
            searchHasJit_ = Pcre2::hasJitCode(searchCode_);
        }
    });
    *hasJit = searchHasJit_;
    return searchCode_;
}

const pcre2_real_code_8* DeluxeRegex::anchoredForm(bool* hasJit) const
{
    std::call_once(jitOnce_, [this] {
        compileJit(pcre);
        pcreHasJit_ = Pcre2::hasJitCode(pcre);
        jitBuilt_.store(true, std::memory_order_release);
    });
    *hasJit = pcreHasJit_;
    return pcre;
}

const pcre2_real_code_8* DeluxeRegex::offForm(bool* hasJit) const
{
    std::call_once(offOnce_, [this] {
        if (!offPattern_.empty()) {
            offCode_ = compileFastPath(offPattern_, offOptions_, offNewline_);
            offHasJit_ = Pcre2::hasJitCode(offCode_);
        }
        offBuilt_.store(true, std::memory_order_release);
    });
    *hasJit = offHasJit_;
    return offCode_;
}

bool DeluxeRegex::mayStartWith(uint8_t byte) const
{
    return !startBytes || startBytes->contains(byte);
}

// What PCRE2 may take at a start before the engine with its memo answers it.
constexpr uint64_t FastPathFirstSteps = 64;

int64_t matchDeluxeRegex(MatchContext& context, const std::shared_ptr<DeluxeRegex>& regex, int64_t gpos, int64_t at,
                         int64_t end)
{
    if (!regex) {
        context.resultKind = 0;
        return -1;
    }
    const DeluxeRegex& r = *regex;
    const int64_t first = context.readStart;
    // The lexer tries patterns such as "^\s*#" at every blank of a line,
    // and a block's "(^|\G)" at every byte of its frame.
    const bool lineStartOnly = (r.flags & DeluxeRegex::LineStartOnly)
                               || ((r.flags & DeluxeRegex::LineStartOffAnchor) && gpos != at);
    if (lineStartOnly && at > first && !mayEndLine(context.at(at - 1))) {
        context.resultKind = 0;
        return -1;
    }
    MatchWindow& w = context.window;
    const bool startAnchor = (r.flags & DeluxeRegex::HasStartAnchor) != 0;
    // With the end before the position the window length below would be
    // negative; the engine answers such a range with no match.
    // A look-ahead that reads to the line's end from every start is read
    // once per line by the engine, which keeps what it learns in the memo.
    const bool memoized = context.starMemo && r.engine && r.engine->lookAheadStarMemo
                          && (!r.engine->memoLongLinesOnly || end - first >= StarMemo::LongLineBytes);
    // Loops that read far do so at few starts even on a long line: PCRE2
    // answers the others within a few steps, and a start that needs more
    // is the engine's.
    const bool tryFastPathFirst = memoized && r.engine->memoLongLinesOnly;
    StepBudget fastPathSteps;
    fastPathSteps.limit = 0;
    // Off its position "\G" holds nowhere a match from here reads: not
    // after the start, and not where a look-behind reaches back to.
    const bool gHolds = gpos == at || !(r.flags & DeluxeRegex::HasGAnchor);
    const bool gNowhere = !(r.flags & DeluxeRegex::HasGAnchor)
                          || (r.maxLookbehind < INT32_MAX && gpos < at - static_cast<int64_t>(r.maxLookbehind));
    if (r.pcre && (!memoized || tryFastPathFirst) && at >= first && at <= end && (gHolds || (r.hasOffForm() && gNowhere))
        && !(context.options & (NotBeginOfLine | NotEndOfLine)) && w.refill
        // PCRE2 reads "^" after a final line end; the engine answers where that must not hold.
        && !((context.options & NotBeginOfLineAtEnd) && (r.flags & DeluxeRegex::HasLineStartAnchor))) {
        if (!w.holds(at))
            w.refill(&w, context.userData, startAnchor ? std::max<int64_t>(at - 1, first) : at);
        const int64_t offset = at - w.start;
        // The window must show the look-behind before the position, the
        // characters that "^" and "\b" inspect, and the shortest match after
        // it; one that begins at the subject's start shows all there is.
        const bool fromStart = w.start == first;
        bool usable = offset >= 0 && w.start >= first && (offset >= r.maxLookbehind || fromStart) && w.buffer
                      && offset + static_cast<int64_t>(static_cast<uint32_t>(r.minLength)) < w.length;
        if (usable && startAnchor && !fromStart && offset < r.unitBytes)
            usable = false;
        // PCRE2 takes the window's start for "\A" when it matches from there;
        // in a window after the text's start the engine's holds nowhere.
        bool wantsOffForm = false;
        if (!gHolds || ((r.flags & DeluxeRegex::HasTextStartAnchor) && offset == 0 && w.start > 0)) {
            if (r.hasOffForm() && gNowhere && (w.start > 0 || !(r.flags & DeluxeRegex::HasTextStartAnchor)))
                wantsOffForm = true;
            else
                usable = false;
        }
        int64_t subjectLength = std::min(end - w.start, w.length);
        if (usable && r.unitBytes > 1 && w.start + subjectLength < end) {
            // A UTF-8 character cut by the window's end would read as invalid,
            // not as partial: the window then ends before it.
            subjectLength = completeUtf8Length(w.buffer, subjectLength);
            usable = offset + static_cast<int64_t>(static_cast<uint32_t>(r.minLength)) < subjectLength;
        }
        if (usable && (r.newlineCheck == DeluxeRegex::NoCr || r.unitBytes > 1)) {
            scanWindow(w, subjectLength);
            if (r.newlineCheck == DeluxeRegex::NoCr && w.scanFoundCr)
                usable = false;
            if (r.unitBytes > 1 && !w.scanValidUtf8)
                usable = false;
            if (r.needsAsciiWindow && !w.scanAscii)
                usable = false;
        }
        const pcre2_real_code_8* code = nullptr;
        bool codeHasJit = false;
        if (usable)
            code = wantsOffForm ? r.offForm(&codeHasJit) : r.anchoredForm(&codeHasJit);
        usable = code != nullptr;
        if (usable) {
            uint32_t options = w.pcreOptions;
            // A window that reaches the subject's end has nothing after it to wait for.
            if (w.start + subjectLength >= end)
                options &= ~static_cast<uint32_t>(PCRE2_PARTIAL_HARD | PCRE2_PARTIAL_SOFT);
            if (r.flags & DeluxeRegex::NotEmpty)
                options |= PCRE2_NOTEMPTY;
            if (!w.jit)
                w.createContext();
            const auto run = [&] {
                return Pcre2::matchWithin(tryFastPathFirst ? &fastPathSteps : context.budget,
                                          tryFastPathFirst ? FastPathFirstSteps : StepBudget::StepsPerPosition, code, codeHasJit, w.buffer, subjectLength,
                                          offset, options, w.jit.get());
            };
            int result = run();
            // A look-ahead over a long line can want more JIT stack than a
            // context starts with; the engine would answer the same, far slower.
            while (result == PCRE2_ERROR_JIT_STACKLIMIT && w.jit->growStack())
                result = run();
            w.pcreResult = result;
            if (result == PCRE2_ERROR_NOMATCH) {
                context.resultKind = 0;
                return -1;
            }
            if (result > 0 && !r.groupsApart) {
                context.resultKind = 1;
                return static_cast<int64_t>(w.jit->ovector[1]) - static_cast<int64_t>(w.jit->ovector[0]);
            }
        }
    }
    context.resultKind = 2;
    MatchRegion* region = context.keepRegion ? context.region : nullptr;
    return matchRegexAt(&context, r.engine, end, gpos, at, region, context.options, context.budget,
                        context.starMemo);
}

int64_t matchDeluxeRegexAt(MatchContext& context, const std::shared_ptr<DeluxeRegex>& regex, int64_t at,
                           int64_t end)
{
    return matchDeluxeRegex(context, regex, at, at, end);
}
