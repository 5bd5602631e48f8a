#pragma once

#include <cstddef>
#include <cstdint>

class StepBudget;
struct pcre2_real_code_8;
struct pcre2_real_jit_stack_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

namespace Pcre2 {

// What one thread needs to run a compiled pattern: a JIT stack, match data and
// a match context that carries the stack and the limits that keep a
// catastrophic pattern from running for ever. Not shareable between threads.
class JitContext {
public:
    static constexpr size_t StackStart = 64 * 1024;
    static constexpr size_t StackMaximum = 1024 * 1024;
    // How far growStack goes: a look-ahead over a line of some hundred
    // kilobytes fits; beyond it the caller's slower engine answers.
    static constexpr size_t StackCeiling = 64 * 1024 * 1024;
    // Bounds of one match: backtracking steps, and nesting depth for the
    // interpreter. A match that exceeds them ends with a limit error.
    static constexpr uint32_t MatchLimit = 10000000;
    static constexpr uint32_t DepthLimit = 1000000;

    // Stack and match context only, no match data.
    JitContext();
    // Match data for max(pairCount, 1) pairs.
    explicit JitContext(int pairCount);
    // Match data sized for the pattern's groups.
    explicit JitContext(const pcre2_real_code_8* code);
    ~JitContext();
    JitContext(const JitContext&) = delete;
    JitContext& operator=(const JitContext&) = delete;

    pcre2_real_jit_stack_8* jitStack = nullptr;
    pcre2_real_match_data_8* matchData = nullptr;
    pcre2_real_match_context_8* matchContext = nullptr;
    size_t* ovector = nullptr;
    // Pairs of the output vector, and the result of the last match made
    // through this context: offsets are read only after a result that set them.
    uint32_t pairCount = 0;
    int lastResult = -1;

    // Replaces the JIT stack by one that may grow four times as far, up to
    // StackCeiling, for a match that ran out of it; false when none is left.
    bool growStack();

private:
    void createStackAndContext();

    size_t stackMaximum_ = StackMaximum;
};

// Runs a compiled pattern, through its JIT code when it has code for the
// options and through the interpreter otherwise, so that a pattern whose JIT
// compilation failed still matches. Returns PCRE2's result and records it in
// the context: > 0 matched (pairs set), 0 matched but the groups did not fit,
// PCRE2_ERROR_PARTIAL (-2), PCRE2_ERROR_NOMATCH (-1), or another negative
// error (limits, bad options, memory).
int match(const pcre2_real_code_8* code, const char* subject, int64_t length, int64_t startOffset,
          uint32_t options, JitContext* context);
// The same for a caller that knows whether the code carries JIT code: asking
// the pattern on every match costs as much as a short match itself.
int match(const pcre2_real_code_8* code, bool codeHasJit, const char* subject, int64_t length, int64_t startOffset,
          uint32_t options, JitContext* context);
// The same within a search's budget (none: as match). A call may first take
// freeUnits of PCRE2's match limit without charge: a search makes at most a
// call or two per start, so what they take that way is bounded by the
// starts. A call that needs more is run again with four times the limit, each
// time charging the budget the limit that fell short, so that the budget
// holds the work within a factor of four; once it is spent the call ends
// with PCRE2's limit error, as one over PCRE2's own limit does.
int matchWithin(StepBudget* budget, uint64_t freeUnits, const pcre2_real_code_8* code, bool codeHasJit,
                const char* subject, int64_t length, int64_t startOffset, uint32_t options, JitContext* context);
// Whether compiled code carries JIT code (for any options).
bool hasJitCode(const pcre2_real_code_8* code);

// Whether this process compiles JIT code at all. Turning it off (tests do, to
// check the interpreter path) affects patterns compiled afterwards and every match.
bool jitEnabled();
void setJitEnabled(bool enabled);

// What a match result means for a caller that only wants the answer.
enum class MatchStatus { Matched, NoMatch, Partial, GroupsDidNotFit, LimitExceeded, Failed };
MatchStatus classify(int result);

} // namespace Pcre2
