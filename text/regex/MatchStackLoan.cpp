#include "text/regex/MatchStackLoan.h"

#include "text/regex/RegexMatcher.h"
#include "text/regex/RegexRecord.h"

#include <vector>

namespace {

// A stack up to this many entries (2.5 MB) is always kept; one above the
// second bound (20 MB) never, so that an idle thread does not hold it.
constexpr size_t KeptStackEntries = 1 << 16;
constexpr size_t LargestKeptStackEntries = 1 << 19;
// Calls that may pass without growing a larger stack before it is freed:
// few enough that its memory soon goes back, enough that a pattern which
// needs it at every position regrows it rarely.
constexpr unsigned QuietCallsBeforeRelease = 4096;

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
    if (args_.stack.size() > LargestKeptStackEntries) {
        std::vector<BacktrackEntry>().swap(args_.stack);
    } else if (args_.stack.size() > KeptStackEntries) {
        if (args_.stack.size() > lentSize_)
            spare.quietCalls = 0;
        else if (++spare.quietCalls >= QuietCallsBeforeRelease)
            std::vector<BacktrackEntry>().swap(args_.stack);
    }
    args_.stack.swap(spare.stack);
    args_.slotValues.swap(spare.slotValues);
}
