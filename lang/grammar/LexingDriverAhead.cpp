// Lexing ahead on worker threads: a worker lexes a chunk from a guess of the
// open frames into a private store; the run takes its words where it stands
// in the state the worker stood in at the same line start, since from the
// same state at the same byte both lex alike, or where the two share the
// frames on top, for as long as the worker lexes in those.

#include "lang/grammar/LexingDriver.h"

#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/regex/MatchContext.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/PackedInteger.h"

#include <algorithm>

namespace {

// Runs written per hold of the store's lock: readers on the GUI thread spin on it.
constexpr size_t AheadRunsPerLock = 4096;
// How far the run lexes on before it asks again whether the worker of the
// chunk it is in is done, when its frames are not the guess's.
constexpr int64_t AheadPollBytes = 16384;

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
    aheadLexing_ = &chunk;
    nextSnapshot_ = chunk.start;
    aheadFloor_ = static_cast<uint32_t>(chunk.guess.size());
    aheadGuess_ = &chunk.guess;
    aheadPaths_ = &chunk.paths;
    chunk.paths.assign(1, QByteArray());
    chunk.pathFrames.assign(1, UINT32_MAX);
    scopeIds_.insert(QByteArray(), 0);
    aheadFrom_ = 0;
    LexFrameStack stack = LexAheadChunks::copyFrames(chunk.guess, chunk.guess.size());
    for (auto& frame : stack)
        frame->scopeId = 0;
    pendingCount_ = 0;
    const bool lexed = lexRange(stack, 1, chunk.start, document_.length(), false);
    baseLines_ = nullptr;
    if (!chunk.snapshots.empty())
        chunk.snapshots.back().floor = std::min(aheadFloor_, static_cast<uint32_t>(stack.size()));
    aheadGuess_ = nullptr;
    cancel_ = nullptr;
    if (!lexed || aheadNameUndecided_) {
        aheadPaths_ = nullptr;
        aheadLexing_ = nullptr;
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
    aheadLexing_ = nullptr;
    // The searches ahead of the end patterns and the ids belong to this driver.
    for (auto& frame : stack) {
        frame->endSearch = nullptr;
        frame->ownEndSearch.reset();
        frame->scopeId = 0;
        frame->suffixIds.clear();
        frame->childPaths.clear();
        chunk.frames.push_back(std::move(frame));
    }
    return true;
}

void LexingDriver::noteBaseLine(const LexFrameStack& stack, int64_t position)
{
    // Where the frames are the guess's up to their depth, the run standing
    // in the same frames here lexes on as this worker did.
    if ((baseLines_->empty() || baseLines_->back().position < position)
        && LexAheadChunks::sameFrames(stack, *aheadGuess_, position))
        baseLines_->push_back({position, static_cast<uint32_t>(stack.size()),
                               static_cast<uint32_t>(aheadPaths_->size())});
    // Now and then, wherever the frames are, the frames themselves.
    auto& snapshots = aheadLexing_->snapshots;
    if (position < nextSnapshot_ || (!snapshots.empty() && snapshots.back().position >= position))
        return;
    nextSnapshot_ = position + LexAheadChunks::SnapshotBytes;
    if (!snapshots.empty())
        snapshots.back().floor = aheadFloor_;
    const auto depth = static_cast<uint32_t>(stack.size());
    auto& keys = aheadLexing_->frameKeys;
    snapshots.push_back({position, depth, static_cast<uint32_t>(aheadPaths_->size()),
                         static_cast<uint32_t>(keys.size()), depth, LexAheadChunks::oneLanguage(stack)});
    aheadFloor_ = depth;
    for (const auto& frame : stack)
        keys.push_back({frame->rule, frame->endPattern, frame->position});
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
        // A chunk no worker has begun: its second half goes to a worker
        // from the run's frames, while the run lexes the first.
        ahead_->split(index, stack);
    }
    aheadIndex_ = index;
    aheadGuessMet_ = false;
    aheadLexed_ = nullptr;
    aheadPollAt_ = position;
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
    // A stack that is the guess up to its depth meets the worker's at a base
    // line; another may share its top frames with a snapshot of the worker's.
    const bool onGuess = LexAheadChunks::sameFrames(stack, ahead_->guessOf(index), position);
    if (onGuess)
        aheadGuessMet_ = true;
    LexAheadChunks::Chunk* chunk = aheadLexed_;
    if (!chunk) {
        if (!onGuess && position < aheadPollAt_)
            return false;
        bool pending = false;
        chunk = ahead_->lexed(index, pending);
        if (pending) {
            aheadPollAt_ = position + AheadPollBytes;
            return false;
        }
        if (!chunk) {
            aheadHasWorker_ = false;
            aheadFrom_ = index + 1 < ahead_->count() ? ahead_->startOf(index + 1) : INT64_MAX;
            return false;
        }
        aheadLexed_ = chunk;
    }
    if (onGuess) {
        const auto line = std::lower_bound(
            chunk->baseLines.begin(), chunk->baseLines.end(), position,
            [](const LexAheadChunks::Chunk::BaseLine& entry, int64_t at) { return entry.position < at; });
        if (line != chunk->baseLines.end() && line->position == position && line->depth == stack.size()) {
            takeAheadWords(*chunk, position, chunk->end, line->paths, static_cast<uint32_t>(chunk->paths.size()),
                           QByteArray(), QByteArray());
            position = chunk->end;
            stack = std::move(chunk->frames);
            chunk->frames.clear();
            releaseAheadChunk(index);
            return true;
        }
    }
    return takeAheadTop(stack, position, index);
}

