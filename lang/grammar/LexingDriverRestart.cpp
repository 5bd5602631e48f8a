// The task entry of the tokenizer and its restart after edits: dirty runs are
// found from the styled end, lexing restarts at the token boundary before
// them with the open rules read back from the stored word, and stops where
// the new words agree with the stored ones (and no open frame's end, made
// from its begin match, may differ from the stored frame's).

#include "lang/grammar/LexingDriver.h"

#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "lang/grammar/ScopeRuleCursor.h"
#include "text/document/Document.h"
#include "text/document/TaskLeftovers.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>
#include <chrono>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

bool isCleanWord(uint32_t word)
{
    return (word & 1u) != 0;
}

int modeOfWord(uint32_t word)
{
    return static_cast<int>((word >> 1) & 3u);
}

struct RuleAtDepth {
    GrammarRule* rule = nullptr;
    GrammarRule* next = nullptr;
};

// The rule at a depth of the word's path (a frame's index on the stack that
// wrote it) and the rule after it. A frame's own rule is looked for at its
// depth: the same rule open further out (a quoted name inside a command
// inside another) is another frame.
RuleAtDepth ruleAtPathDepth(const Lang::Lexer* grammar, uint32_t word, size_t depth)
{
    RuleAtDepth result;
    ScopeRuleCursor cursor(grammar, word);
    for (size_t i = 0; cursor.hasNext() && i <= depth + 1; ++i) {
        GrammarRule* current = cursor.next();
        if (i == depth)
            result.rule = current;
        else if (i == depth + 1)
            result.next = current;
    }
    return result;
}

// A rule's children, and the rules named from the begin match of one
// (rules of their own, with the child's body).
class FrameChildren {
public:
    explicit FrameChildren(const GrammarRule* rule)
    {
        for (const GrammarRule* child : rule->body->children) {
            rules_.insert(child);
            if (child->body)
                bodies_.insert(child->body);
        }
    }

    bool contains(const GrammarRule* rule) const
    {
        return rules_.count(rule) != 0
               || (rule->hasFlag(GrammarRule::Derived) && rule->body && bodies_.count(rule->body) != 0);
    }

private:
    std::unordered_set<const GrammarRule*> rules_;
    std::unordered_set<const GrammarRuleBody*> bodies_;
};

// A frame whose children use \G is refined by walking back over the runs
// inside it to the end of its begin token. A frame open over megabytes (a
// header's include guard) would make every edit walk all its runs; past
// these bounds its begin lies so far before the restart that no \G test at
// or after the restart can meet it, so the walk stops there.
constexpr int64_t RefineWalkRuns = 2048;
constexpr int64_t RefineWalkBytes = 16384;
// A \G anchor no position meets.
constexpr int64_t UnreachableAnchor = -1;
// Past a frame whose end the words cannot show, lexing goes on this far
// before it looks again for words that agree, twice as far each time.
constexpr int64_t HeldEndWindowBytes = 256;
// How far past the edited stretch the stored words are kept, to tell whether
// a frame read back with an end made from its begin went on in them.
constexpr int64_t PriorWordsBytes = 4096;
// How many line ends a restart at a line start steps back over, for frames
// kept open to their lines' ends one after another.
constexpr int KeptLinesSteppedBack = 4;
// A relex shorter than this says little of the lexer's pace on the text.
constexpr int64_t PaceSampleBytes = 64 * 1024;
// How much faster than its last pace a run is allowed to be before a wait
// for it is given up: the text near an edit may lex faster than the rest.
constexpr int64_t PaceSlack = 4;
// A relex that could not end within this at the lexer's pace (a line of
// megabytes typed on) starts only once the edits have paused this long.
constexpr int32_t TypingPauseMs = 300;
// The shortest chunk a text is cut into so that every worker has one.
constexpr int64_t SharedChunkFloorBytes = 256 * 1024;
// Past an edit, the stored words are kept only where the patterns look back
// no further than this: beyond it, the rest of the line is lexed again.
constexpr int32_t MaxEditLookbehind = 4096;
// Beyond the patterns' look-behind: "\b" and "^" read the byte before.
constexpr int64_t LookbehindSlack = 8;

} // namespace

