/*
 * Runs compiled PCRE2 patterns over byte strings, by JIT code where it applies and by the
 * interpreter otherwise, and turns the numeric results into a small set of statuses. A context
 * owns the JIT stack, match context and match data that a run needs; each call to match overwrites
 * its match data and last result. The budgeted variant sits on top of match: it lowers the limit
 * in that same match context, repeats the call with larger limits, then puts the full limit back.
 * One process-wide switch, read at each match, can force the interpreter.
 */
#include "text/regex/Pcre2JitContext.h"

// Must come before pcre2.h: it maps the generic names such as pcre2_match to the 8-bit functions,
// whose struct types the header forward-declares.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "text/regex/StepBudget.h"

#include <algorithm>
#include <atomic>

namespace Pcre2 {

namespace {

// Relaxed ordering is enough because the flag guards no other data.
std::atomic<bool> jitSwitch{true};

// The match options that JIT code honours; it silently ignores the others
// (PCRE2_ANCHORED, for one), so a match that asks for them runs interpreted.
constexpr uint32_t JitMatchOptions = PCRE2_NOTBOL | PCRE2_NOTEOL | PCRE2_NOTEMPTY | PCRE2_NOTEMPTY_ATSTART
                                     | PCRE2_NO_UTF_CHECK | PCRE2_PARTIAL_HARD | PCRE2_PARTIAL_SOFT;

} // namespace

void JitContext::createStackAndContext()
{
    jitStack = pcre2_jit_stack_create(StackStart, StackMaximum, nullptr);
    matchContext = pcre2_match_context_create(nullptr);
    if (matchContext) {
        // Without an assigned stack, JIT code still runs, on a small block of the machine stack.
        if (jitStack)
            pcre2_jit_stack_assign(matchContext, nullptr, jitStack);
        pcre2_set_match_limit(matchContext, MatchLimit);
        pcre2_set_depth_limit(matchContext, DepthLimit);
    }
}

JitContext::JitContext()
{
    createStackAndContext();
}

JitContext::JitContext(int pairs)
{
    createStackAndContext();
    // Clamps before the cast, since a negative count would become a huge unsigned one.
    matchData = pcre2_match_data_create(static_cast<uint32_t>(pairs < 1 ? 1 : pairs), nullptr);
    if (matchData) {
        // Points into matchData, so it is valid only as long as that block.
        ovector = pcre2_get_ovector_pointer(matchData);
        pairCount = pcre2_get_ovector_count(matchData);
    }
}

JitContext::JitContext(const pcre2_real_code_8* code)
{
    createStackAndContext();
    if (code)
        matchData = pcre2_match_data_create_from_pattern(code, nullptr);
    if (matchData) {
        ovector = pcre2_get_ovector_pointer(matchData);
        pairCount = pcre2_get_ovector_count(matchData);
    }
}

bool JitContext::growStack()
{
    if (!matchContext || stackMaximum_ >= StackCeiling)
        return false;
    // The maximum goes from 1 MiB to 4, 16 and 64 MiB; a fourth call returns false.
    const size_t maximum = std::min(stackMaximum_ * 4, StackCeiling);
    pcre2_jit_stack* grown = pcre2_jit_stack_create(StackStart, maximum, nullptr);
    if (!grown)
        return false;
    // The old stack is freed only once the new one exists, so a failed allocation leaves the
    // context usable. Until the assignment below, the match context still points to the freed
    // stack.
    pcre2_jit_stack_free(jitStack);
    jitStack = grown;
    stackMaximum_ = maximum;
    pcre2_jit_stack_assign(matchContext, nullptr, jitStack);
    return true;
}

JitContext::~JitContext()
{
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(matchContext);
    pcre2_match_data_free(matchData);
}

bool hasJitCode(const pcre2_real_code_8* code)
{
    size_t jitSize = 0;
    return code && pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &jitSize) == 0 && jitSize > 0;
}

int match(const pcre2_real_code_8* code, const char* subject, int64_t length, int64_t startOffset,
          uint32_t options, JitContext* context)
{
    return match(code, hasJitCode(code), subject, length, startOffset, options, context);
}

