#include "text/document/Document.h"

#include "text/document/DocumentTokenClasses.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingDriver.h"
#include "text/document/LexingSteps.h"
#include "text/document/MatchScanner.h"
#include "text/document/TaskRecord.h"
#include "text/document/TaskResumeGuard.h"
#include "text/document/TaskRunner.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/LineStateArray.h"
#include "text/storage/LineStateFlags.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Bytes of text the indentation pass may still have before it that count as
// an edit's few lines rather than a whole file.
constexpr int64_t kShortIndentPass = 65536;

} // namespace

TaskRecord* Document::scannerTask(int slot) const
{
    if (slot < 0 || slot >= kScannerSlots)
        return nullptr;
    return scannerTasks_[static_cast<size_t>(slot)].get();
}

MatchScanner* Document::matchScanner(int slot) const
{
    if (slot < 0 || slot >= kScannerSlots)
        return nullptr;
    return matchScanners_[static_cast<size_t>(slot)].get();
}

void Document::queueTask(TaskRecord* task)
{
    if (!task)
        return;
    task->cancel.store(0, std::memory_order_release);
    if (task->running.load(std::memory_order_acquire) != 0)
        return;
    auto* runner = new TaskRunner(this, task, changeCounter());
    runner->countAsQueued();
    threadPool_->start(runner, 0);
}

bool Document::stopBackgroundTasks()
{
    // Whatever changes next (the storage, the codec, the tail) is one the
    // search window must not outlive.
    dropSearchWindow(true);
    // The background search reads the text too; its answer would be of the old text.
    stopBackgroundSearch();
    changeCounter_.fetch_add(1, std::memory_order_acq_rel);
    threadPool_->clear();
    // Every cancel byte is set before the first wait, so that the running
    // bodies stop side by side and a keystroke waits for the slowest only.
    std::vector<TaskRecord*> stopping;
    if (languagePassesOn_)
        stopping = {lexerTask_.get(), completeTask_.get(), foldTask_.get(), outlineTask_.get()};
    for (int slot = 0; slot < kScannerSlots; ++slot) {
        MatchScanner* scanner = matchScanner(slot);
        if (scanner && scanner->hasPattern())
            stopping.push_back(scannerTask(slot));
    }
    for (TaskRecord* task : stopping)
        task->cancel.store(1, std::memory_order_release);
    for (TaskRecord* task : stopping)
        task->cancelAndWait();
    // The pool's own wait would also end its threads, and starting them again
    // at the next keystroke costs more than the passes it runs: only the
    // runners still held (cancelled ones leaving, or ones a stopping body
    // queued) are waited for, and their threads stay.
    std::vector<TaskRecord*> records = {lexerTask_.get(), completeTask_.get(), foldTask_.get(), outlineTask_.get()};
    for (int slot = 0; slot < kScannerSlots; ++slot)
        records.push_back(scannerTask(slot));
    for (TaskRecord* task : records) {
        while (task->queued.load(std::memory_order_acquire) != 0) {
            threadPool_->clear();
            std::this_thread::yield();
        }
    }
    return true;
}

bool Document::pauseTasks()
{
    stopBackgroundTasks();
    return editGroupDepth_ == 0;
}

void Document::resumeTasks(bool paused)
{
    if (paused)
        restartMatchScanners();
}

void Document::restartMatchScanners()
{
    if (languagePassesOn_)
        queueTask(lexerTask_.get());
    for (int slot = 0; slot < kScannerSlots; ++slot) {
        MatchScanner* scanner = matchScanner(slot);
        if (!scanner)
            continue;
        // Only the pass over the priority range starts again; the scan of the
        // whole text goes on from where the edit left it.
        scanner->clearPriorityRange();
        if (scanner->hasPattern())
            queueTask(scannerTask(slot));
    }
}