namespace Lang {

void LexingDriver::readRunsBack(int32_t run, std::vector<StoredRunSpan>& spans)
{
    spans.clear();
    ++refineLockTakes_;
    SpinLockGuard guard(lock());
    const AdaptiveRunStyles& store = styles();
    for (int32_t last = std::max(run - RefineChunkRuns + 1, 0); run >= last; --run)
        spans.push_back({store.valueOfRun(run), store.runStart(run), store.runEnd(run)});
}

LexingDriver::StoredRun LexingDriver::storedRunBefore(int64_t position)
{
    SpinLockGuard guard(lock());
    const int32_t run = styles().runFromPosition(position - 1);
    return {run, styles().valueOfRun(run), styles().runStart(run)};
}

void LexingDriver::markDirty(int32_t run)
{
    int64_t end;
    {
        SpinLockGuard guard(lock());
        end = styles().runEnd(run);
        styles().setRunValue(run, styles().valueOfRun(run) & ~1u);
    }
    noteDirtyUpTo(end);
}

void LexingDriver::markDirtyAtStop()
{
    const int64_t at = styledPosition();
    int32_t run;
    uint32_t word;
    int64_t runStart;
    int64_t runEnd;
    {
        SpinLockGuard guard(lock());
        run = styles().runFromPosition(at);
        word = styles().valueOfRun(run);
        runStart = styles().runStart(run);
        runEnd = styles().runEnd(run);
    }
    // The next run restarts at the stop and lexes on until its words agree
    // with clean stored ones. A content run there may be long (a comment over
    // megabytes, joined with the equal words this run wrote before the stop):
    // marked whole, it could agree nowhere, and the next run would lex all of
    // it again. Its byte at the stop alone is marked, as an edit marks content.
    if (captureDepth_ > 0 || modeOfWord(word) != 2 || !isCleanWord(word) || at >= runEnd || runEnd - runStart <= 1) {
        markDirty(run);
        return;
    }
    {
        SpinLockGuard guard(lock());
        styles().fillRange(at, word & ~1u, 1);
    }
    noteDirtyUpTo(at + 1);
}

void LexingDriver::noteDirtyUpTo(int64_t end)
{
    int64_t tail;
    {
        SpinLockGuard guard(lock());
        tail = std::max<int64_t>(0, styles().length() - end);
    }
    lowerTail(dirtyTail_, tail);
    lowerTail(restyledTail_, tail);
}

void LexingDriver::lowerTail(std::atomic<int64_t>& tail, int64_t value)
{
    int64_t current = tail.load(std::memory_order_acquire);
    while (value < current && !tail.compare_exchange_weak(current, value, std::memory_order_acq_rel)) {
    }
}

void LexingDriver::invalidate(int64_t start, int64_t end)
{
    AdaptiveRunStyles& store = styles();
    int32_t r0;
    int32_t r1;
    uint32_t w0;
    uint32_t w1;
    int64_t r0Start;
    int64_t r0End;
    int64_t r1Start;
    {
        SpinLockGuard guard(lock());
        r0 = store.runFromPosition(start);
        r1 = store.runFromPosition(end);
        w0 = store.valueOfRun(r0);
        w1 = store.valueOfRun(r1);
        r0Start = store.runStart(r0);
        r0End = store.runEnd(r0);
        r1Start = store.runStart(r1);
    }
    // Content is split at the edit; a token that the edit touched is re-lexed whole.
    if (modeOfWord(w0) == 2) {
        const int64_t partEnd = std::min(end, r0End);
        writeScope(start, partEnd - start, partEnd, w0 & ~1u);
        SpinLockGuard guard(lock());
        r0 = store.runFromPosition(std::max(start, partEnd - 1));
        r1 = store.runFromPosition(end);
        r1Start = store.runStart(r1);
    } else {
        start = r0Start;
    }
    int32_t last;
    if (modeOfWord(w1) == 2 && end > start) {
        const int64_t partStart = std::max(r1Start, start);
        writeScope(partStart, end - partStart, end, w1 & ~1u);
        SpinLockGuard guard(lock());
        last = store.runFromPosition(partStart) - 1;
    } else {
        SpinLockGuard guard(lock());
        last = (r1 > r0 && store.runStart(r1) == end) ? r1 - 1 : r1;
    }
    int64_t dirtyEnd = start;
    {
        SpinLockGuard guard(lock());
        if (last >= 0)
            dirtyEnd = std::max(dirtyEnd, store.runEnd(last));
        store.clearValueBits(r0, last, 1u);
    }
    noteDirtyUpTo(std::max(dirtyEnd, end));
    flushRestyle();
    lowerStyledPosition(start);
    lastEdit_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void LexingDriver::invalidateEdited(int64_t start, int64_t editedEnd, int64_t end)
{
    // The relex still begins with the changed line: a look-ahead may read
    // to the line's end from any byte of it (an "=" that looks for "=>"
    // ending the line), so a key at a line's end can restyle its start. Past
    // the edits only the look-behinds of the patterns tried there read
    // edited bytes: once past those, the stored words hold where the new
    // ones agree with them, in the middle of a long line too.
    const int32_t lookbehind = grammar_ ? grammar_->lookbehindMet() : INT32_MAX;
    if (editedEnd < end && lookbehind <= MaxEditLookbehind)
        end = std::min(end, editedEnd + lookbehind + LookbehindSlack);
    invalidate(start, end);
}

bool LexingDriver::waitForTypingPause(const std::atomic<uint8_t>& cancel)
{
    // Started at each key, such a relex would be stopped by the next having
    // lexed nothing of use, only moved the style store's gap from the edit to
    // the line's start and back under the lock the view reads through.
    if (editWaits() || canStyleWithin(documentLength_, TypingPauseMs))
        return true;
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (cancel.load(std::memory_order_acquire) != 0)
            return false;
        const Clock::time_point last{Clock::duration(lastEdit_.load(std::memory_order_relaxed))};
        const auto left = last + std::chrono::milliseconds(TypingPauseMs) - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
    }
}

void LexingDriver::run(int64_t, const std::atomic<uint8_t>& cancel)
{
    const int64_t length = document_.length();
    if (!grammar_ || grammar_->ruleCount() <= 1) {
        setStyledPosition(length);
        return;
    }
    documentLength_ = length;
    if (styledPosition() >= length || !waitForTypingPause(cancel))
        return;
    // Ids no store holds any more are freed while no run of the grammar is
    // lexing; the ids this driver knew may then stand for other paths.
    grammar_->recycleScopeIdsWhenLow(cancel, editWaits());
    std::shared_lock<std::shared_mutex> gate(grammar_->lexingGate());
    if (scopeEpoch_ != grammar_->scopeEpoch()) {
        scopeIds_.clear();
        scopeEpoch_ = grammar_->scopeEpoch();
    }
    captureDepth_ = 0;
    // Edits since the last run have moved the text lexed first for the view.
    shownFrom_ = -1;
    shownTo_ = -1;
    bytesLexed_ = 0;
    runsWalked_ = 0;
    chunksTaken_ = 0;
    bytesTaken_ = 0;
    cancel_ = &cancel;
    context_ = document_.createMatchContext(true, false);
    struct TaskRunEnd {
        LexingDriver* driver;
        ~TaskRunEnd()
        {
            TaskLeftovers::release(std::move(driver->context_));
            TaskLeftovers::releaseContents(driver->candidates_);
            driver->candidateRule_ = nullptr;
            driver->candidateTable_ = nullptr;
            TaskLeftovers::releaseContents(driver->searchAhead_);
            driver->cancel_ = nullptr;
        }
    } taskRunEnd{this};

    int32_t count;
    int32_t run;
    int64_t dirtyBound;
    {
        SpinLockGuard guard(lock());
        count = styles().runCount();
        run = styles().runFromPosition(styledPosition());
        // No run at or after this bound is dirty (negative when none is).
        dirtyBound = styles().length() - dirtyTail_.load(std::memory_order_acquire);
    }
    while (run < count) {
        if (checkCancelled())
            return;
        ++runsWalked_;
        int64_t runStart;
        uint32_t word;
        {
            SpinLockGuard guard(lock());
            word = styles().valueOfRun(run);
            runStart = styles().runStart(run);
        }
        if (runStart >= dirtyBound)
            break;
        if (isCleanWord(word) || runStart >= documentLength_) {
            ++run;
            continue;
        }
        relexFrom(runStart);
        if (cancel.load(std::memory_order_acquire) != 0)
            return;
        SpinLockGuard guard(lock());
        count = styles().runCount();
        const int32_t next = styles().runFromPosition(styledPosition());
        // Always onwards, also when the styled end stayed inside the run just lexed.
        run = std::max(next, run + 1);
    }
    dirtyTail_.store(INT64_MAX, std::memory_order_release);
    setStyledPosition(documentLength_);
    flushRestyle();
    // A run that lexed a whole file met most of its paths: their ids are
    // counted now, in the background, and not at the start of the next run,
    // which may be one the file's first edit waits for; so is dropping the
    // ids this driver knew (85,000 paths after 100 MB of C, 40 ms).
    gate.unlock();
    grammar_->recycleScopeIdsWhenLow(cancel, editWaits());
    if (scopeEpoch_ != grammar_->scopeEpoch()) {
        scopeIds_.clear();
        scopeEpoch_ = grammar_->scopeEpoch();
    }
}

bool LexingDriver::pathHasWhileRule(uint32_t word) const
{
    ScopeRuleCursor cursor(grammar_, word);
    while (cursor.hasNext()) {
        const GrammarRule* rule = cursor.next();
        if (rule && rule->hasFlag(GrammarRule::WhileRule))
            return true;
    }
    return false;
}

bool LexingDriver::framesReadableAfter(uint32_t word) const
{
    // Read back from a lent prefix, the frames would lack those past it: the
    // relex would never agree with the stored words and colour the rest
    // unlike any lex of the text. Ids are lent only once the table is full.
    return grammar_->isTokenBoundary(word) && !grammar_->scopeIdLent(word >> 3);
}

void LexingDriver::relexFrom(int64_t dirtyStart)
{
    // Back to a token boundary: every run passed on the way is re-lexed too.
    int64_t restart = dirtyStart;
    int32_t boundaryRun = -1;
    uint32_t boundaryWord = 0;
    int lineEndsStepped = 0;
    while (restart > 0) {
        const StoredRun before = storedRunBefore(restart);
        // Inside a "while" frame the words do not tell how far its line's
        // start matched: the relex begins with the line.
        const bool lineStart = startsLine(restart);
        const bool inWhile = pathHasWhileRule(before.word);
        // Elsewhere the words do not tell whether the line before was tried
        // again at its end, which a frame kept open to the line's end (an
        // empty begin whose empty end held at once) forbids: such a frame's
        // run begins on that line, and the relex begins with it (and with
        // the line before where that run fills its line, a few lines back).
        const bool lineEndUnknown = lineStart && !inWhile && lineEndsStepped < KeptLinesSteppedBack
                                    && before.start >= lineStartOf(restart - 1);
        if (framesReadableAfter(before.word) && (inWhile ? lineStart : !lineEndUnknown)) {
            boundaryRun = before.run;
            boundaryWord = before.word;
            break;
        }
        lineEndsStepped += lineEndUnknown ? 1 : 0;
        markDirty(before.run);
        restart = before.start;
    }
    setStyledPosition(restart);

    int64_t stretchEnd;
    {
        SpinLockGuard guard(lock());
        const AdaptiveRunStyles& store = styles();
        // Up to the next clean run: a line marked whole may hold millions of
        // runs, looked at by index rather than position, under the lock.
        const int32_t clean = store.nextRunWithBits(store.runFromPosition(dirtyStart) + 1, 1u);
        stretchEnd = std::max(store.endOfRunAt(dirtyStart), store.runStart(clean));
        if (boundaryRun >= 0)
            boundaryRun = store.runFromPosition(restart - 1);
    }

    LexFrameStack stack;
    std::vector<size_t> pathDepths;
    if (boundaryRun >= 0) {
        rebuildStack(stack, pathDepths, boundaryWord, restart);
        // Stopped before a word is written: the runs stay dirty from the
        // restart, where the next run begins again.
        if (!refineFrames(stack, pathDepths, boundaryRun))
            return;
    }
    if (stack.empty()) {
        GrammarRule* root = grammar_->rootRule();
        if (!root)
            return;
        stack.push_back(std::make_unique<LexFrame>(restart, nullptr, root));
    }
    std::vector<ReadBackFrame> readBack;
    bool readsBackMadeEnd = false;
    for (const auto& frame : stack) {
        readBack.push_back({frame.get(), frame->rule, frame->position});
        readsBackMadeEnd = readsBackMadeEnd || (frame->rule->body && frame->rule->body->rawEnd);
    }
    // The stored words the relex writes over, kept where a frame read back
    // has an end made from its begin: whether that frame went on in them.
    // They are taken as far as the run goes, however far past the edit the
    // words first agree: cut short, they could not show that the frame went
    // on, and the run would lex to the frame's end (a fence over megabytes).
    // Each write takes them a step ahead of itself (keepPriorWordsTo), not
    // all at once here: a dirty stretch of millions of runs (a line of
    // megabytes) would be read under the lock before the first word.
    StoredSpan prior;
    if (readsBackMadeEnd) {
        priorEnd_ = std::min(documentLength_, restart + PriorWordsBytes);
        prior = storedSpan(restart, priorEnd_);
        prior_ = &prior;
    }
    pendingCount_ = 0;
    // A long stretch to the text's end (a file just opened) is lexed ahead
    // in chunks on other cores; a relex after an edit is short and stays here.
    std::unique_ptr<LexAheadChunks> ahead;
    const int64_t chunkBytes = aheadChunkBytes.load(std::memory_order_relaxed);
    const int workers = LexAheadChunks::workersForMachine();
    if (lexesAhead.load(std::memory_order_relaxed) && workers > 0 && stretchEnd >= documentLength_
        && documentLength_ - restart >= 2 * chunkBytes) {
        // A text of a few chunks (8 MB of Python) cut at the full size left
        // most workers idle and the run waiting on the slowest of three; cut
        // finer, the run and every worker lex a share of it side by side.
        const int64_t shared = (documentLength_ - restart) / (workers + 1);
        const int64_t cutBytes = std::min(chunkBytes, std::max(SharedChunkFloorBytes, shared));
        ahead = std::make_unique<LexAheadChunks>(document_, grammar_, restart, documentLength_, cutBytes, workers,
                                                 stack, *cancel_);
        if (ahead->empty())
            ahead.reset();
    }
    ahead_ = ahead.get();
    aheadIndex_ = -1;
    aheadTaken_ = -2;
    aheadHasWorker_ = false;
    aheadLexed_ = nullptr;
    aheadFrom_ = ahead ? ahead->startOf(0) : INT64_MAX;
    const auto began = std::chrono::steady_clock::now();
    int64_t from = restart;
    int64_t until = std::max(stretchEnd, restart + 1);
    int64_t window = HeldEndWindowBytes;
    while (lexRange(stack, 1, from, until, false)) {
        // Where the words agreed: after the last token, or after the content byte still pending.
        const int64_t stop = pendingCount_ > 0 ? pendingStart_ + pendingCount_ : styledPosition();
        keepPriorWordsTo(stop);
        if (stop >= documentLength_ || !holdsUnprovenEnd(stack, readBack, prior, restart, stop, stretchEnd))
            break;
        // Agreeing words do not show that such a frame's end agrees: lexing
        // goes on, over stretches that grow, until the frame has closed.
        from = stop;
        until = stop + window;
        window *= 2;
    }
    prior_ = nullptr;
    ahead_ = nullptr;
    aheadLexed_ = nullptr;
    aheadFrom_ = INT64_MAX;
    // Stops and waits for the workers before the run goes on or returns.
    ahead.reset();
    const int64_t lexed = std::max<int64_t>(0, styledPosition() - restart);
    bytesLexed_ += lexed;
    const int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count();
    if (lexed >= PaceSampleBytes && nanoseconds > 0)
        bytesPerSecond_.store(static_cast<int64_t>(static_cast<double>(lexed) * 1e9 / static_cast<double>(nanoseconds)),
                              std::memory_order_relaxed);
}

bool LexingDriver::canStyleWithin(int64_t position, int32_t milliseconds)
{
    const int64_t pace = bytesPerSecond_.load(std::memory_order_relaxed);
    if (pace <= 0)
        return true;
    int64_t length;
    {
        SpinLockGuard guard(lock());
        length = styles().length();
    }
    // Past the last dirty run the lexer only looks for dirt: that costs no lexing.
    const int64_t tail = dirtyTail_.load(std::memory_order_acquire);
    const int64_t dirtyEnd = tail == INT64_MAX ? 0 : length - tail;
    const int64_t work = std::min(position, dirtyEnd) - styledPosition();
    return static_cast<double>(work) <= static_cast<double>(pace) * PaceSlack * milliseconds / 1000.0;
}

bool LexingDriver::holdsUnprovenEnd(const LexFrameStack& stack, const std::vector<ReadBackFrame>& readBack,
                                    const StoredSpan& prior, int64_t restart, int64_t stop, int64_t stretchEnd)
{
    // An end pattern made from the begin match is not in the words: equal
    // words at the stop may come from another frame of the same rule, with
    // another end (a string opened by other quotes). A frame read back from
    // the stored words has the stored end as long as the stored frame went
    // on up to the stop; a frame this run opened, when its begin token, past
    // the edited stretch, is where the words agreed.
    for (size_t depth = 0; depth < stack.size(); ++depth) {
        const LexFrame& frame = *stack[depth];
        if (!frame.rule->body || !frame.rule->body->rawEnd)
            continue;
        // A frame this run opened may have taken the place of one read back
        // that closed: only a begin at the restart leaves the two apart.
        const bool readFromStore =
            frame.position < restart
            || std::any_of(readBack.begin(), readBack.end(), [&frame](const ReadBackFrame& kept) {
                   return kept.frame == &frame && kept.rule == frame.rule && kept.position == frame.position;
               });
        if (readFromStore) {
            if (!storedFrameGoesOn(prior, restart, stop, frame.rule, depth))
                return true;
            continue;
        }
        if (depth + 1 < stack.size() || frame.position != stop)
            return true;
        // Back over the begin token's runs to see whether it began in the stretch.
        int64_t at = frame.position;
        while (at > stretchEnd) {
            const StoredRun before = storedRunBefore(at);
            if (modeOfWord(before.word) != 1 || ruleAtPathDepth(grammar_, before.word, depth).rule != frame.rule)
                break;
            at = before.start;
        }
        if (at <= stretchEnd)
            return true;
    }
    return false;
}

void LexingDriver::keepPriorWordsTo(int64_t end)
{
    if (!prior_ || end <= priorEnd_ || priorEnd_ >= documentLength_)
        return;
    // A step at a time, so that a run writing word by word reads the store rarely.
    const int64_t to = std::min(documentLength_, std::max(end, priorEnd_ + PriorWordsBytes));
    const StoredSpan more = storedSpan(priorEnd_, to);
    prior_->runs.insert(prior_->runs.end(), more.runs.begin(), more.runs.end());
    priorEnd_ = to;
}

bool LexingDriver::storedFrameGoesOn(const StoredSpan& prior, int64_t restart, int64_t stop, const GrammarRule* rule,
                                     size_t depth)
{
    if (prior.runs.empty() || prior.runs.back().first < stop)
        return false;
    // Inside the frame, with no begin or end token of its own rule at its depth.
    const FrameChildren children(rule);
    int64_t runStart = restart;
    for (const auto& [runEnd, word] : prior.runs) {
        if (runStart >= stop)
            break;
        const RuleAtDepth atDepth = ruleAtPathDepth(grammar_, word, depth);
        if (atDepth.rule != rule || (modeOfWord(word) != 2 && !(atDepth.next && children.contains(atDepth.next))))
            return false;
        runStart = runEnd;
    }
    return true;
}

void LexingDriver::rebuildStack(LexFrameStack& stack, std::vector<size_t>& pathDepths, uint32_t word,
                                int64_t restart)
{
    std::vector<GrammarRule*> rules;
    ScopeRuleCursor cursor(grammar_, word);
    while (cursor.hasNext())
        rules.push_back(cursor.next());
    const int mode = modeOfWord(word);
    for (size_t i = 0; i < rules.size(); ++i) {
        GrammarRule* rule = rules[i];
        if (!rule || !rule->body)
            continue;
        const bool last = i + 1 == rules.size();
        if (last && (mode == 3 || !rule->hasEndPattern()))
            continue;
        // Only a begin token ending at the restart puts its frame's begin
        // there; every other frame began before it. Given the restart, such a
        // frame would refuse its own rule's empty begin at the restart as a
        // repeat (a subscript "a[" inside another one).
        const int64_t position = last && mode == 1 ? restart : UnreachableAnchor;
        stack.push_back(std::make_unique<LexFrame>(position, rule->body->endRegex, rule));
        pathDepths.push_back(i);
    }
}

bool LexingDriver::stopAsked()
{
    // In step with the count: a thread that sets the byte and then reads the
    // count knows the walk passes at most one more check's worth of runs.
    const int64_t passed = ++runsRefined_;
    return passed % RefineRunsPerStopCheck == 0 && cancel_ && cancel_->load() != 0;
}

bool LexingDriver::refineFrames(LexFrameStack& stack, const std::vector<size_t>& pathDepths, int32_t boundaryRun)
{
    std::vector<StoredRunSpan> spans;
    for (size_t f = 0; f < stack.size(); ++f) {
        LexFrame& frame = *stack[f];
        GrammarRule* rule = frame.rule;
        if (!rule->body)
            continue;
        const bool rawEnd = rule->body->rawEnd && rule->regex;
        const bool anchored = rule->hasFlag(GrammarRule::ChildUsesG | GrammarRule::EndUsesG);
        if (!rawEnd && !anchored)
            continue;
        const size_t depth = pathDepths[f];
        const FrameChildren children(rule);
        if (rawEnd) {
            // The end pattern follows the begin match: find that match again,
            // at the begin token of this frame (not of one of the same rule
            // that closed just before it: a string after a string).
            // The runs inside repeat a few words: each word's path is read once.
            struct WordAtDepth {
                bool inFrame;
                bool beginRun;
            };
            std::unordered_map<uint32_t, WordAtDepth> byWord;
            int64_t begin = 0;
            bool inBegin = false;
            bool found = false;
            for (int32_t top = boundaryRun; top >= 0 && !found; top -= RefineChunkRuns) {
                readRunsBack(top, spans);
                for (const StoredRunSpan& span : spans) {
                    if (stopAsked())
                        return false;
                    auto known = byWord.find(span.word);
                    if (known == byWord.end()) {
                        const RuleAtDepth atDepth = ruleAtPathDepth(grammar_, span.word, depth);
                        const bool beginRun = atDepth.rule == rule && modeOfWord(span.word) == 1
                                              && !(atDepth.next && children.contains(atDepth.next));
                        known = byWord.emplace(span.word, WordAtDepth{atDepth.rule == rule, beginRun}).first;
                    }
                    if (!known->second.inFrame || (inBegin && !known->second.beginRun)) {
                        begin = span.end;
                        found = true;
                        break;
                    }
                    inBegin = known->second.beginRun;
                }
            }
            // As the lexing had it: the frame below's anchor, none above the root alone.
            const int64_t gpos = f > 1 ? stack[f - 1]->position : NoAnchor;
            const int64_t limit = lineLimitFrom(begin, document_.length());
            const int64_t readStart = viewLineAt(begin, limit);
            const int64_t length = matchRule(rule->regex, rule, true, gpos, begin, limit);
            if (length >= 0) {
                if (auto endPattern = compileEndPattern(*rule->body->rawEnd, currentGroups())) {
                    frame.endPattern = std::move(endPattern);
                    frame.endSearch = nullptr;
                    frame.ownEndSearch.reset();
                }
            }
            endLineView(readStart);
        }
        if (anchored) {
            // Children and ends anchored with \G need the end of the begin
            // match (an end "(?!\G)" of a frame opened by an empty begin
            // would not close at the restart otherwise).
            // A frame above that matches its begin again reads this anchor: it must be exact.
            const bool exact = std::any_of(stack.begin() + static_cast<std::ptrdiff_t>(f) + 1, stack.end(),
                                           [](const std::unique_ptr<LexFrame>& above) {
                                               return above->rule->body && above->rule->body->rawEnd;
                                           });
            // The runs inside repeat a few words: each word's path is read once.
            std::unordered_map<uint32_t, bool> insideByWord;
            int64_t walkFrom = 0;
            int64_t position = 0;
            int64_t walked = 0;
            bool found = false;
            for (int32_t top = boundaryRun; top >= 0 && !found; top -= RefineChunkRuns) {
                readRunsBack(top, spans);
                if (top == boundaryRun)
                    walkFrom = spans.front().end;
                for (const StoredRunSpan& span : spans) {
                    if (stopAsked())
                        return false;
                    auto known = insideByWord.find(span.word);
                    if (known == insideByWord.end()) {
                        const RuleAtDepth atDepth = ruleAtPathDepth(grammar_, span.word, depth);
                        const bool inside = atDepth.rule == rule
                                            && (atDepth.next ? children.contains(atDepth.next)
                                                             : modeOfWord(span.word) != 1);
                        known = insideByWord.emplace(span.word, inside).first;
                    }
                    if (!known->second) {
                        position = span.end;
                        found = true;
                        break;
                    }
                    if (!exact && walked >= RefineWalkRuns && walkFrom - span.start >= RefineWalkBytes) {
                        position = UnreachableAnchor;
                        found = true;
                        break;
                    }
                    ++walked;
                }
            }
            frame.position = position;
        }
    }
    return true;
}

} // namespace Lang
