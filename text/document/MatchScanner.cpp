/*
 * Searches the document's text for a list of patterns and records the outcome as runs of marks
 * that the query methods count and walk. Adding or removing a pattern, or an edit, turns runs back
 * to unscanned, sets the progress back and notes dirty ranges. run() then chooses for each stretch
 * between a straight scan and a repair that visits just the dirty ranges. Both go through
 * scanRange, which asks findMatch for the next hit, writes it with mark and gathers change notices
 * for flushPending. After an edit that changes the length, applyLengthChange has to come before
 * invalidateRange, which expects marks and document to agree on positions.
 */
#include "text/document/MatchScanner.h"

#include "text/document/Document.h"
#include "text/document/TaskRecord.h"
#include "text/regex/MatchContext.h"
#include "text/document/DocumentRegex.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/StepBudget.h"
#include "text/storage/RunStyles.h"

#include <algorithm>

namespace {

// The mask drops the counter bits that the shift leaves behind: 0xE3 gives 14 & 3 = 2, a match,
// whatever its counter says.
uint8_t stateOf(uint8_t mark)
{
    return (mark >> 4) & 3;
}

// 0xE3 gives 3. A mark put back to unscanned keeps its id bits, so an id means something only
// while the state is 2.
uint8_t idOf(uint8_t mark)
{
    return mark & 0x0F;
}

} // namespace

// The document is used without a null check and has to stay alive while the scanner is in use. The
// task may be null; then there is no stop request to obey.
MatchScanner::MatchScanner(Document* document, TaskRecord* task, int slot)
    : document_(document), task_(task), slot_(slot)
{
}

// Defined here because the header only forward-declares the types held by marks_ and context_, and
// unique_ptr needs them complete to delete them.
MatchScanner::~MatchScanner() = default;

// findMatch asks this for each slice. scanRange asks it again when a search comes back empty, to
// tell a stopped search from text without a match.
bool MatchScanner::cancelled() const
{
    // A text that can no longer be read ends the scan as a stop request does.
    return (task_ && task_->isCancelled()) || document_->checkReadError();
}

bool MatchScanner::hasPattern() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return !patterns_.empty();
}

// Compares shared pointers, so the same expression held in another regex object does not count as
// equal.
bool MatchScanner::hasOnlyPattern(const Regex& pattern) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return patterns_.size() == 1 && patterns_.front().regex == pattern;
}

size_t MatchScanner::patternCount() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return patterns_.size();
}

// One pattern with a negative context makes the whole scanner unbounded: at -1, invalidateRange
// sets progress to 0 and pass scans everything straight through. Otherwise the widest context
// wins, so 0, 3 and 1 give 3. The caller holds the mutex.
void MatchScanner::recomputeContextLines()
{
    contextLines_ = patterns_.empty() ? -1 : 0;
    for (const Pattern& pattern : patterns_) {
        if (pattern.contextLines < 0) {
            contextLines_ = -1;
            return;
        }
        contextLines_ = std::max(contextLines_, pattern.contextLines);
    }
}

void MatchScanner::reportWholeDocument()
{
    // The gathered range goes out first, so that it cannot trail behind the notice for the whole
    // text.
    flushPending();
    document_->notifyDecorationChanged(0, document_->length());
}

// Keeps dirty_ a map from start to end whose ranges neither overlap nor touch. With [0,10) and
// [20,30) present, adding [10,20) takes in both and leaves [0,30). An empty range is ignored.
void MatchScanner::addDirty(int64_t start, int64_t end)
{
    if (end <= start)
        return;
    // The first range that begins after start. Of the ranges before it, only the nearest can reach
    // start, because the stored ranges are disjoint.
    auto it = dirty_.upper_bound(start);
    if (it != dirty_.begin()) {
        auto before = std::prev(it);
        if (before->second >= start) {
            start = before->first;
            end = std::max(end, before->second);
            it = dirty_.erase(before);
        }
    }
    while (it != dirty_.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = dirty_.erase(it);
    }
    dirty_[start] = end;
}

