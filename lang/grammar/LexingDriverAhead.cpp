// Lexing ahead on worker threads: a worker lexes a chunk from a guess of the
// open frames into a private store; the run takes its words where it stands
// in the state the worker stood in at the same line start, since from the
// same state at the same byte both lex alike.

#include "lang/grammar/LexingDriver.h"

#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/regex/MatchContext.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>

namespace {

// Runs written per hold of the store's lock: readers on the GUI thread spin on it.
constexpr size_t AheadRunsPerLock = 4096;

} // namespace

namespace Lang {

std::atomic<bool> LexingDriver::lexesAhead{true};
std::atomic<int64_t> LexingDriver::aheadChunkBytes{2 * 1024 * 1024};

bool LexingDriver::lexAhead(LexAheadChunks::Chunk& chunk, const std::atomic<uint8_t>& cancel)
{
    GrammarRule* root = grammar_ ? grammar_->rootRule() : nullptr;
    if (!root || chunk.guess.empty())
        return false;
    aheadWorker_ = true;
    documentLength_ = chunk.stop;
    cancel_ = &cancel;
    context_ = document_.createMatchContext(true, false);
    baseLines_ = &chunk.baseLines;
    aheadGuess_ = &chunk.guess;
    aheadPaths_ = &chunk.paths;
    chunk.paths.assign(1, QByteArray());
    scopeIds_.insert(QByteArray(), 0);
    aheadFrom_ = 0;
    LexFrameStack stack = LexAheadChunks::copyFrames(chunk.guess, chunk.guess.size());
    for (auto& frame : stack)
        frame->scopeId = 0;
    pendingCount_ = 0;
    const bool lexed = lexRange(stack, 1, chunk.start, document_.length(), false);
    baseLines_ = nullptr;
    aheadGuess_ = nullptr;
    cancel_ = nullptr;
    if (!lexed) {
        aheadPaths_ = nullptr;
        return false;
    }
    chunk.end = rangeEnd_;
    {
        SpinLockGuard guard(lock());
        const AdaptiveRunStyles& store = styles();
        chunk.runs.reserve(static_cast<size_t>(store.runCount()));
        for (int32_t run = store.runFromPosition(chunk.start), count = store.runCount(); run < count; ++run) {
            const int64_t runEnd = std::min(store.runEnd(run), chunk.end);
            chunk.runs.emplace_back(runEnd, store.valueOfRun(run));
            if (runEnd >= chunk.end)
                break;
        }
    }
    aheadPaths_ = nullptr;
    // The searches ahead of the end patterns and the ids belong to this driver.
    for (auto& frame : stack) {
        frame->endSearch = nullptr;
        frame->ownEndSearch.reset();
        frame->scopeId = 0;
        frame->suffixIds.clear();
        chunk.frames.push_back(std::move(frame));
    }
    return true;
}

void LexingDriver::noteBaseLine(const LexFrameStack& stack, int64_t position)
{
    // Where the frames are the guess's up to their depth, the run standing
    // in the same frames here lexes on as this worker did.
    if (!baseLines_->empty() && baseLines_->back().position >= position)
        return;
    if (LexAheadChunks::sameFrames(stack, *aheadGuess_, position))
        baseLines_->push_back({position, static_cast<uint32_t>(stack.size()),
                               static_cast<uint32_t>(aheadPaths_->size())});
}

void LexingDriver::enterAheadChunk(int index, const LexFrameStack& stack, int64_t position)
{
    // Whether the chunk's guess is the run's frames where it comes in. A
    // guess with more frames is not: its worker lexes on inside a construct
    // the run has left, and rarely meets the run again.
    const bool guessHolds = stack.size() == ahead_->guessOf(index).size()
                            && LexAheadChunks::sameFrames(stack, ahead_->guessOf(index), position);
    if (!guessHolds) {
        // The run's frames here (at a line that opens top-level code, most
        // often) are the freshest guess for the chunks no worker has begun.
        // Come in having lexed the last chunk itself, its frames never the
        // guess's at a line start, the run knows the guess did not hold there
        // either: the chunks begun from it are lexed again.
        ahead_->rebase(index, stack, aheadTaken_ != aheadIndex_ && !aheadGuessMet_);
        // This chunk's second half goes to a worker from the run's frames,
        // while the run lexes the first.
        ahead_->split(index, stack);
    }
    aheadIndex_ = index;
    aheadGuessMet_ = false;
    aheadHasWorker_ = ahead_->enter(index);
    // Without a worker's words the run has nothing to ask for before the next chunk.
    const int64_t next = index + 1 < ahead_->count() ? ahead_->startOf(index + 1) : INT64_MAX;
    aheadFrom_ = aheadHasWorker_ ? ahead_->startOf(index) : next;
}

bool LexingDriver::takeLexedAhead(LexFrameStack& stack, int64_t& position, bool atLineStart)
{
    int index = aheadIndex_;
    while (index + 1 < ahead_->count() && position >= ahead_->startOf(index + 1))
        ++index;
    if (index != aheadIndex_)
        enterAheadChunk(index, stack, position);
    if (!aheadHasWorker_ || zeroPosition_ == position || !atLineStart)
        return false;
    // Only a stack that is the guess up to its depth can meet the worker's.
    if (!LexAheadChunks::sameFrames(stack, ahead_->guessOf(index), position))
        return false;
    aheadGuessMet_ = true;
    bool pending = false;
    LexAheadChunks::Chunk* chunk = ahead_->lexed(index, pending);
    if (pending)
        return false;
    if (!chunk) {
        aheadHasWorker_ = false;
        aheadFrom_ = index + 1 < ahead_->count() ? ahead_->startOf(index + 1) : INT64_MAX;
        return false;
    }
    const auto line = std::lower_bound(
        chunk->baseLines.begin(), chunk->baseLines.end(), position,
        [](const LexAheadChunks::Chunk::BaseLine& entry, int64_t at) { return entry.position < at; });
    if (line == chunk->baseLines.end() || line->position != position || line->depth != stack.size())
        return false;
    if (pendingCount_ > 0)
        flushContent();
    AdaptiveRunStyles& store = styles();
    auto run = std::upper_bound(chunk->runs.begin(), chunk->runs.end(), position,
                                [](int64_t at, const std::pair<int64_t, uint32_t>& entry) { return at < entry.first; });
    {
        // The grammar's ids for the worker's paths, asked in the order this
        // run would have asked them lexing on from here: those of the words
        // numbered before this line, then every path numbered after it, a
        // frame's own included where no word holds it (its tokens all
        // captures). Once the table is full, a path without an id of its own
        // takes its longest known prefix's, and a relex after an edit reads
        // the frames back from that: asked only for the words, the frames'
        // paths would be missing from the table, the frames read back
        // shallower than the text's, and the relex would agree with no word
        // it meets up to the end of the text.
        constexpr uint32_t Unknown = UINT32_MAX;
        std::vector<uint32_t> ids(chunk->paths.size(), Unknown);
        for (auto entry = run; entry != chunk->runs.end(); ++entry) {
            const uint32_t own = entry->second >> 3;
            if (own < line->paths && ids[own] == Unknown)
                ids[own] = scopeIdOfPath(chunk->paths[own]);
        }
        for (size_t own = line->paths; own < ids.size(); ++own)
            ids[own] = scopeIdOfPath(chunk->paths[own]);
        for (auto entry = run; entry != chunk->runs.end(); ++entry)
            entry->second = ids[entry->second >> 3] * 8 + (entry->second & 7u);
    }
    int64_t from = position;
    while (run != chunk->runs.end()) {
        SpinLockGuard guard(lock());
        for (size_t written = 0; run != chunk->runs.end() && written < AheadRunsPerLock; ++run, ++written) {
            store.fillRange(from, run->second, run->first - from);
            from = run->first;
        }
    }
    noteRestyle(position, chunk->end - position);
    flushRestyle();
    raiseStyledEnd(chunk->end);
    bytesTaken_ += chunk->end - position;
    position = chunk->end;
    stack = std::move(chunk->frames);
    chunk->frames.clear();
    ahead_->release(index);
    ++chunksTaken_;
    aheadTaken_ = index;
    aheadHasWorker_ = false;
    aheadFrom_ = index + 1 < ahead_->count() ? ahead_->startOf(index + 1) : INT64_MAX;
    active_ = true;
    return true;
}

} // namespace Lang