int match(const pcre2_real_code_8* code, bool codeHasJit, const char* subject, int64_t length, int64_t startOffset,
          uint32_t options, JitContext* context)
{
    if (!context)
        return PCRE2_ERROR_NULL;
    int result = PCRE2_ERROR_NULL;
    // A start equal to the length is valid, as an empty match can occur at the end: with length 5,
    // start 5 runs and start 6 gives PCRE2_ERROR_BADOFFSET.
    if (code && context->matchData && subject && length >= 0 && startOffset >= 0 && startOffset <= length) {
        const auto* text = reinterpret_cast<PCRE2_SPTR>(subject);
        const auto size = static_cast<PCRE2_SIZE>(length);
        const auto start = static_cast<PCRE2_SIZE>(startOffset);
        const bool useJit = codeHasJit && jitSwitch.load(std::memory_order_relaxed)
                            && (options & ~JitMatchOptions) == 0;
        // Doubles as the "not run yet" mark, so a skipped JIT call and one that PCRE2 refuses both
        // fall through to the interpreter.
        result = PCRE2_ERROR_JIT_BADOPTION;
        if (useJit)
            result = pcre2_jit_match(code, text, size, start, options, context->matchData, context->matchContext);
        // No JIT code at all, or none for these options: the interpreter gives the same answers.
        if (result == PCRE2_ERROR_JIT_BADOPTION)
            result = pcre2_match(code, text, size, start, options | PCRE2_NO_JIT, context->matchData,
                                 context->matchContext);
    } else if (startOffset > length || startOffset < 0) {
        result = PCRE2_ERROR_BADOFFSET;
    }
    // Refused calls are recorded too, so a result from an earlier match does not linger beside
    // them.
    context->lastResult = result;
    return result;
}

int matchWithin(StepBudget* budget, uint64_t freeUnits, const pcre2_real_code_8* code, bool codeHasJit,
                const char* subject, int64_t length, int64_t startOffset, uint32_t options, JitContext* context)
{
    if (!budget || !context || !context->matchContext)
        return match(code, codeHasJit, subject, length, startOffset, options, context);
    // Zero would end the loop before the first attempt.
    uint64_t limit = std::max<uint64_t>(freeUnits, 1);
    bool charged = false;
    int result = PCRE2_ERROR_MATCHLIMIT;
    for (;;) {
        // Only repeats are held to what the budget has left. With freeUnits 1000 the limits run
        // 1000, 4000, 16000 and so on, up to MatchLimit, unless the budget cuts them shorter.
        if (charged)
            limit = std::min(limit, budget->left());
        if (limit == 0)
            break;
        const uint64_t capped = std::min<uint64_t>(limit, JitContext::MatchLimit);
        pcre2_set_match_limit(context->matchContext, static_cast<uint32_t>(capped));
        result = match(code, codeHasJit, subject, length, startOffset, options, context);
        // Any other result is final, and so is falling short at MatchLimit, where a larger limit
        // is not allowed.
        if (result != PCRE2_ERROR_MATCHLIMIT || capped >= JitContext::MatchLimit)
            break;
        if (!budget->spend(capped))
            break;
        charged = true;
        limit = capped * 4;
    }
    // The context outlives this call, and a later plain match would otherwise inherit the reduced
    // limit.
    pcre2_set_match_limit(context->matchContext, JitContext::MatchLimit);
    context->lastResult = result;
    return result;
}

bool jitEnabled()
{
    return jitSwitch.load(std::memory_order_relaxed);
}

void setJitEnabled(bool enabled)
{
    jitSwitch.store(enabled, std::memory_order_relaxed);
}

MatchStatus classify(int result)
{
    if (result > 0)
        return MatchStatus::Matched;
    // PCRE2 returns 0 for a successful match whose groups exceed the output vector, so this is not
    // a failure.
    if (result == 0)
        return MatchStatus::GroupsDidNotFit;
    switch (result) {
    case PCRE2_ERROR_NOMATCH:
        return MatchStatus::NoMatch;
    case PCRE2_ERROR_PARTIAL:
        return MatchStatus::Partial;
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
        return MatchStatus::LimitExceeded;
    default:
        return MatchStatus::Failed;
    }
}

} // namespace Pcre2