void MatchScanner::addPattern(const Regex& pattern, int32_t contextLines)
{
    // A null pattern changes nothing, but a scan that is already complete is still reported.
    if (!pattern) {
        endOfScanCheck();
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Ids run from 1 to 15 and then start again at 1 (15 % 15 + 1), so 0 is never given to a
    // pattern.
    const uint8_t id = nextId_ & 0x0F;
    nextId_ = static_cast<uint8_t>(nextId_ % 15 + 1);
    // 0x20 puts the match state into the mark, so findMatch can hand it out as it stands: id 3
    // becomes 0x23. A literal needs no context lines, whatever the caller asked for.
    patterns_.push_back(Pattern{pattern, static_cast<uint8_t>(id | 0x20), DocumentRegex::isLiteral(pattern) ? 0 : contextLines});
    const int64_t length = document_->length();
    if (!marks_) {
        marks_.reset(new Uint8SkipRunStyles(length));
    } else {
        // Text without a match is looked at again for the new pattern; the
        // matches of the other patterns stay.
        for (int64_t position = 0; position < length;) {
            // Runs are looked up by position each time, so the walk does not rely on run numbers
            // staying the same while values change.
            const int32_t run = marks_->runFromPosition(position);
            const int64_t end = marks_->runEnd(run);
            if (marks_->valueOfRun(run) == kNoMatchMark)
                marks_->setRunValue(run, 0);
            // At least one position forward, so that a run of no length cannot hold the loop.
            position = std::max(end, position + 1);
        }
    }
    // With progress at 0 and the whole text dirty, the next run() visits everything. If the
    // context is bounded and other patterns have left matches, the repair skips those and searches
    // the rest.
    progress_.store(0, std::memory_order_release);
    dirty_.clear();
    addDirty(0, length);
    recomputeContextLines();
    reportWholeDocument();
}

// An id of -1 removes every pattern. Without any left, the marks go too, and the queries then
// answer as for a document without a search.
void MatchScanner::removePatterns(int id)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::vector<uint8_t> removed;
    for (auto it = patterns_.begin(); it != patterns_.end();) {
        if (id == -1 || idOf(it->mark) == id) {
            removed.push_back(idOf(it->mark));
            it = patterns_.erase(it);
        } else {
            ++it;
        }
    }
    const int64_t length = document_->length();
    if (patterns_.empty()) {
        marks_.reset();
        dirty_.clear();
    } else if (marks_ && !removed.empty()) {
        for (int64_t position = 0; position < length;) {
            const int32_t run = marks_->runFromPosition(position);
            const int64_t end = marks_->runEnd(run);
            const uint8_t value = marks_->valueOfRun(run);
            // Only matches of the removed ids go back to unscanned. 0xCF clears the state and
            // keeps the other bits: 0x63 becomes 0x43. Text marked as having no match stays so,
            // since fewer patterns cannot add one there.
            if (stateOf(value) == 2 && std::find(removed.begin(), removed.end(), idOf(value)) != removed.end())
                marks_->setRunValue(run, value & 0xCF);
            position = std::max(end, position + 1);
        }
        addDirty(0, length);
    }
    progress_.store(0, std::memory_order_release);
    recomputeContextLines();
    reportWholeDocument();
}

// Names a stretch that run() scans ahead of the rest while the main progress has not reached it.
// Its own progress starts at start, so a stopped priority pass can go on where it was.
void MatchScanner::setPriorityRange(int64_t start, int64_t end)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    priorityStart_ = start;
    priorityEnd_ = end;
    priorityProgress_.store(start, std::memory_order_release);
}

void MatchScanner::clearPriorityRange()
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    priorityStart_ = -1;
    priorityEnd_ = -1;
    priorityProgress_.store(0, std::memory_order_release);
}

bool MatchScanner::priorityRange(int64_t* start, int64_t* end) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    *start = priorityStart_;
    *end = priorityEnd_;
    // A negative start means that no range is set; the two outputs are written all the same.
    return priorityStart_ >= 0;
}

// Moves progress back, never forward, without taking the mutex. With progress at 5000, a position
// of 1200 is stored and returned, while 9000 leaves 5000 in place and returns that.
int64_t MatchScanner::lowerProgress(int64_t position)
{
    int64_t current = progress_.load(std::memory_order_acquire);
    // A failed exchange reloads current, so the comparison is made again with what another thread
    // has stored meanwhile.
    while (position < current && !progress_.compare_exchange_weak(current, position, std::memory_order_acq_rel)) {
    }
    return std::min(current, position);
}

