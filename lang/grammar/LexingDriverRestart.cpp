// The task entry of the tokenizer and its restart after edits: dirty runs are
// found from the styled end, lexing restarts at the token boundary before
// them with the open rules read back from the stored word, and stops where
// the new words agree with the stored ones.

#include "lang/grammar/LexingDriver.h"

#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "lang/grammar/ScopeRuleCursor.h"
#include "text/document/Document.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>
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

struct RuleInPath {
    bool found = false;
    GrammarRule* next = nullptr;
};

// Whether the rule is on the word's path, and the rule after it.
RuleInPath findRuleInScope(const Lang::Lexer* grammar, uint32_t word, const GrammarRule* rule)
{
    RuleInPath result;
    ScopeRuleCursor cursor(grammar, word);
    while (cursor.hasNext()) {
        GrammarRule* current = cursor.next();
        if (result.found) {
            result.next = current;
            return result;
        }
        result.found = current == rule;
    }
    return result;
}

// A frame whose children use \G is refined by walking back over the runs
// inside it to the end of its begin token. A frame open over megabytes (a
// header's include guard) would make every edit walk all its runs; past
// these bounds its begin lies so far before the restart that no \G test at
// or after the restart can meet it, so the walk stops there.
constexpr int64_t RefineWalkRuns = 2048;
constexpr int64_t RefineWalkBytes = 16384;
// A \G anchor no position meets.
constexpr int64_t UnreachableAnchor = -1;

} // namespace

namespace Lang {

uint32_t LexingDriver::storedWord(int32_t run)
{
    SpinLockGuard guard(lock());
    return styles().valueOfRun(run);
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
        for (int32_t run = last; run >= r0 && run >= 0; --run) {
            store.setRunValue(run, store.valueOfRun(run) & ~1u);
            // Clearing may merge the run with the dirty one after it; indexes
            // below stay where they were.
        }
    }
    noteDirtyUpTo(std::max(dirtyEnd, end));
    flushRestyle();
    lowerStyledPosition(start);
}

void LexingDriver::run(int64_t, const std::atomic<uint8_t>& cancel)
{
    const int64_t length = document_.length();
    if (!grammar_ || grammar_->ruleCount() <= 1) {
        setStyledPosition(length);
        return;
    }
    documentLength_ = length;
    if (styledPosition() >= length)
        return;
    captureDepth_ = 0;
    bytesLexed_ = 0;
    runsWalked_ = 0;
    chunksTaken_ = 0;
    cancel_ = &cancel;
    context_ = document_.createMatchContext(true, false);
    struct TaskRunEnd {
        LexingDriver* driver;
        ~TaskRunEnd()
        {
            driver->context_.reset();
            driver->candidates_.clear();
            driver->candidateRule_ = nullptr;
            driver->candidateTable_ = nullptr;
            driver->searchAhead_.clear();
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
}

void LexingDriver::relexFrom(int64_t dirtyStart)
{
    // Back to a token boundary: every run passed on the way is re-lexed too.
    int64_t restart = dirtyStart;
    int32_t boundaryRun = -1;
    uint32_t boundaryWord = 0;
    while (restart > 0) {
        int32_t run;
        uint32_t word;
        int64_t runStart;
        {
            SpinLockGuard guard(lock());
            run = styles().runFromPosition(restart - 1);
            word = styles().valueOfRun(run);
            runStart = styles().runStart(run);
        }
        if (grammar_->isTokenBoundary(word)) {
            boundaryRun = run;
            boundaryWord = word;
            break;
        }
        markDirty(run);
        restart = runStart;
    }
    setStyledPosition(restart);

    int64_t stretchEnd;
    {
        SpinLockGuard guard(lock());
        const AdaptiveRunStyles& store = styles();
        stretchEnd = store.endOfRunAt(dirtyStart);
        while (stretchEnd < store.length()) {
            const int32_t next = store.runFromPosition(stretchEnd);
            if (isCleanWord(store.valueOfRun(next)))
                break;
            stretchEnd = store.runEnd(next);
        }
        if (boundaryRun >= 0)
            boundaryRun = store.runFromPosition(restart - 1);
    }

    LexFrameStack stack;
    if (boundaryRun >= 0) {
        rebuildStack(stack, boundaryWord, restart);
        refineFrames(stack, boundaryRun);
    }
    if (stack.empty()) {
        GrammarRule* root = grammar_->rootRule();
        if (!root)
            return;
        stack.push_back(std::make_unique<LexFrame>(restart, nullptr, root));
    }
    pendingCount_ = 0;
    // A long stretch to the text's end (a file just opened) is lexed ahead
    // in chunks on other cores; a relex after an edit is short and stays here.
    std::unique_ptr<LexAheadChunks> ahead;
    const int64_t chunkBytes = aheadChunkBytes.load(std::memory_order_relaxed);
    const int workers = LexAheadChunks::workersForMachine();
    if (lexesAhead.load(std::memory_order_relaxed) && workers > 0 && stretchEnd >= documentLength_
        && documentLength_ - restart >= 2 * chunkBytes && stack.size() == 1
        && stack[0]->rule == grammar_->rootRule()) {
        ahead = std::make_unique<LexAheadChunks>(document_, grammar_, restart, documentLength_, chunkBytes, workers);
        if (ahead->empty())
            ahead.reset();
    }
    ahead_ = ahead.get();
    aheadIndex_ = -1;
    aheadHasWorker_ = false;
    aheadFrom_ = ahead ? ahead->startOf(0) : INT64_MAX;
    lexRange(stack, 1, restart, std::max(stretchEnd, restart + 1), false);
    ahead_ = nullptr;
    aheadFrom_ = INT64_MAX;
    // Stops and waits for the workers before the run goes on or returns.
    ahead.reset();
    bytesLexed_ += std::max<int64_t>(0, styledPosition() - restart);
}

void LexingDriver::rebuildStack(LexFrameStack& stack, uint32_t word, int64_t restart)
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
    }
}

