#include "text/regex/MatchStackLoan.h"

#include "text/regex/RegexMatcher.h"
#include "text/regex/RegexRecord.h"

#include <vector>

namespace {

// A stack up to this many entries (2.5 MB) is always kept.
constexpr size_t KeptStackEntries = 1 << 16;
// Calls that may pass without growing a larger stack before it is freed:
// few enough that its memory soon goes back, enough that a pattern which
// needs it at every position regrows it rarely. Above this bound (20 MB)
// fewer: such a stack holds more, and regrowing it costs less than the calls
// that needed it (each one read as far into the text).
constexpr size_t HugeStackEntries = 1 << 19;
constexpr unsigned QuietCallsBeforeRelease = 4096;
constexpr unsigned QuietCallsBeforeHugeRelease = 256;

struct SpareMatchStacks {
    std::vector<BacktrackEntry> stack;
    std::vector<int64_t> slotValues;
    unsigned quietCalls = 0;
};
thread_local SpareMatchStacks spareMatchStacks;

} // namespace

MatchStackLoan::MatchStackLoan(MatchArgs& args)
    : args_(args)
{
    args_.stack.swap(spareMatchStacks.stack);
    args_.slotValues.swap(spareMatchStacks.slotValues);
    // The matcher checks the stack limit only when the stack grows, so a
    // kept stack must not reach past a limit lowered since.
    const uint32_t limit = matchStackLimit();
    if (limit != 0 && args_.stack.size() > limit)
        args_.stack.resize(limit);
    lentSize_ = args_.stack.size();
}

MatchStackLoan::~MatchStackLoan()
{
    SpareMatchStacks& spare = spareMatchStacks;
    // A stack as large as one long line needed is kept too (up to the stack
    // limit): freed after each call, every later call on that line regrew it
    // from scratch, which cost far more than the match itself.
    const size_t size = args_.stack.size();
    if (size > KeptStackEntries) {
        const unsigned quietCalls = size > HugeStackEntries ? QuietCallsBeforeHugeRelease : QuietCallsBeforeRelease;
        if (size > lentSize_)
            spare.quietCalls = 0;
        else if (++spare.quietCalls >= quietCalls)
            std::vector<BacktrackEntry>().swap(args_.stack);
    }
    args_.stack.swap(spare.stack);
    args_.slotValues.swap(spare.slotValues);
}