void MatchScanner::invalidateRange(int64_t start, int64_t end)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!marks_)
        return;
    // No line bound holds for these patterns, so the whole text is scanned again. The old marks
    // stay visible until the scan writes over them.
    if (contextLines_ < 0) {
        progress_.store(0, std::memory_order_release);
        return;
    }
    const int64_t length = document_->length();
    // A match may begin before the edit on the same line (a literal that the
    // edit completes), so the rescan starts at least at the line's start.
    const int64_t line = std::max<int64_t>(0, document_->lineFromPosition(start) - contextLines_);
    start = std::max<int64_t>(0, std::min(start, document_->positionFromLine(line)));
    // A pure deletion comes with an empty range; at least one position is looked at again, where
    // the text on both sides has met.
    end = std::min(length, std::max(end, start + 1));
    // An edit at the very end has nothing behind it, so the last position stands in. In an empty
    // document the range stays empty and the method returns below.
    if (start >= length) {
        start = std::max<int64_t>(0, length - 1);
        end = length;
    }
    if (end <= start)
        return;
    // A match that the edit cut into is looked at again whole.
    const int32_t first = marks_->runFromPosition(start);
    if (stateOf(marks_->valueOfRun(first)) == 2)
        start = marks_->runStart(first);
    const int32_t last = marks_->runFromPosition(end - 1);
    if (stateOf(marks_->valueOfRun(last)) == 2)
        end = marks_->runEnd(last);
    // The state of every mark in the range goes back to unscanned: the runs
    // at its two ends cut at its edges, those between in one pass (a line of
    // megabytes holds as many runs as a word there has matches).
    for (const int64_t position : {start, end - 1}) {
        // The runs at the ends may reach far outside the range, so only their part inside is
        // refilled. If one run spans the whole range, the first turn clears it and the second
        // finds state 0.
        const int32_t run = marks_->runFromPosition(position);
        const int64_t runStart = std::max(start, marks_->runStart(run));
        const int64_t runEnd = std::min(end, marks_->runEnd(run));
        const uint8_t value = marks_->valueOfRun(run);
        if (stateOf(value) != 0)
            marks_->fillRange(runStart, static_cast<uint8_t>(value & 0xCF), runEnd - runStart);
    }
    marks_->clearValueBits(marks_->runFromPosition(start), marks_->runFromPosition(end - 1), 0x30);
    flushPending();
    // Without this, run() would take a finished scan for still complete and return at once, and
    // matchCount would give the old count as final.
    lowerProgress(start);
    addDirty(start, end);
}

// Moves everything that holds positions along with the text: marks, dirty ranges, both progress
// values and the pending notice.
void MatchScanner::applyLengthChange(int64_t position, int64_t delta)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!marks_ || delta == 0)
        return;
    marks_->applyLengthChange(position, delta);
    // Positions before the change stay, and those inside deleted text fall together at its start.
    // For a deletion of 20 at 100, 110 becomes 100 and 150 becomes 130; for an insertion of 5 at
    // 100, 100 becomes 105.
    auto shift = [position, delta](int64_t x) {
        if (x < position)
            return x;
        return delta > 0 ? x + delta : std::max(position, x + delta);
    };
    std::map<int64_t, int64_t> moved;
    for (const auto& range : dirty_) {
        const int64_t a = shift(range.first);
        const int64_t b = range.second > position && range.first <= position && delta > 0 ? range.second + delta
                                                                                            : shift(range.second);
        // A range that lay wholly in deleted text has become empty and is dropped.
        if (b > a)
            moved[a] = b;
    }
    dirty_.swap(moved);
    // Text that changed is not scanned until the next run has looked at it.
    progress_.store(std::min(shift(progress_.load()), position), std::memory_order_release);
    priorityProgress_.store(shift(priorityProgress_.load()), std::memory_order_release);
    if (pendingStart_ >= 0) {
        pendingStart_ = shift(pendingStart_);
        pendingEnd_ = std::max(pendingStart_, shift(pendingEnd_));
    }
}

// True when the stretch is one unscanned run, or empty, so there is nothing worth keeping and a
// straight scan will do. The caller has made sure that marks_ exists.
bool MatchScanner::isPrefixScan(int64_t from, int64_t to)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (from >= to)
        return true;
    const int32_t run = marks_->runFromPosition(from);
    return stateOf(marks_->valueOfRun(run)) == 0 && marks_->runEnd(run) >= to;
}