void LexingDriver::refineFrames(LexFrameStack& stack, int32_t boundaryRun)
{
    for (size_t f = 0; f < stack.size(); ++f) {
        LexFrame& frame = *stack[f];
        GrammarRule* rule = frame.rule;
        if (rule->body && rule->body->rawEnd && rule->regex) {
            // The end pattern follows the begin match: find that match again.
            int64_t begin = 0;
            for (int32_t run = boundaryRun; run >= 0; --run) {
                if (!findRuleInScope(grammar_, storedWord(run), rule).found) {
                    SpinLockGuard guard(lock());
                    begin = styles().runEnd(run);
                    break;
                }
            }
            const int64_t gpos = f > 0 ? stack[f - 1]->position : begin;
            const int64_t length =
                matchRule(rule->regex, rule, true, gpos, begin, lineLimitFrom(begin, document_.length()));
            if (length >= 0) {
                if (auto endPattern = compileEndPattern(*rule->body->rawEnd, currentGroups())) {
                    frame.endPattern = std::move(endPattern);
                    frame.endSearch = nullptr;
                    frame.ownEndSearch.reset();
                }
            }
        }
        if (rule->hasFlag(GrammarRule::ChildUsesG | GrammarRule::EndUsesG) && rule->body) {
            // Children and ends anchored with \G need the end of the begin
            // match (an end "(?!\G)" of a frame opened by an empty begin
            // would not close at the restart otherwise).
            const std::unordered_set<GrammarRule*> children(rule->body->children.begin(),
                                                            rule->body->children.end());
            // A frame above that matches its begin again reads this anchor: it must be exact.
            const bool exact = std::any_of(stack.begin() + static_cast<std::ptrdiff_t>(f) + 1, stack.end(),
                                           [](const std::unique_ptr<LexFrame>& above) {
                                               return above->rule->body && above->rule->body->rawEnd;
                                           });
            int64_t walkFrom;
            {
                SpinLockGuard guard(lock());
                walkFrom = styles().runEnd(boundaryRun);
            }
            // The runs inside repeat a few words: each word's path is read once.
            std::unordered_map<uint32_t, bool> insideByWord;
            int64_t position = 0;
            int64_t walked = 0;
            for (int32_t run = boundaryRun; run >= 0; --run, ++walked) {
                const uint32_t word = storedWord(run);
                auto known = insideByWord.find(word);
                if (known == insideByWord.end()) {
                    const RuleInPath inPath = findRuleInScope(grammar_, word, rule);
                    const bool inside = inPath.found && (inPath.next ? children.count(inPath.next) != 0
                                                                     : modeOfWord(word) != 1);
                    known = insideByWord.emplace(word, inside).first;
                }
                const bool inside = known->second;
                SpinLockGuard guard(lock());
                if (!inside) {
                    position = styles().runEnd(run);
                    break;
                }
                if (!exact && walked >= RefineWalkRuns && walkFrom - styles().runStart(run) >= RefineWalkBytes) {
                    position = UnreachableAnchor;
                    break;
                }
            }
            frame.position = position;
        }
    }
}

} // namespace Lang
