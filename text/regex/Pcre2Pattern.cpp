#include "text/regex/Pcre2Pattern.h"

#include "text/regex/ByteSet.h"
#include "text/regex/Pcre2JitContext.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QBitArray>

#include <cctype>
#include <cstring>

namespace {

constexpr uint32_t ProbeMatchLimit = 10000;

bool beginsWithUtf(const std::string& pattern)
{
    return pattern.compare(0, 6, UtfPrefix) == 0;
}

pcre2_code* compileOnce(const std::string& pattern, uint32_t options, int* error, PCRE2_SIZE* offset)
{
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, error,
                         offset, nullptr);
}

uint32_t allOptions(const pcre2_code* code)
{
    uint32_t all = 0;
    pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &all);
    return all;
}

} // namespace

pcre2_real_code_8* compilePcre2Pattern(std::string pattern, uint32_t options, bool anchored, bool partial,
                                       int* jitResult, bool jit)
{
    if (anchored) {
        pattern.insert(beginsWithUtf(pattern) ? 6 : 0, "\\G(?:");
        pattern.push_back(')');
    }
    if (partial)
        options |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = compileOnce(pattern, options, &error, &offset);
    if (!code && error == PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS && offset == pattern.size() && anchored) {
        // An extended-syntax pattern that ends in a comment swallowed our ")".
        pattern.insert(pattern.size() - 1, 1, '\n');
        code = compileOnce(pattern, options, &error, &offset);
    }
    if (!code)
        return nullptr;
    // The JIT does not check that a UTF subject is valid and may then read
    // outside it; with invalid UTF allowed, bad sequences simply never match.
    if ((allOptions(code) & (PCRE2_UTF | PCRE2_MATCH_INVALID_UTF)) == PCRE2_UTF) {
        if (pcre2_code* safe = compileOnce(pattern, options | PCRE2_MATCH_INVALID_UTF, &error, &offset)) {
            pcre2_code_free(code);
            code = safe;
        }
    }
    int jitted = PCRE2_ERROR_JIT_BADOPTION;
    if (jit && Pcre2::jitEnabled())
        jitted = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | (partial ? PCRE2_JIT_PARTIAL_HARD : 0u));
    if (jitResult)
        *jitResult = jitted;
    return code;
}

std::shared_ptr<pcre2_real_code_8> compilePcre2Shared(const std::string& pattern, bool anchored, uint32_t options)
{
    pcre2_real_code_8* code = compilePcre2Pattern(pattern, options, anchored, false);
    if (!code)
        return {};
    return std::shared_ptr<pcre2_real_code_8>(code, [](pcre2_real_code_8* c) { pcre2_code_free(c); });
}

bool scanPatternAnchors(const std::string& pattern, const char* letters)
{
    char previous = '\0';
    bool inClass = false;
    for (const char c : pattern) {
        if (c == '\\') {
            // An escaped backslash escapes nothing.
            previous = previous == '\\' ? '\0' : '\\';
            continue;
        }
        const bool escaped = previous == '\\';
        if (c == '[' && !escaped) {
            inClass = true;
        } else if (c == ']' && !escaped) {
            inClass = false;
        } else if (!inClass && std::strchr(letters, c) && c != '\0') {
            if ((c == '^' || c == '$') ? !escaped : (escaped && std::strchr("ABbGZz", c)))
                return true;
        }
        previous = c;
    }
    return false;
}

std::vector<std::pair<std::string, int>> readPcre2NameTable(const pcre2_real_code_8* code)
{
    std::vector<std::pair<std::string, int>> names;
    uint32_t count = 0;
    uint32_t entrySize = 0;
    PCRE2_SPTR table = nullptr;
    if (!code || pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count) != 0 || count == 0
        || pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table) != 0
        || pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize) != 0 || !table || entrySize < 3)
        return names;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = table + static_cast<size_t>(i) * entrySize;
        const int group = (entry[0] << 8) | entry[1];
        const char* name = reinterpret_cast<const char*>(entry + 2);
        names.emplace_back(std::string(name, strnlen(name, entrySize - 2)), group);
    }
    return names;
}

namespace {

int64_t groupOffset(int group, const Pcre2::JitContext* context, int which)
{
    if (!context || !context->ovector || group < 0 || static_cast<uint32_t>(group) >= context->pairCount)
        return -1;
    // Offsets are set only for the groups of a match; a partial match sets group 0.
    const int result = context->lastResult;
    const bool set = result > 0 ? group < result : (result == PCRE2_ERROR_PARTIAL && group == 0);
    if (!set)
        return -1;
    const size_t value = context->ovector[2 * group + which];
    return value == PCRE2_UNSET ? -1 : static_cast<int64_t>(value);
}

} // namespace