bool LexingDriver::takeAheadTop(LexFrameStack& stack, int64_t& position, int index)
{
    LexAheadChunks::Chunk& chunk = *aheadLexed_;
    const auto shot = std::lower_bound(
        chunk.snapshots.begin(), chunk.snapshots.end(), position,
        [](const LexAheadChunks::Chunk::Snapshot& entry, int64_t at) { return entry.position < at; });
    if (shot == chunk.snapshots.end() || shot->position != position || !shot->oneLanguage
        || !LexAheadChunks::oneLanguage(stack))
        return false;
    const size_t shared = LexAheadChunks::sharedTop(stack, chunk, *shot, position);
    if (shared == 0)
        return false;
    // The worker's words hold up to where it closes the lowest shared frame,
    // and lexes in one below: to the chunk's end, or to the snapshot before that.
    const uint32_t below = shot->depth - static_cast<uint32_t>(shared);
    auto last = shot;
    while (last != chunk.snapshots.end() && last->floor > below)
        ++last;
    if (last == shot)
        return false;
    const bool toEnd = last == chunk.snapshots.end();
    const int64_t end = toEnd ? chunk.end : last->position;
    const uint32_t pathsAfter = toEnd ? static_cast<uint32_t>(chunk.paths.size()) : last->paths;
    // The paths of the worker's words begin with those of its frames below
    // the shared ones, the run's with its own.
    QByteArray workerBase;
    for (uint32_t i = 0; i < below; ++i)
        appendPackedInteger(static_cast<uint64_t>(chunk.frameKeys[shot->first + i].rule->index), workerBase);
    const size_t runBelow = stack.size() - shared;
    QByteArray runBase;
    for (size_t i = 0; i < runBelow; ++i)
        appendPackedInteger(static_cast<uint64_t>(stack[i]->rule->index), runBase);
    if (!takeAheadWords(chunk, position, end, shot->paths, pathsAfter, workerBase, runBase))
        return false;
    position = end;
    stack.resize(runBelow);
    if (toEnd) {
        for (size_t i = below; i < chunk.frames.size(); ++i)
            stack.push_back(std::move(chunk.frames[i]));
        chunk.frames.clear();
        releaseAheadChunk(index);
    } else {
        for (uint32_t i = below; i < last->depth; ++i) {
            const LexAheadChunks::Chunk::FrameKey& key = chunk.frameKeys[last->first + i];
            stack.push_back(std::make_unique<LexFrame>(key.position, key.endPattern, key.rule));
        }
    }
    // Their paths, ids and the depths kept in them are the run's to find.
    for (size_t i = runBelow; i < stack.size(); ++i) {
        stack[i]->path.clear();
        stack[i]->scopeId = 0;
        stack[i]->suffixIds.clear();
        stack[i]->childPaths.clear();
        stack[i]->embedBelow = LexFrame::EmbedUnknown;
    }
    aheadGuessMet_ = true;
    active_ = true;
    return true;
}