bool Document::prepareBackgroundPasses(TaskRecord* task)
{
    SpinLockGuard guard(prepareLock_);
    const int64_t length = this->length();
    if (restyleFrom_ < length) {
        if (lexer_)
            lexer_->lowerStyledPosition(restyleFrom_);
        if (tokenClasses_)
            tokenClasses_->lowerProgress(restyleFrom_);
        for (LanguageEngine* engine :
             {regionBuilder_.get(), indentEngine_.get(), foldEngine_.get(), outlineEngine_.get(), completeEngine_.get()}) {
            if (engine)
                engine->lowerProgress(restyleFrom_);
        }
        for (auto& scanner : matchScanners_)
            scanner->lowerProgress(restyleFrom_);
    }
    const int64_t line = lineFromPosition(restyleFrom_);
    const LineStateArray& states = lineStates_->array();
    const int64_t count = std::min(states.count(), lineCount());
    auto handleRun = [&](int64_t first, int64_t next) -> bool {
        if (task && task->isCancelled())
            return false;
        const int64_t s = positionFromLine(first);
        const int64_t t = positionFromLine(next);
        int expected = 0;
        const bool inForce = tailState_.load(std::memory_order_acquire) == 1;
        tailState_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
        if (!(inForce && s >= tailStart_)) {
            if (lexer_)
                lexer_->invalidateEdited(s, editedSpans_.changedEnd(s, t), t);
            else
                invalidateLanguagePasses(s, t);
            for (auto& scanner : matchScanners_)
                scanner->invalidateRange(s, t);
        }
        lineStates_->setBits(first, 0, LineStateFlags::Changed, next - first);
        restyleFrom_ = t;
        return true;
    };
    if (states.isRunStore()) {
        // Walked from the last run back: each clearing merges runs behind the walk only.
        const int32_t firstRun = static_cast<int32_t>(states.runOf(line));
        for (int64_t run = states.runCount() - 1; run >= firstRun; --run) {
            const int64_t start = std::max(line, states.runStart(run));
            const int64_t end = std::min(count, states.runEnd(run));
            if (start >= end || !(states.valueAt(start) & LineStateFlags::Changed))
                continue;
            if (!handleRun(start, end))
                return false;
            run = std::min<int64_t>(run, states.runOf(start) + 1);
        }
    } else {
        for (int64_t first = line; first < count;) {
            if (!(states.valueAt(first) & LineStateFlags::Changed)) {
                ++first;
                continue;
            }
            int64_t next = first + 1;
            while (next < count && (states.valueAt(next) & LineStateFlags::Changed))
                ++next;
            if (!handleRun(first, next))
                return false;
            first = next;
        }
    }
    restyleFrom_ = length;
    editedSpans_.clear();
    return true;
}

void Document::invalidateLanguagePasses(int64_t start, int64_t end)
{
    if (tokenClasses_) {
        if (tokenClasses_->lexer() && lexer_) {
            SpinLockGuard guard(lexer_->lock());
            AdaptiveRunStyles& styles = lexer_->styles();
            start = styles.startOfRunAt(start);
            end = styles.endOfRunAt(std::max<int64_t>(start, end - 1));
        }
        tokenClasses_->fillZero(start, end);
        tokenClasses_->lowerProgress(start);
    }
    for (LanguageEngine* engine :
         {regionBuilder_.get(), indentEngine_.get(), foldEngine_.get(), outlineEngine_.get(), completeEngine_.get()}) {
        if (engine)
            engine->invalidate(start, end);
    }
}

bool Document::runLexerTask(bool queueFollowers, int64_t indentReach)
{
    TaskRecord& task = *lexerTask_;
    if (task.isCancelled())
        return false;
    if (!prepareBackgroundPasses(&task))
        return true;
    if (task.isCancelled())
        return false;
    if (lexer_) {
        // Folds and the outline fill in as the lexer goes.
        LexingSteps steps(*this, task, {foldTask_.get(), outlineTask_.get()});
        lexer_->run(length(), task.cancel);
    }
    if (task.isCancelled())
        return false;
    if (tokenClasses_) {
        if (tokenClasses_->progress() < length()) {
            tokenClasses_->setPending(false);
            tokenClasses_->setEnd(length());
            tokenClasses_->prepare();
            tokenClasses_->classify(task.cancel);
        } else if (tokenClasses_->pending() && tokenClasses_->prepare()) {
            tokenClasses_->classify(task.cancel);
        }
    }
    if (task.isCancelled())
        return false;
    // After an edit the indentation pass has a few lines to do and a new line
    // waits for it: it goes before the other passes, which would contend with
    // it for the class runs. A long pass (a file just opened) goes after them,
    // so that folds and the outline do not wait for it. Inside an edit the
    // pass goes only as far as a wait for indentation asks: a file whose pass
    // is still behind would otherwise spend every keystroke's budget on it,
    // on the thread that draws the key. Nor past the continuation marks the
    // classes left to the pool: it reads the text with them masked.
    const int64_t indentEnd =
        queueFollowers ? styledEnd()
                       : std::min({styledEnd(), indentReach,
                                   tokenClasses_ ? tokenClasses_->marksOwedFrom() : INT64_MAX});
    const bool shortIndentPass = indentEngine_ && indentEnd - indentEngine_->progress() <= kShortIndentPass;
    if (shortIndentPass)
        indentEngine_->pass(indentEnd, task.cancel);
    if (task.isCancelled())
        return false;
    if (queueFollowers) {
        queueTask(completeTask_.get());
        queueTask(foldTask_.get());
        queueTask(outlineTask_.get());
    }
    if (task.isCancelled())
        return false;
    if (indentEngine_ && !shortIndentPass)
        indentEngine_->pass(indentEnd, task.cancel);
    return true;
}

