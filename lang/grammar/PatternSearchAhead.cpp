#include "lang/grammar/PatternSearchAhead.h"

#include "text/document/DocumentRegex.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/StepBudget.h"

#include <algorithm>

namespace {

// How far a search looks ahead: the first of a task run only a little way,
// since a run after an edit usually stops within a few lines; each search
// that finds nothing looks further, up to a stretch far enough that a pattern
// with no match nearby costs one search per stretch, near enough that a
// search never holds up a restyle for long.
constexpr int64_t FirstSearchBytes = 256;
constexpr int64_t MaxSearchBytes = 65536;
constexpr uint64_t SearchStepsPerByte = 64;

} // namespace

namespace Lang {

PatternSearchAhead::PatternSearchAhead(std::shared_ptr<DeluxeRegex> regex, bool searches,
                                       const std::atomic<uint8_t>* stop)
    : regex_(std::move(regex)), stop_(stop), reach_(FirstSearchBytes)
{
    // Only patterns that PCRE2 searches in one call (the engine's own search
    // tries each start much as the lexer would) and whose search reads each
    // start alike.
    bool searchHasJit = false;
    if (!searches || !regex_ || !regex_->startsReadAlike || !regex_->engine || !regex_->searchForm(&searchHasJit))
        return;
    // A look-ahead that reads to the line's end would be read again from
    // each start the search tries; the lexer's attempts read it once a line
    // (where the pattern's memo pays: only on long lines for some).
    if (regex_->engine->lookAheadStarMemo && !regex_->engine->memoLongLinesOnly)
        return;
    tryOnLongLines_ = regex_->engine->lookAheadStarMemo != 0;
    const CodecDescriptor* codec = regex_->engine->encoding;
    utf8_ = codec == &CodecUtf8;
    searches_ = utf8_ || codec->maxCharLength == 1;
}

bool PatternSearchAhead::lacksNeededString(MatchContext& context, int64_t at, int64_t limit)
{
    // The rest of a line of megabytes is read for the string: a stop asked
    // for meanwhile ends the read, with no answer.
    StepBudget stopOnly;
    stopOnly.stop = stop_;
    StepBudget* const outer = context.budget;
    if (!outer)
        context.budget = &stopOnly;
    const bool lacks = DocumentRegex::cannotMatchFrom(context, regex_, limit, at, &literal_);
    context.budget = outer;
    if (!lacks)
        return false;
    from_ = at;
    found_ = false;
    next_ = limit;
    return true;
}

bool PatternSearchAhead::searchFrom(MatchContext& context, int64_t at, int64_t limit)
{
    // A search over a window that stops short of the line's end cannot tell
    // whether a start matches, and goes on start by start; a string the
    // pattern needs and the rest of the line lacks tells at once.
    if (lacksNeededString(context, at, limit))
        return false;
    const int64_t range = std::min(limit, at + reach_);
    // Where the memo pays, a search may take a few steps per byte it covers.
    const bool bounded = tryOnLongLines_ && limit - context.readStart >= StarMemo::LongLineBytes;
    StepBudget own;
    own.limit = SearchStepsPerByte * static_cast<uint64_t>(range - at + 1);
    own.stop = stop_;
    StepBudget* const outer = context.budget;
    if (bounded)
        context.budget = &own;
    const int64_t found = DocumentRegex::search(context, regex_, limit, at, range);
    context.budget = outer;
    if (bounded && found < -1) {
        unsearchedLine_ = context.readStart;
        return true;
    }
    if (found < -1 || (found >= 0 && found < at))
        return true; // a limit or a read error: the anchored match decides
    if (found < 0)
        reach_ = std::min(reach_ * 4, MaxSearchBytes);
    from_ = at;
    found_ = found >= 0;
    // A start at the limit itself is the next line's, which its own limit decides.
    next_ = found_ ? found : std::min(range + 1, limit);
    return found == at;
}

} // namespace Lang