bool MatchScanner::run()
{
    // The context is kept between runs; a later run only attaches the document's text to it again.
    if (!context_)
        context_ = document_->createMatchContext(true, false);
    else
        installSubjectSource(*context_, document_);
    context_->region = threadMatchRegion();
    context_->keepRegion = 1;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (!marks_ || patterns_.empty())
            return false;
    }
    const int64_t length = document_->length();
    if (progress() >= length) {
        endOfScanCheck();
        return false;
    }
    // What was learnt in an earlier scan may describe text that has changed since.
    memos_.clear();
    int64_t priorityStart = -1;
    int64_t priorityEnd = -1;
    // Worth doing only while the main scan is still short of the range. The main pass then finds
    // these runs marked and skips them if it repairs.
    if (priorityRange(&priorityStart, &priorityEnd) && priorityStart > progress()) {
        const int64_t from = std::max(priorityStart, priorityProgress_.load());
        priorityProgress_.store(from);
        if (!pass(from, std::min(priorityEnd, length), priorityProgress_) || document_->checkReadError())
            return false;
    }
    if (!pass(progress(), length, progress_))
        return false;
    // Marks made from bytes that could not be read are no result: the scan
    // stops short of complete, so it never reports them.
    if (document_->checkReadError())
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        dirty_.clear();
    }
    // repairRange moves progress no further than the end of the last dirty range, so completion is
    // stored here. It has to precede endOfScanCheck, which compares progress with the length.
    progress_.store(length, std::memory_order_release);
    endOfScanCheck();
    return true;
}

// position is where a stopped scan goes on and is passed by reference, so the priority range and
// the main scan each keep their own. scanRange reads its start from it, hence the store before the
// call.
bool MatchScanner::pass(int64_t from, int64_t to, std::atomic<int64_t>& position)
{
    if (contextLines_ < 0 || isPrefixScan(from, to)) {
        position.store(from, std::memory_order_release);
        return scanRange(to, position);
    }
    return repairRange(from, to, position);
}

// limit bounds where a match may start, not where it ends. False means either no match or a stop,
// and the caller has to ask cancelled() which. Searching is done on a copy of the list, so the
// mutex is not held during a slow pattern.
bool MatchScanner::findMatch(int64_t position, int64_t limit, int64_t* start, int64_t* end, uint8_t* mark)
{
    std::vector<Pattern> patterns;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        patterns = patterns_;
    }
    const int64_t length = document_->length();
    if (memos_.size() != patterns.size())
        memos_.assign(patterns.size(), DocumentRegex::LiteralMemo());
    // Matches are looked for a slice of start positions at a time, so that a
    // slow pattern still sees the stop request of the next keystroke soon.
    for (int64_t from = position; from < limit; from += kSlice) {
        if (cancelled())
            return false;
        const int64_t last = std::min(limit, from + kSlice) - 1;
        bool found = false;
        // The earliest start wins, and of equal starts the pattern listed
        // first: the same answer as trying every pattern anchored at every
        // position.
        for (size_t index = 0; index < patterns.size(); ++index) {
            const Pattern& pattern = patterns[index];
            // Once there is a hit, later patterns are tried only at earlier starts. After a hit at
            // 500 in the slice from 0, the next pattern gets 0 to 499, so a tie stays with the
            // first. A hit at from leaves no room and skips the others.
            const int64_t range = found ? *start - 1 : last;
            if (range < from)
                continue;
            // The stop request reaches into the search: a slow pattern's
            // slice would otherwise hold the edit that waits for the stop.
            StepBudget budget = StepBudget::forPositions(range - from + 1);
            budget.stop = task_ ? &task_->cancel : nullptr;
            budget.freeReads = static_cast<uint64_t>(length - from);
            context_->budget = &budget;
            const int64_t s = DocumentRegex::search(*context_, pattern.regex, length, from, range, &memos_[index]);
            // The budget is a local of this turn of the loop, so the context must not keep
            // pointing to it.
            context_->budget = nullptr;
            if (s < from || s > range)
                continue;
            found = true;
            *start = s;
            *end = std::max(s, DocumentRegex::matchEnd(*context_));
            *mark = pattern.mark;
        }
        if (found)
            return true;
    }
    return false;
}

