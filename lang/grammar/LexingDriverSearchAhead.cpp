// Most patterns of a grammar are tried at byte after byte and fail at almost
// all of them; many can begin anywhere (optional blanks or comments, look-
// arounds first), so no first-byte test rules a byte out. One search ahead
// finds where such a pattern next matches at all, and the bytes before that
// need no attempt: the leftmost match of a search is the first start where
// the anchored match succeeds.
#include "lang/grammar/LexingDriver.h"

#include "text/document/DocumentRegex.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/RegexRecord.h"

#include <algorithm>

namespace {

// How far one search looks ahead: far enough that a pattern with no match
// nearby costs one search per stretch, near enough that a search never holds
// up a restyle for long.
constexpr int64_t SearchAheadBytes = 65536;

} // namespace

namespace Lang {

std::atomic<bool> LexingDriver::searchesAhead{true};

bool LexingDriver::matchMayBeginAt(const std::shared_ptr<DeluxeRegex>& regex, int64_t at, int64_t limit)
{
    // Only for patterns that may begin at any byte (the others are tried only
    // at their first bytes already) and that PCRE2 searches in one call (the
    // engine's own search tries each start much as the lexer would).
    bool searchHasJit = false;
    if (!searchesAhead.load(std::memory_order_relaxed) || !regex || regex->startBytes || !regex->startsReadAlike || !regex->engine || at >= limit
        || !regex->searchForm(&searchHasJit))
        return true;
    // A search tries character heads only, the lexer every byte.
    const CodecDescriptor* codec = regex->engine->encoding;
    if (codec != &CodecUtf8 && codec->maxCharLength != 1)
        return true;
    if (codec == &CodecUtf8 && (context_->at(at) & 0xC0) == 0x80)
        return true;
    NoMatchStretch& stretch = noMatch_[regex.get()];
    if (stretch.regex && at >= stretch.from && at < stretch.next)
        return false;
    const int64_t range = std::min(limit, at + SearchAheadBytes);
    const int64_t found = DocumentRegex::search(*context_, regex, limit, at, range);
    if (found < -1 || (found >= 0 && found < at))
        return true; // a limit or a read error: the anchored match decides
    stretch.regex = regex;
    stretch.from = at;
    stretch.next = found >= 0 ? found : range + 1;
    return found == at;
}

} // namespace Lang