int64_t pcre2GroupStart(int group, const Pcre2::JitContext* context)
{
    return groupOffset(group, context, 0);
}

int64_t pcre2GroupEnd(int group, const Pcre2::JitContext* context)
{
    return groupOffset(group, context, 1);
}

Pcre2Pattern::Pcre2Pattern(const std::string& pattern, bool anchored, bool partial, uint32_t options, bool jit)
    : options_(options)
    , flags_(HasCaptures | HasStartAnchor | HasEndAnchor | (anchored ? Anchored : 0) | (partial ? Partial : 0)
             | (jit ? 0 : Interpreted))
{
    setFlag(HasStartAnchor, scanPatternAnchors(pattern, "^ABb"));
    setFlag(HasEndAnchor, scanPatternAnchors(pattern, "$GZz"));
    code_ = compilePcre2Pattern(pattern, options_, anchored, partial, nullptr, jit);
    if (code_)
        readInformation();
}

Pcre2Pattern::~Pcre2Pattern()
{
    pcre2_code_free(code_);
}

pcre2_real_code_8* Pcre2Pattern::takeCode()
{
    pcre2_real_code_8* code = code_;
    code_ = nullptr;
    hasJitCode_ = false;
    return code;
}

void Pcre2Pattern::setFlag(Flag flag, bool on)
{
    flags_ = static_cast<uint8_t>(on ? flags_ | flag : flags_ & ~flag);
}

void Pcre2Pattern::readInformation()
{
    uint32_t captures = 0;
    setFlag(HasCaptures, pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures) == 0 && captures != 0);
    uint32_t value = 0;
    maxLookbehind_ = pcre2_pattern_info(code_, PCRE2_INFO_MAXLOOKBEHIND, &value) == 0 ? static_cast<int>(value) : -1;
    minLength_ = pcre2_pattern_info(code_, PCRE2_INFO_MINLENGTH, &value) == 0 ? static_cast<int>(value) : -1;
    hasJitCode_ = Pcre2::hasJitCode(code_);
}

Pcre2::JitContext& Pcre2Pattern::threadContext()
{
    Pcre2::JitContext& context = contexts_.local([this] { return new Pcre2::JitContext(code_); });
    // A recompiled pattern may have more groups than the context was made for.
    if (code_ && context.pairCount < static_cast<uint32_t>(captureCount()) + 1) {
        auto* fresh = new Pcre2::JitContext(code_);
        contexts_.replace(fresh);
        return *fresh;
    }
    return context;
}

int Pcre2Pattern::captureCount() const
{
    uint32_t count = 0;
    return code_ && pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count) == 0 ? static_cast<int>(count) : 0;
}

int Pcre2Pattern::nameCount() const
{
    uint32_t count = 0;
    return code_ && pcre2_pattern_info(code_, PCRE2_INFO_NAMECOUNT, &count) == 0 ? static_cast<int>(count) : 0;
}

int Pcre2Pattern::jitMatch(const char* buffer, int64_t length, int64_t startOffset, uint32_t matchOptions,
                           Pcre2::JitContext& context) const
{
    return Pcre2::match(code_, hasJitCode_, buffer, length, startOffset, matchOptions, &context);
}

int Pcre2Pattern::matchPartial(const char* buffer, int64_t length, int64_t startOffset,
                               Pcre2::JitContext& context) const
{
    return Pcre2::match(code_, hasJitCode_, buffer, length, startOffset, PCRE2_NOTEMPTY | PCRE2_PARTIAL_HARD,
                        &context);
}

void Pcre2Pattern::recompile(const std::string& pattern)
{
    setFlag(HasStartAnchor, scanPatternAnchors(pattern, "^ABb"));
    setFlag(HasEndAnchor, scanPatternAnchors(pattern, "$GZz"));
    pcre2_real_code_8* code =
        compilePcre2Pattern(pattern, options_, anchored(), partial(), nullptr, !(flags_ & Interpreted));
    pcre2_code_free(code_);
    code_ = code;
    namedGroups_.clear();
    groupNames_.clear();
    if (code_) {
        readInformation();
    } else {
        setFlag(HasCaptures, false);
        maxLookbehind_ = -1;
        minLength_ = -1;
        hasJitCode_ = false;
    }
}

const std::vector<std::pair<std::string, int>>& Pcre2Pattern::namedGroups()
{
    if (namedGroups_.empty() && hasCaptures())
        namedGroups_ = readPcre2NameTable(code_);
    return namedGroups_;
}