// Each turn marks the text up to the match and then the match itself, and only then stores the
// position, so a resumed scan never skips unmarked text. From 0 with a match at [1000,1005):
// [0,1000) gets no match, [1000,1005) the pattern's mark, and the search goes on at 1005. A match
// may run past to, and position then ends beyond it.
bool MatchScanner::scanRange(int64_t to, std::atomic<int64_t>& position)
{
    int64_t p = position.load(std::memory_order_acquire);
    while (p < to) {
        if (cancelled()) {
            position.store(p, std::memory_order_release);
            flushPending();
            return false;
        }
        const int64_t stepEnd = std::min(to, p + kStep);
        int64_t s = 0;
        int64_t e = 0;
        uint8_t value = 0;
        if (!findMatch(p, stepEnd, &s, &e, &value)) {
            // A stopped search proves nothing about the step, so it is not marked; the top of the
            // loop stores p and leaves.
            if (cancelled())
                continue;
            mark(p, stepEnd - p, kNoMatchMark, to);
            p = stepEnd;
        } else if (e == s) {
            // An empty match marks nothing and moves on by one character.
            const int64_t next = document_->stepPastEmptyMatch(s);
            mark(p, next - p, kNoMatchMark, to);
            p = next;
        } else {
            mark(p, s - p, kNoMatchMark, to);
            mark(s, e - s, value, to);
            p = e;
        }
        position.store(p, std::memory_order_release);
    }
    flushPending();
    return true;
}

// Works through a clipped copy of the dirty ranges, so the mutex is free during the search. Runs
// with a state are stepped over and only unscanned ones are scanned. position moves when a whole
// range is done, because a later part may be finished while an earlier one is not.
bool MatchScanner::repairRange(int64_t from, int64_t to, std::atomic<int64_t>& position)
{
    std::vector<std::pair<int64_t, int64_t>> ranges;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        for (const auto& range : dirty_) {
            if (range.second > from && range.first < to)
                ranges.emplace_back(std::max(range.first, from), std::min(range.second, to));
        }
    }
    for (const auto& range : ranges) {
        int64_t p = range.first;
        while (p < range.second) {
            int64_t runEnd = 0;
            uint8_t state = 0;
            {
                std::lock_guard<std::recursive_mutex> guard(mutex_);
                if (!marks_)
                    return false;
                const int32_t run = marks_->runFromPosition(p);
                runEnd = marks_->runEnd(run);
                state = stateOf(marks_->valueOfRun(run));
            }
            if (state != 0) {
                p = std::max(runEnd, p + 1);
                continue;
            }
            // scanRange needs a position to advance; a local one keeps the shared progress from
            // moving in the middle of a range.
            std::atomic<int64_t> q{p};
            if (!scanRange(std::min(runEnd, range.second), q)) {
                std::lock_guard<std::recursive_mutex> guard(mutex_);
                const int64_t done = q.load();
                auto it = dirty_.find(range.first);
                // The finished front of the range is cut off, so the next run has less to visit:
                // [1000,9000) stopped at 4000 becomes [4000,9000).
                if (it != dirty_.end() && done > it->first && done < it->second) {
                    const int64_t rest = it->second;
                    dirty_.erase(it);
                    dirty_[done] = rest;
                }
                return false;
            }
            p = std::max(q.load(), p + 1);
        }
        position.store(std::max(position.load(), range.second), std::memory_order_release);
    }
    flushPending();
    return true;
}

// Writes one stretch and notes it for notification, unless the marks already say the same.
void MatchScanner::mark(int64_t position, int64_t length, uint8_t value, int64_t)
{
    if (length <= 0)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (!marks_)
            return;
        const int32_t run = marks_->runFromPosition(position);
        const uint8_t old = marks_->valueOfRun(run);
        const int64_t runStart = marks_->runStart(run);
        const int64_t runEnd = marks_->runEnd(run);
        // The counter is left out of the comparison. For text without a match a larger run is as
        // good, but a match must have exactly these edges, since a longer run of the same pattern
        // is another match.
        if ((old & 0x3F) == (value & 0x3F)) {
            const bool covers = runStart <= position && runEnd >= position + length;
            const bool exact = runStart == position && runEnd == position + length;
            if (stateOf(value) == 1 ? covers : exact)
                return;
        }
        bool joined = marks_->fillRange(position, value, length);
        // Two adjacent matches with equal bytes would become one run and count once. A new counter
        // value is tried until the run stands alone; two neighbours can take at most two of the
        // four values, so four tries are enough.
        for (int tries = 0; stateOf(value) == 2 && joined && tries < 4; ++tries) {
            value = static_cast<uint8_t>((value & 0x3F) | (counter_ << 6));
            counter_ = static_cast<uint8_t>((counter_ + 1) & 3);
            joined = marks_->fillRange(position, value, length);
        }
    }
    addPending(position, position + length);
}

