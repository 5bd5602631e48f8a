// The text on screen lexed first: opened far down a long text (Ctrl+End),
// the view would stay uncoloured until the lexer reached it from the top. The
// run lexes the shown lines at once, from a line a little before them and
// from the frames it stands in itself, and stores the words marked dirty: the
// view colours them, and the run, coming from the top, lexes them again as it
// passes, so that what it leaves is what it would have left without them.

#include "lang/grammar/LexingDriver.h"

#include "text/document/Document.h"
#include "text/document/LexingSteps.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>
#include <string>

namespace {

// Nearer than this the run is there about as soon as a lexing of its own would be.
constexpr int64_t ShownLeadBytes = 256 * 1024;
// How far before the shown text lexing starts, so that constructs open above
// the first line shown (a comment, a function) are mostly open there too.
constexpr int64_t ShownBeforeBytes = 16 * 1024;
// And how far after it ends, for a view that scrolls a little.
constexpr int64_t ShownAfterBytes = 4 * 1024;
// How many stored words back from the shown text a token boundary is looked for.
constexpr int32_t ShownBoundaryRuns = 4096;
// Runs written per hold of the store's lock: readers on the GUI thread spin on it.
constexpr size_t ShownRunsPerLock = 4096;

} // namespace

namespace Lang {

bool LexingDriver::storedFramesBefore(int64_t& position, LexFrameStack& stack)
{
    int64_t at = position;
    int32_t boundaryRun = -1;
    uint32_t boundaryWord = 0;
    for (int32_t walked = 0; at > 0 && walked < ShownBoundaryRuns; ++walked) {
        const StoredRun before = storedRunBefore(at);
        // Never lexed: nothing to read back.
        if (before.word == 0)
            return false;
        if (framesReadableAfter(before.word) && !pathHasWhileRule(before.word)) {
            boundaryRun = before.run;
            boundaryWord = before.word;
            break;
        }
        at = before.start;
    }
    if (boundaryRun < 0)
        return false;
    std::vector<size_t> pathDepths;
    rebuildStack(stack, pathDepths, boundaryWord, at);
    if (!refineFrames(stack, pathDepths, boundaryRun) || stack.empty())
        return false;
    position = at;
    return true;
}

void LexingDriver::lexShownFirst(const LexFrameStack& stack, int64_t position)
{
    shownSeen_ = shownChanges();
    const auto [shownStart, shownEnd] = shownRange();
    const int64_t end = std::min(shownEnd, documentLength_);
    if (shownStart < position + ShownLeadBytes || end <= shownStart
        || (shownStart >= shownFrom_ && end <= shownTo_))
        return;
    // From a line start, as lexing of a line begins.
    const int64_t before = std::max(position + ShownLeadBytes / 2, shownStart - ShownBeforeBytes);
    const std::string text = document_.textRange(before, shownStart);
    const size_t lineEnd = text.rfind('\n');
    LexAheadChunks::Chunk chunk;
    chunk.start = lineEnd == std::string::npos ? before : before + static_cast<int64_t>(lineEnd) + 1;
    chunk.stop = std::min(documentLength_, end + ShownAfterBytes);
    // Inside a line of megabytes (typed on at the end of a minified file) the
    // run's frames, from the line's start, say little of those there: the
    // words a lexing left there say more.
    // Reading them back matches on the run's own context, which must not
    // lose the view of the lone CR that ends the run's line.
    LexFrameStack stored;
    if (lineEnd == std::string::npos && !showsCrAsLf() && storedFramesBefore(chunk.start, stored))
        chunk.guess = std::move(stored);
    else
        chunk.guess = LexAheadChunks::copyFrames(stack, stack.size());
    {
        LexingDriver shown(document_, grammar_);
        shown.aheadPreview_ = true;
        if (!shown.lexAhead(chunk, *cancel_))
            return;
    }
    // A relex that keeps the stored words keeps those these replace too.
    keepPriorWordsTo(chunk.end);
    AdaptiveRunStyles& store = styles();
    std::vector<uint32_t> ids(chunk.paths.size(), UINT32_MAX);
    auto run = chunk.runs.begin();
    int64_t from = chunk.start;
    while (run != chunk.runs.end()) {
        for (auto entry = run; entry != chunk.runs.end() && entry - run < static_cast<std::ptrdiff_t>(ShownRunsPerLock);
             ++entry) {
            const uint32_t own = entry->second >> 3;
            if (ids[own] == UINT32_MAX)
                ids[own] = scopeIdOfPath(chunk.paths[own]);
        }
        SpinLockGuard guard(lock());
        for (size_t written = 0; run != chunk.runs.end() && written < ShownRunsPerLock; ++run, ++written) {
            // Dirty: the run does not take them for words it has lexed.
            const uint32_t word = (ids[run->second >> 3] * 8 + (run->second & 7u)) & ~1u;
            store.fillRange(from, word, run->first - from);
            from = run->first;
        }
    }
    noteDirtyUpTo(chunk.end);
    announce(chunk.start, chunk.end);
    LexingSteps::lexedAhead(document_, chunk.start, chunk.end);
    shownFrom_ = chunk.start;
    shownTo_ = chunk.end;
}

} // namespace Lang