bool LexingDriver::takeAheadWords(LexAheadChunks::Chunk& chunk, int64_t from, int64_t to, uint32_t pathsBefore,
                                  uint32_t pathsAfter, const QByteArray& workerBase, const QByteArray& runBase)
{
    auto first = std::upper_bound(chunk.runs.begin(), chunk.runs.end(), from,
                                  [](int64_t at, const std::pair<int64_t, uint32_t>& entry) { return at < entry.first; });
    auto last = first;
    while (last != chunk.runs.end() && last->first < to)
        ++last;
    if (last != chunk.runs.end())
        ++last;
    // The grammar's ids for the worker's paths, asked in the order this
    // run would have asked them lexing on from here: those numbered before
    // this line where a word first holds them, and every path numbered after
    // it, up to where the words end, in the order it was numbered, no later
    // than a word holds it, a frame's own included where no word holds it
    // (its tokens all captures). Once the table is full, a path without an
    // id of its own takes its longest known prefix's, and a relex after an
    // edit reads the frames back from that: asked only for the words, the
    // frames' paths would be missing from the table, the frames read back
    // shallower than the text's, and the relex would agree with no word
    // it meets up to the end of the text.
    constexpr uint32_t Unknown = UINT32_MAX;
    std::vector<uint32_t> ids(chunk.paths.size(), Unknown);
    const auto pathOf = [&](uint32_t own) {
        const QByteArray& path = chunk.paths[own];
        return workerBase.isEmpty() && runBase.isEmpty() ? path : runBase + path.mid(workerBase.size());
    };
    for (auto entry = first; entry != last; ++entry) {
        const QByteArray& path = chunk.paths[entry->second >> 3];
        if (!path.startsWith(workerBase))
            return false;
    }
    for (uint32_t own = pathsBefore; own < pathsAfter; ++own) {
        if (!chunk.paths[own].startsWith(workerBase))
            return false;
    }
    // A suffix's path is asked after its frame's own, as lexing asks them.
    const auto ask = [&](uint32_t own) {
        const uint32_t frame = chunk.pathFrames[own];
        if (frame != UINT32_MAX && ids[frame] == Unknown && chunk.paths[frame].startsWith(workerBase))
            ids[frame] = scopeIdOfPath(pathOf(frame));
        if (ids[own] == Unknown)
            ids[own] = scopeIdOfPath(pathOf(own));
    };
    uint32_t asked = pathsBefore;
    for (auto entry = first; entry != last; ++entry) {
        const uint32_t own = entry->second >> 3;
        if (own < pathsBefore)
            ask(own);
        for (; asked <= own && asked < pathsAfter; ++asked)
            ask(asked);
    }
    for (; asked < pathsAfter; ++asked)
        ask(asked);
    if (pendingCount_ > 0)
        flushContent();
    keepPriorWordsTo(to);
    AdaptiveRunStyles& store = styles();
    auto run = first;
    int64_t at = from;
    while (run != last) {
        SpinLockGuard guard(lock());
        for (size_t written = 0; run != last && written < AheadRunsPerLock; ++run, ++written) {
            const int64_t runEnd = std::min(run->first, to);
            store.fillRange(at, ids[run->second >> 3] * 8 + (run->second & 7u), runEnd - at);
            at = runEnd;
        }
    }
    noteRestyle(from, to - from);
    flushRestyle();
    raiseStyledEnd(to);
    bytesTaken_ += to - from;
    return true;
}

void LexingDriver::releaseAheadChunk(int index)
{
    ahead_->release(index);
    aheadLexed_ = nullptr;
    ++chunksTaken_;
    aheadTaken_ = index;
    aheadHasWorker_ = false;
    aheadFrom_ = index + 1 < ahead_->count() ? ahead_->startOf(index + 1) : INT64_MAX;
    active_ = true;
}

} // namespace Lang
