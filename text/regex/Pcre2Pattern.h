#pragma once

#include "text/regex/ThreadSlots.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct pcre2_real_code_8;
class ByteSet;
namespace Pcre2 {
class JitContext;
}

// Compiles with PCRE2 (8-bit) and JIT. With anchored, the pattern is wrapped
// as "\G(?:...)" (after a leading "(*UTF)") so that a match can begin only at
// the start offset; with partial, "." also matches line ends and JIT code for
// partial matching is made too. Null when PCRE2 rejects the pattern.
// jitResult, when given, receives the result of the JIT compilation (0 when
// JIT code was made; the pattern then still matches through the interpreter).
// Without jit no JIT code is made.
pcre2_real_code_8* compilePcre2Pattern(std::string pattern, uint32_t options, bool anchored, bool partial,
                                       int* jitResult = nullptr, bool jit = true);

// compilePcre2Pattern without partial matching, owned by a shared pointer.
std::shared_ptr<pcre2_real_code_8> compilePcre2Shared(const std::string& pattern, bool anchored,
                                                      uint32_t options = 0);

// The leading verb that makes PCRE2 read a pattern and its subjects as UTF-8.
constexpr const char* UtfPrefix = "(*UTF)";

// Whether the pattern holds, outside bracket classes, one of the given
// letters as an anchor: "^" or "$" unescaped, or "A", "B", "b", "G", "Z", "z"
// after a backslash.
bool scanPatternAnchors(const std::string& pattern, const char* letters);

// (name, group number) for every entry of the pattern's name table.
std::vector<std::pair<std::string, int>> readPcre2NameTable(const pcre2_real_code_8* code);

// Group positions of the last match made through the context; -1 without a
// context, for a group that took no part, and after a result that set no
// positions (no match or an error).
int64_t pcre2GroupStart(int group, const Pcre2::JitContext* context);
int64_t pcre2GroupEnd(int group, const Pcre2::JitContext* context);

// A pattern compiled once and matched on any thread, each thread through its
// own JIT context. Immutable after construction apart from the lazily built
// name caches and the per-thread contexts.
class Pcre2Pattern {
public:
    enum Flag : uint8_t {
        HasCaptures = 0x02,
        HasStartAnchor = 0x04,
        HasEndAnchor = 0x08,
        Anchored = 0x10,
        Partial = 0x20,
        Interpreted = 0x40, // no JIT code: matched through the interpreter
    };

    Pcre2Pattern(const std::string& pattern, bool anchored, bool partial, uint32_t options, bool jit = true);
    ~Pcre2Pattern();
    Pcre2Pattern(const Pcre2Pattern&) = delete;
    Pcre2Pattern& operator=(const Pcre2Pattern&) = delete;

    // Null when PCRE2 rejected the pattern.
    pcre2_real_code_8* code() const { return code_; }
    // Hands the compiled code to the caller, who frees it.
    pcre2_real_code_8* takeCode();

    // The calling thread's context, with match data that fits the pattern.
    Pcre2::JitContext& threadContext();
    size_t threadContextCount() const { return contexts_.size(); }

    // A new set of the bytes that can begin a match, or null when no
    // restriction is known. Given the pattern as passed to the constructor.
    std::unique_ptr<ByteSet> startByteSet(const std::string& pattern);

    const std::vector<std::pair<std::string, int>>& namedGroups();
    const QList<QByteArray>& groupNameList();

    int captureCount() const;
    int nameCount() const;
    bool hasJit() const { return hasJitCode_; }
    int maxLookbehind() const { return maxLookbehind_; }
    int minLength() const { return minLength_; }
    uint32_t options() const { return options_; }
    uint8_t flags() const { return flags_; }
    bool hasCaptures() const { return flags_ & HasCaptures; }
    bool hasStartAnchor() const { return flags_ & HasStartAnchor; }
    bool hasEndAnchor() const { return flags_ & HasEndAnchor; }
    bool anchored() const { return flags_ & Anchored; }
    bool partial() const { return flags_ & Partial; }

    // Matches through the given context (see Pcre2::match for the results).
    int jitMatch(const char* buffer, int64_t length, int64_t startOffset, uint32_t matchOptions,
                 Pcre2::JitContext& context) const;
    // Non-empty matches that report running into the end as partial.
    int matchPartial(const char* buffer, int64_t length, int64_t startOffset, Pcre2::JitContext& context) const;

    void recompile(const std::string& pattern);

private:
    void readInformation();
    void setFlag(Flag flag, bool on);
    bool firstUnitIsCaseless(uint8_t unit);

    pcre2_real_code_8* code_ = nullptr;
    PerThread<Pcre2::JitContext> contexts_;
    QList<QByteArray> groupNames_;
    std::vector<std::pair<std::string, int>> namedGroups_;
    uint32_t options_ = 0;
    uint8_t flags_ = 0;
    int maxLookbehind_ = -1;
    int minLength_ = -1;
    // Read once per compilation: matches ask for it every time.
    bool hasJitCode_ = false;
};