bool Document::runLexerTaskWithin(int32_t milliseconds, int64_t reach, int64_t indentReach)
{
    if (editGroupDepth_ == 0 || !languagePassesOn_)
        return false;
    flushPendingModification();
    TaskRecord& task = *lexerTask_;
    // The tasks are stopped inside an edit group, so no runner holds the lock;
    // taking it keeps one queued before the group from running beside this.
    SpinLockGuard guard(task.lock);
    task.cancel.store(0, std::memory_order_release);
    // Taken in first: until then the lexer does not know what the edits made dirty.
    if (reach >= 0 && lexer_ && prepareBackgroundPasses(&task) && !lexer_->canStyleWithin(reach, milliseconds)) {
        task.cancel.store(1, std::memory_order_release);
        return true;
    }
    // The watchdog stops the lexer where the budget runs out (a change that
    // restyles the rest of a huge text), as a wait for the pool would give up.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return done; }))
            task.cancel.store(1, std::memory_order_release);
    });
    if (lexer_)
        lexer_->setEditWaits(true);
    runLexerTask(false, indentReach);
    if (lexer_)
        lexer_->setEditWaits(false);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    task.cancel.store(1, std::memory_order_release);
    return true;
}

bool Document::runCompleteTask()
{
    TaskRecord& task = *completeTask_;
    if (task.isCancelled())
        return false;
    if (completeEngine_)
        completeEngine_->pass(styledEnd(), task.cancel);
    if (task.isCancelled())
        return false;
    if (regionBuilder_)
        regionBuilder_->pass(styledEnd(), task.cancel);
    return true;
}

bool Document::runFoldTask()
{
    if (foldEngine_)
        foldEngine_->pass(styledEnd(), foldTask_->cancel);
    return true;
}

bool Document::runOutlineTask()
{
    if (outlineEngine_)
        outlineEngine_->pass(styledEnd(), outlineTask_->cancel);
    return true;
}

bool Document::runMatchScanner(int slot)
{
    TaskRecord* task = scannerTask(slot);
    if (!task)
        return true;
    if (task->isCancelled())
        return false;
    if (!prepareBackgroundPasses(task))
        return true;
    if (task->isCancelled())
        return false;
    if (MatchScanner* scanner = matchScanner(slot))
        scanner->run();
    return true;
}

namespace {

bool waitForProgress(Document* document, int64_t position, int32_t count, int64_t (*progress)(Document*),
                     bool indentation = false)
{
    if (count <= 0)
        return false;
    if (count == 100) {
        const int64_t reached = progress(document);
        if (position < reached)
            return true;
        if (position - reached > 4096000)
            return false;
    }
    if (position <= progress(document))
        return true;
    // Inside an edit the lexer task runs on this thread: on the pool it would
    // wait for another thread to wake, and this one for the next poll.
    if (document->runLexerTaskWithin(count, position, indentation ? position : -1))
        return progress(document) >= position;
    if (!document->stylingCanReach(position, count))
        return false;
    TaskResumeGuard resume(document);
    for (int32_t i = 0; i < count; ++i) {
        if (progress(document) >= position)
            return true;
        QThread::msleep(1);
    }
    return progress(document) >= position;
}

} // namespace

bool Document::waitForStyling(int64_t position, int32_t count)
{
    return waitForProgress(this, position, count, [](Document* d) { return d->styledEnd(); });
}

bool Document::waitForStylingBefore(int64_t position, int32_t count)
{
    return waitForProgress(this, position, count, [](Document* d) {
        return d->tokenClasses() ? d->tokenClasses()->progress() : d->length();
    });
}

bool Document::waitForStylingAt(int64_t position, int32_t count)
{
    return waitForProgress(
        this, position, count,
        [](Document* d) { return d->indentEngine() ? d->indentEngine()->progress() : d->length(); }, true);
}

void Document::setMatchScannerPattern(int slot, const std::shared_ptr<DeluxeRegex>& pattern,
                                      int32_t contextLines, int64_t priorityStart, int64_t priorityEnd)
{
    MatchScanner* scanner = matchScanner(slot);
    if (!scanner)
        return;
    if (pattern && scanner->hasOnlyPattern(pattern))
        return;
    TaskRecord* task = scannerTask(slot);
    if (scanner->hasPattern())
        task->cancelAndWait();
    scanner->removePatterns(-1);
    scanner->addPattern(pattern, contextLines);
    scanner->setPriorityRange(priorityStart, priorityEnd);
    if (scanner->hasPattern())
        queueTask(task);
}

void Document::setScannerPriorityRange(int64_t start, int64_t end)
{
    for (int slot = 0; slot < kScannerSlots; ++slot) {
        MatchScanner* scanner = matchScanner(slot);
        int64_t oldStart = -1;
        int64_t oldEnd = -1;
        scanner->priorityRange(&oldStart, &oldEnd);
        if (!scanner->hasPattern() || (oldStart == start && oldEnd == end))
            continue;
        scannerTask(slot)->cancelAndWait();
        scanner->setPriorityRange(start, end);
        queueTask(scannerTask(slot));
    }
}

int64_t Document::nextScannerMatch(int slot, int64_t position) const
{
    MatchScanner* scanner = matchScanner(slot);
    return scanner ? scanner->nextMatch(position) : -1;
}