const QList<QByteArray>& Pcre2Pattern::groupNameList()
{
    if (groupNames_.isEmpty() && hasCaptures()) {
        uint32_t count = 0;
        const bool known = pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count) == 0;
        const int entries = known ? static_cast<int>(count) + 1 : 1;
        for (int i = 0; i < entries; ++i)
            groupNames_.append(QByteArray());
        for (const auto& [name, group] : readPcre2NameTable(code_)) {
            if (group >= 0 && group < groupNames_.size())
                groupNames_[group] = QByteArray::fromStdString(name);
        }
    }
    return groupNames_;
}

bool Pcre2Pattern::firstUnitIsCaseless(uint8_t unit)
{
    // PCRE2 does not say whether its first code unit is caseless. A trial
    // answers it: the other case of the letter, alone as the subject, either
    // begins a match or not. When the unit itself does not begin one either
    // (look-behind, for example), the trial proves nothing, and the other case
    // is taken to be safe.
    if (!std::isalpha(unit))
        return false;
    const uint8_t other = static_cast<uint8_t>(std::islower(unit) ? std::toupper(unit) : std::tolower(unit));
    Pcre2::JitContext& context = threadContext();
    auto begins = [&](uint8_t byte) {
        const char subject = static_cast<char>(byte);
        const int r = matchPartial(&subject, 1, 0, context);
        return r > 0 || r == PCRE2_ERROR_PARTIAL;
    };
    return !begins(unit) || begins(other);
}

std::unique_ptr<ByteSet> Pcre2Pattern::startByteSet(const std::string& pattern)
{
    if (!code_)
        return nullptr;
    QBitArray bits(256);
    int count = 0;
    int smallest = 256;
    int largest = 0;
    auto join = [&](int byte) {
        if (!bits.testBit(byte)) {
            bits.setBit(byte);
            ++count;
        }
        smallest = byte < smallest ? byte : smallest;
        largest = byte > largest ? byte : largest;
    };

    // A pattern that can match empty may do so before any byte at all (an
    // empty alternative), which a one-byte probe cannot tell from a byte it
    // needs. PCRE2's own first-byte map and first code unit still hold for
    // it: its searches skip the starts outside them, so it sets them only
    // where every match, an empty one too, asserts what comes next (a
    // look-ahead such as "(?=\w+\()").
    uint32_t matchesEmpty = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_MATCHEMPTY, &matchesEmpty);
    pcre2_code* probe = code_;
    if (anchored() || (options_ & PCRE2_MULTILINE)) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        probe = compileOnce(pattern, options_ ^ PCRE2_MULTILINE, &error, &offset);
    }
    if (probe) {
        const uint8_t* map = nullptr;
        if (pcre2_pattern_info(probe, PCRE2_INFO_FIRSTBITMAP, &map) == 0 && map) {
            for (int byte = 0; byte < 256; ++byte) {
                if (map[byte / 8] & (1u << (byte % 8)))
                    join(byte);
            }
        }
        uint32_t unit = 0;
        if (pcre2_pattern_info(probe, PCRE2_INFO_FIRSTCODEUNIT, &unit) == 0 && unit != 0 && unit < 256) {
            join(static_cast<int>(unit));
            if (firstUnitIsCaseless(static_cast<uint8_t>(unit))) {
                join(std::tolower(static_cast<int>(unit)));
                join(std::toupper(static_cast<int>(unit)));
            }
        }
        uint32_t all = 0;
        if (count == 0 && !matchesEmpty && maxLookbehind_ == 0
            && pcre2_pattern_info(probe, PCRE2_INFO_ALLOPTIONS, &all) == 0
            && !(all & PCRE2_ANCHORED) && !scanPatternAnchors(pattern, "^$ABbGZz")) {
            Pcre2::JitContext& context = threadContext();
            // A probe reads one byte: a pattern that needs more than a few
            // thousand steps for it backtracks without bound, and its start
            // bytes are then simply not known (the limit ends the probes).
            if (context.matchContext)
                pcre2_set_match_limit(context.matchContext, ProbeMatchLimit);
            for (int byte = 0; byte < 256; ++byte) {
                const char subject = static_cast<char>(byte);
                const int r = matchPartial(&subject, 1, 0, context);
                if (r > 0 || r == PCRE2_ERROR_PARTIAL) {
                    join(byte);
                } else if (r != PCRE2_ERROR_NOMATCH) {
                    // A limit or other failure leaves the byte undecided: no
                    // restriction is known, and the other bytes need no probe.
                    count = 0;
                    break;
                }
            }
            if (context.matchContext)
                pcre2_set_match_limit(context.matchContext, Pcre2::JitContext::MatchLimit);
        }
    }
    if (probe != code_)
        pcre2_code_free(probe);
    if (count == 0)
        return nullptr;
    return std::make_unique<ByteSet>(bits, smallest, largest);
}
