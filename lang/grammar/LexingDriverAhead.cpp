// Lexing ahead on worker threads: a worker lexes a chunk from the root rule
// into a private store; the run takes its words where it stands in the state
// the worker stood in at the same line start, since from the same state at
// the same byte both lex alike.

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
    if (!root)
        return false;
    aheadWorker_ = true;
    documentLength_ = chunk.stop;
    cancel_ = &cancel;
    context_ = document_.createMatchContext(true, false);
    rootLines_ = &chunk.rootLines;
    aheadFrom_ = 0;
    LexFrameStack stack;
    stack.push_back(std::make_unique<LexFrame>(chunk.start, nullptr, root));
    pendingCount_ = 0;
    const bool lexed = lexRange(stack, 1, chunk.start, document_.length(), false);
    rootLines_ = nullptr;
    cancel_ = nullptr;
    if (!lexed)
        return false;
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
    // The searches ahead of the end patterns belong to this driver.
    for (size_t i = 1; i < stack.size(); ++i) {
        stack[i]->endSearch = nullptr;
        stack[i]->ownEndSearch.reset();
        chunk.frames.push_back(std::move(stack[i]));
    }
    return true;
}

void LexingDriver::enterAheadChunk(int index)
{
    aheadIndex_ = index;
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
        enterAheadChunk(index);
    if (!aheadHasWorker_ || stack.size() != 1 || zeroPosition_ == position || !atLineStart)
        return false;
    LexAheadChunks::Chunk* chunk = ahead_->lexed(index, *cancel_);
    if (!chunk || !std::binary_search(chunk->rootLines.begin(), chunk->rootLines.end(), position)) {
        if (!chunk) {
            aheadHasWorker_ = false;
            aheadFrom_ = index + 1 < ahead_->count() ? ahead_->startOf(index + 1) : INT64_MAX;
        }
        return false;
    }
    if (pendingCount_ > 0)
        flushContent();
    AdaptiveRunStyles& store = styles();
    auto run = std::upper_bound(chunk->runs.begin(), chunk->runs.end(), position,
                                [](int64_t at, const std::pair<int64_t, uint32_t>& entry) { return at < entry.first; });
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
    position = chunk->end;
    for (auto& frame : chunk->frames)
        stack.push_back(std::move(frame));
    ahead_->release(index);
    ++chunksTaken_;
    aheadHasWorker_ = false;
    aheadFrom_ = index + 1 < ahead_->count() ? ahead_->startOf(index + 1) : INT64_MAX;
    active_ = true;
    return true;
}

} // namespace Lang