// Grows the pending range while the new one starts in it or at its end and the whole stays below
// kStep. With [0,30000) pending, [30000,41000) would make 41000, so the old range is sent and a
// new one begins.
void MatchScanner::addPending(int64_t start, int64_t end)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (pendingStart_ >= 0 && start >= pendingStart_ && start <= pendingEnd_ &&
        std::max(end, pendingEnd_) - pendingStart_ < kStep) {
        pendingEnd_ = std::max(end, pendingEnd_);
        return;
    }
    flushPending();
    pendingStart_ = start;
    pendingEnd_ = end;
}

void MatchScanner::flushPending()
{
    int64_t start = -1;
    int64_t end = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (pendingStart_ < 0)
            return;
        start = pendingStart_;
        end = pendingEnd_;
        // Cleared before the notice goes out, so that a flush made from within it finds nothing to
        // send twice.
        pendingStart_ = pendingEnd_ = -1;
    }
    document_->notifyDecorationChanged(start, end);
}

// A scanner without marks counts as complete, so removing the last pattern is reportable too.
// Slots 0 and 1 have their own notice, and all others share 2.
void MatchScanner::endOfScanCheck()
{
    bool complete = true;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        complete = !marks_ || progress() >= document_->length();
    }
    if (complete)
        document_->notifyHighlight(slot_ == 0 ? 0 : slot_ == 1 ? 1 : 2);
}

// The target is emptied to the document's length even when there is nothing to copy. Runs are
// copied whole, so the first and last may reach outside from and to.
void MatchScanner::copyMarks(int64_t from, int64_t to, Uint8SkipRunStyles* target)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const int64_t length = document_->length();
    target->reset(length, 0);
    if (!marks_ || length == 0)
        return;
    const int32_t last = marks_->runFromPosition(std::min(to, length - 1));
    for (int32_t run = marks_->runFromPosition(std::max<int64_t>(0, from)); run <= last; ++run) {
        const int64_t start = marks_->runStart(run);
        const int64_t end = marks_->runEnd(run);
        if (end > start)
            target->fillRange(start, marks_->valueOfRun(run), end - start);
    }
}

// Counts runs, which works because mark keeps adjacent matches apart. With matches [10,15) and
// [40,45) and the current range 40 to 45 the answer is (2, 2); with the scope [0,20) alone it is
// (1, -1).
std::pair<int64_t, int64_t> MatchScanner::matchCount(int64_t currentStart, int64_t currentEnd,
                                                     const std::vector<std::pair<int64_t, int64_t>>* scopes)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const int64_t length = document_->length();
    if (!marks_ || document_->checkReadError())
        return {0, -1};
    // A scan still under way knows no count yet: the matches of the text it
    // has not reached (deep history takes long) are not "none".
    if (progress() != length)
        return {-1, -1};
    int64_t count = 0;
    int64_t index = -1;
    const int32_t runs = marks_->runCount();
    for (int32_t run = 0; run < runs; ++run) {
        if (stateOf(marks_->valueOfRun(run)) != 2)
            continue;
        const int64_t start = marks_->runStart(run);
        const int64_t end = marks_->runEnd(run);
        if (scopes && !scopes->empty()) {
            const bool inside = std::any_of(scopes->begin(), scopes->end(), [&](const std::pair<int64_t, int64_t>& s) {
                // A match has to lie wholly within one scope; one that crosses an edge is left
                // out.
                return start >= s.first && end <= s.second;
            });
            if (!inside)
                continue;
        }
        // Raised before the index is taken, so the index counts from 1.
        ++count;
        if (currentStart >= 0 && start <= currentStart && currentEnd <= end)
            index = count;
    }
    return {count, index};
}

// If position lies inside a match, that match is returned with a start before position: for
// [40,45), 42 gives 40. A caller that wants the following one has to pass the match's end. While a
// scan is under way only the matches marked so far are seen.
int64_t MatchScanner::nextMatch(int64_t position)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!marks_ || document_->checkReadError())
        return -1;
    const int32_t runs = marks_->runCount();
    for (int32_t run = marks_->runFromPosition(std::max<int64_t>(0, position)); run < runs; ++run) {
        if (stateOf(marks_->valueOfRun(run)) == 2)
            return marks_->runStart(run);
    }
    return -1;
}

uint8_t MatchScanner::markAt(int64_t position)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return marks_ ? marks_->valueAt(position) : 0;
}

// Reads memos_ without the mutex, as the scan also fills it without one.
int64_t MatchScanner::literalBytesScanned() const
{
    int64_t bytes = 0;
    for (const DocumentRegex::LiteralMemo& memo : memos_)
        bytes += memo.scanned;
    return bytes;
}
