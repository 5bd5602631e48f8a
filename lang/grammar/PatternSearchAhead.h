#pragma once

#include "text/document/DocumentRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/StarMemo.h"

#include <atomic>
#include <cstdint>
#include <memory>

class DeluxeRegex;
struct MatchContext;

namespace Lang {

// Where one pattern of a grammar can next match, for one task run of a
// lexer over unchanged text. Most patterns are tried at byte after byte and
// fail at almost all of them; one search ahead finds where the pattern next
// matches at all, and the bytes before that need no attempt: the leftmost
// match of a search is the first start where the anchored match succeeds.
// The start it found is kept too, so a pattern tried there again (by another
// rule, or after a rule before it matched empty) is not searched again.
class PatternSearchAhead {
public:
    // searches: whether the lexer searches ahead at all; patterns whose
    // search would not read every start as the anchored match does are
    // always tried. A stop asked for through stop ends a long search early
    // (its answer is then that the pattern may begin anywhere).
    PatternSearchAhead(std::shared_ptr<DeluxeRegex> regex, bool searches,
                       const std::atomic<uint8_t>* stop = nullptr);

    // Whether an anchored match at `at` (whose byte is `byte`) may succeed;
    // false only where a search ahead has shown that none does.
    bool mayBeginAt(MatchContext& context, int64_t at, uint8_t byte, int64_t limit)
    {
        if (!searches_ || at >= limit || (utf8_ && (byte & 0xC0) == 0x80))
            return true; // a search tries character heads only, the lexer every byte
        if (context.readStart == unsearchedLine_)
            return true;
        if (at >= from_ && at < next_)
            return false;
        if (at == next_ && found_)
            return true;
        // The first attempts of a task run are made one by one: a run after
        // an edit often ends before a search would pay for itself. On a long
        // line an attempt may read on to the line's end, and a string the
        // pattern needs is looked for first.
        if (attempts_ < AttemptsBeforeSearching) {
            ++attempts_;
            return limit - at < LongLineBytes || !lacksNeededString(context, at, limit);
        }
        return searchFrom(context, at, limit);
    }

    // Where a match may next begin, for a position at which mayBeginAt
    // has just said none does: the end of the stretch shown free of them.
    int64_t freeUntil() const { return next_; }

private:
    static constexpr int AttemptsBeforeSearching = 64;
    static constexpr int64_t LongLineBytes = 65536;

    bool searchFrom(MatchContext& context, int64_t at, int64_t limit);
    // Whether no match begins in [at, limit) for want of a string that every
    // match holds; noted as such for the attempts after.
    bool lacksNeededString(MatchContext& context, int64_t at, int64_t limit);

    std::shared_ptr<DeluxeRegex> regex_; // held, so that its address is not reused meanwhile
    const std::atomic<uint8_t>* stop_ = nullptr;
    bool searches_ = false;
    bool utf8_ = false;
    // The pattern's memo pays on long lines: there a search that reads on
    // far from each start is given up, and the line (by its start) is tried
    // at each byte.
    bool tryOnLongLines_ = false;
    int64_t unsearchedLine_ = -1;
    // No match begins in [from_, next_) (all before the limit searched
    // under, so under that same limit); one begins at next_ when found_.
    bool found_ = false;
    int64_t from_ = 0;
    int64_t next_ = 0;
    // How far the next search looks ahead, and the attempts made one by one so far.
    int64_t reach_;
    int attempts_ = 0;
    // Where the string that every match holds was last looked for on this line.
    DocumentRegex::LiteralMemo literal_;
};

} // namespace Lang
