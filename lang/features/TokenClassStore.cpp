/*
 * Turns the lexer's style runs into class bytes, in three passes over the document. Classification
 * writes kind and language index and moves progress() forward, buildLanguageRuns derives the
 * language runs from those bytes, and markContinuations uses these runs to find each language's
 * continuation character. The order matters, because a class fill wipes the continuation bit and
 * the marks need the language runs. A pass that is cancelled sets the pending flag; marksFrom_ and
 * marksTo_ tell the last pass what was rewritten, and owedFrom_ and owedTo_ carry unfinished
 * marking over to later steps and through edits.
 */
#include "lang/features/TokenClassStore.h"

#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "lang/grammar/LexingDriver.h"
#include "text/document/Document.h"
#include "text/document/LexingDriver.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/RunStyles.h"

#include <algorithm>
#include <mutex>

namespace Lang {

TokenClassStore::TokenClassStore(Language& language, Document& document, ::LexingDriver* lexer)
    : DocumentTokenClasses(document.length(), lexer), language_(language), document_(document)
{
}

TokenClassStore::~TokenClassStore() = default;

bool TokenClassStore::prepare()
{
    return progress() < end() || pending();
}

// Gives null as well when the lexer is absent or of another driver type, so callers must test the
// result.
LexingDriver* TokenClassStore::ownDriver() const
{
    // Only the document's own store is forgotten where the lexer restyles.
    return document_.tokenClasses() == this ? dynamic_cast<LexingDriver*>(lexer()) : nullptr;
}

// Every pass polls through here, because seeing the stop byte also has to set the pending flag:
// without it prepare() could report that no work is left.
bool TokenClassStore::cancelled(const std::atomic<uint8_t>& cancel)
{
    if (cancel.load(std::memory_order_acquire) == 0)
        return false;
    setPending(true);
    return true;
}

void TokenClassStore::classify(const std::atomic<uint8_t>& cancel)
{
    if (progress() < end()) {
        setPending(false);
        // INT64_MAX and -1 form an empty stretch, which the min and max in writeFill widen.
        // Marking that an earlier step did not finish is not lost by this, since it is kept in the
        // owed stretch.
        marksFrom_ = INT64_MAX;
        marksTo_ = -1;
        // The driver is told only when the walk was not stopped and the classes reach the end of
        // the text.
        if (classifyTo(end(), cancel) && progress() >= document_.length()) {
            if (LexingDriver* driver = ownDriver())
                driver->restyledCaughtUp();
        }
        // These two run after a cancelled classification too: each tests cancel itself.
        buildLanguageRuns(cancel);
        markContinuations(cancel);
    } else if (pending()) {
        // Cleared first: a step stopped again sets it again.
        setPending(false);
        // The marks read the language runs, so a rebuild that was stopped must finish before they
        // are placed.
        if (buildLanguageRuns(cancel))
            markContinuations(cancel);
    }
}

// The classes written ahead are taken for the lexer's final ones by nothing:
// where the lexer comes, it restyles the text and the document clears them.
void TokenClassStore::classifyAhead(int64_t start, int64_t end, const std::atomic<uint8_t>& cancel)
{
    // Filling moves the progress, widens the marks and may set the pending flag. All of them are
    // saved here and put back below, so that the next regular step starts where it would have
    // started anyway.
    const int64_t kept = progress();
    start = std::max(start, kept);
    if (start >= end)
        return;
    const int64_t marksFrom = marksFrom_;
    const int64_t marksTo = marksTo_;
    const bool pending = this->pending();
    classifyStyleRuns(start, end, end, cancel);
    setProgress(kept);
    marksFrom_ = marksFrom;
    marksTo_ = marksTo;
    setPending(pending);
}

// ---- Classification ---------------------------------------------------------------

bool TokenClassStore::classifyTo(int64_t end, const std::atomic<uint8_t>& cancel)
{
    // The cached word classes last from one classification walk to the next, and the count of
    // walked runs starts again with them.
    wordClasses_.clear();
    runsWalked_ = 0;
    if (cancelled(cancel))
        return false;
    // Past the text the lexer restyled every class is still whole: the walk
    // stops there instead of visiting every run of the text after each edit.
    auto* driver = ownDriver();
    // Without an own driver the limit is INT64_MAX, which no run start reaches, so every class run
    // is looked at.
    const int64_t restyled = driver ? driver->restyledEnd() : INT64_MAX;
    int32_t run = runFromPosition(progress());
    int32_t count = runCount();
    while (run < count && progress() < end) {
        if (run % 8192 == 0 && cancelled(cancel))
            return false;
        ++runsWalked_;
        const int64_t runEndPosition = runEnd(run);
        // The walk's run holds the progress unless the store ends before it:
        // an edit it has not been shifted for yet. Classes written there would
        // go nowhere and the walk would come back to the same run for good, so
        // the step stops; the edit lowers the progress and queues the next.
        if (runEndPosition <= progress())
            return false;
        // A kind other than 0 means the run is classified already, for example 0x20 for plain text
        // of language 0. Such a run is stepped over, and the progress is only ever raised here,
        // never lowered.
        if (classOfRun(run) & 0x60) {
            if (store().runStart(run) >= restyled) {
                setProgress(end);
                break;
            }
            if (progress() < runEndPosition)
                setProgress(runEndPosition);
            ++run;
            continue;
        }
        // Only this thread writes the class runs, so it reads them without the lock.
        const int64_t runStart = store().runStart(run);
        if (!classifyStyleRuns(runStart, runEndPosition, end, cancel))
            return false;
        if (progress() >= end)
            return true;
        // The fills split and join class runs, so the old count and run index no longer hold and
        // are looked up again from the progress.
        count = runCount();
        run = runFromPosition(progress());
        if (progress() < runEndPosition)
            setProgress(runEndPosition);
    }
    return true;
}

// Works on whole style runs: the first one may begin before start and the last may reach past end.
// Neighbours of one class are gathered in a pending fill, which is written when the class changes,
// when it is long enough or at the end. On cancel the pending fill is dropped; the progress then
// stands at the end of the last written one, where the next step resumes.
bool TokenClassStore::classifyStyleRuns(int64_t start, int64_t end, int64_t target, const std::atomic<uint8_t>& cancel)
{
    const int64_t length = document_.length();
    const int32_t first = styleRunFromPosition(start);
    const int32_t last = styleRunFromPosition(std::min(end, length));
    PendingFill fill;
    int64_t runStart = styleRunStart(first);
    for (int32_t run = first; run <= last; ++run) {
        if (run % 8192 == 0 && cancelled(cancel))
            return false;
        const int64_t runEnd = lexer() ? styleRunEnd(run) : length;
        const StyleClass style = classOfWord(styleOfRun(run));
        // The length is tested before joining, so the last run may carry a fill past FillLength: a
        // fill of 40000 bytes still takes a run of 5000 and ends at 45000.
        if (fill.active && fill.end - fill.start < FillLength && fill.end == runStart &&
            fill.style.languageIndex == style.languageIndex && fill.style.kind == style.kind) {
            fill.end = runEnd;
        } else {
            writeFill(fill);
            // The write just done may have reached the target; the current style run then stays
            // unwritten.
            if (progress() >= target)
                return true;
            fill = PendingFill{runStart, runEnd, style, true};
        }
        runStart = runEnd;
    }
    writeFill(fill);
    return true;
}

void TokenClassStore::writeFill(PendingFill& fill)
{
    if (!fill.active)
        return;
    fill.active = false;
    if (fill.end > fill.start) {
        // A comment in language 3 becomes (2 << 5) | 3 = 0x43. Bit 7 is 0 in this value, so the
        // fill erases the continuation marks in its range; the stretch recorded below is what gets
        // them set again.
        const uint8_t value = static_cast<uint8_t>(((fill.style.kind & 3) << 5) | (fill.style.languageIndex & 0x1F));
        SpinLockGuard guard(lock());
        store().fillRange(fill.start, value, fill.end - fill.start);
    }
    marksFrom_ = std::min(marksFrom_, fill.start);
    marksTo_ = std::max(marksTo_, fill.end);
    setProgress(fill.end);
}

TokenClassStore::StyleClass TokenClassStore::classOfWord(uint32_t word)
{
    // A word of a recycled scope id may name another scope now.
    if (Lexer* grammar = language_.mainGrammar()) {
        if (grammar->scopeEpoch() != wordClassesEpoch_) {
            wordClasses_.clear();
            wordClassesEpoch_ = grammar->scopeEpoch();
        }
    }
    const auto cached = wordClasses_.constFind(word);
    if (cached != wordClasses_.constEnd())
        return *cached;
    StyleClass style;
    if (Lexer* grammar = language_.mainGrammar()) {
        const int kind = grammar->scopeKind(word);
        // Any other kind is folded into Other, so the result is never Unclassified. A 0 in these
        // bits would make classifyTo take the run for unfinished work. The same holds without a
        // grammar, where the default Other stays.
        style.kind = kind == Comment || kind == String ? static_cast<uint8_t>(kind) : static_cast<uint8_t>(Other);
        if (language_.embedsOtherLanguages())
            style.languageIndex = static_cast<uint8_t>(language_.dependencyIndex(grammar->scopeLanguage(word)) & 0x1F);
    }
    wordClasses_.insert(word, style);
    return style;
}

// ---- Language runs ----------------------------------------------------------------

bool TokenClassStore::buildLanguageRuns(const std::atomic<uint8_t>& cancel)
{
    if (cancelled(cancel))
        return false;
    const int64_t length = document_.length();
    if (!language_.embedsOtherLanguages()) {
        SpinLockGuard guard(lock());
        languageRuns_.reset();
        return true;
    }
    {
        SpinLockGuard guard(lock());
        // Built from nothing each time, so a rebuild that was cancelled halfway simply starts
        // over. The swap needs the lock because the accessors below read the pointer under it.
        languageRuns_ = std::make_unique<Uint8RunStyles>(length);
    }
    auto fillLanguage = [this](int64_t from, int64_t to, uint8_t index) {
        // Index 0 is not written, which relies on the new runs reading 0 where nothing was filled.
        if (index == 0 || to <= from)
            return;
        SpinLockGuard guard(lock());
        languageRuns_->fillRange(from, index, to - from);
    };
    uint8_t current = 0;
    int64_t currentStart = 0;
    const int32_t count = runCount();
    for (int32_t run = 0; run < count; ++run) {
        if (run % 8192 == 0 && cancelled(cancel))
            return false;
        // Class runs that differ only in kind or continuation bit share a language run: the bytes
        // 0x21, 0x41, 0x20 give one run of language 1 over the first two, followed by language 0.
        const uint8_t index = store().valueOfRun(run) & 0x1F;
        if (index == current)
            continue;
        const int64_t start = store().runStart(run);
        fillLanguage(currentStart, start, current);
        current = index;
        currentStart = start;
    }
    // The last run has no change of index after it to close it, so it is written here.
    fillLanguage(currentStart, length, current);
    return true;
}

// Each of these accessors locks for its own call only, so a run number taken from one is good for
// the next only as long as the runs are not rebuilt in between.
uint8_t TokenClassStore::classAt(int32_t languageRun) const
{
    SpinLockGuard guard(lock());
    return languageRuns_ ? (languageRuns_->valueOfRun(languageRun) & 0x1F) : 0;
}

int32_t TokenClassStore::languageRunCount() const
{
    SpinLockGuard guard(lock());
    return languageRuns_ ? languageRuns_->runCount() : 1;
}

int32_t TokenClassStore::languageRunFromPosition(int64_t position) const
{
    SpinLockGuard guard(lock());
    return languageRuns_ ? languageRuns_->runFromPosition(position) : 0;
}

int64_t TokenClassStore::languageRunStart(int32_t languageRun) const
{
    SpinLockGuard guard(lock());
    return languageRuns_ ? languageRuns_->runStart(languageRun) : 0;
}

int64_t TokenClassStore::languageRunEnd(int32_t languageRun) const
{
    SpinLockGuard guard(lock());
    return languageRuns_ ? languageRuns_->runEnd(languageRun) : document_.length();
}

// ---- Lexer style runs -------------------------------------------------------------

int32_t TokenClassStore::styleRunFromPosition(int64_t position) const
{
    ::LexingDriver* driver = lexer();
    if (!driver)
        return 0;
    SpinLockGuard guard(driver->lock());
    return driver->styles().runFromPosition(position);
}

int64_t TokenClassStore::styleRunStart(int32_t run) const
{
    ::LexingDriver* driver = lexer();
    if (!driver)
        return 0;
    SpinLockGuard guard(driver->lock());
    return driver->styles().runStart(run);
}

int64_t TokenClassStore::styleRunEnd(int32_t run) const
{
    ::LexingDriver* driver = lexer();
    if (!driver)
        return document_.length();
    SpinLockGuard guard(driver->lock());
    return driver->styles().runEnd(run);
}

uint32_t TokenClassStore::styleOfRun(int32_t run) const
{
    ::LexingDriver* driver = lexer();
    if (!driver)
        return 0;
    SpinLockGuard guard(driver->lock());
    return driver->styles().valueOfRun(run);
}

uint32_t TokenClassStore::styleOfRun(int32_t run, int64_t* end) const
{
    ::LexingDriver* driver = lexer();
    if (!driver) {
        *end = document_.length();
        return 0;
    }
    // One hold of the lock covers both reads, so the end and the word describe the same run even
    // if the lexer restyles right after.
    SpinLockGuard guard(driver->lock());
    *end = driver->styles().runEnd(run);
    return driver->styles().valueOfRun(run);
}

uint32_t TokenClassStore::styleRunAt(int64_t position, int32_t* run, int64_t* end) const
{
    ::LexingDriver* driver = lexer();
    if (!driver) {
        *run = 0;
        *end = document_.length();
        return 0;
    }
    SpinLockGuard guard(driver->lock());
    *run = driver->styles().runFromPosition(position);
    *end = driver->styles().runEnd(*run);
    return driver->styles().valueOfRun(*run);
}

// ---- Continuation marks -----------------------------------------------------------

bool TokenClassStore::markContinuations(const std::atomic<uint8_t>& cancel)
{
    const int64_t length = document_.length();
    int64_t stoppedAt = 0;
    // The lines just classified go first: after an edit those are its few,
    // which the passes read at once. A walk stopped before goes on from where
    // it stopped: begun again from its start at every stop, the walk over a
    // huge file that is typed into would never end, and would take each
    // keystroke's budget.
    const int64_t from = std::max<int64_t>(0, marksFrom_);
    // If nothing was rewritten, from is INT64_MAX and to is -1, and markSpan returns at once.
    const int64_t to = std::min(length, marksTo_);
    if (cancelled(cancel) || !markSpan(from, to, cancel, &stoppedAt)) {
        // stoppedAt is still 0 when the cancel came before the walk began; the max then makes the
        // whole stretch owed.
        owe(std::max(stoppedAt, from), to);
        return false;
    }
    // The span just walked covers the start of the owed stretch, which shrinks: with all of the
    // text owed from 0 and a span of 0 to 500 done, it goes on from 500.
    if (from <= owedFrom_ && owedFrom_ <= to)
        owedFrom_ = to;
    const int64_t owedEnd = std::min(length, owedTo_);
    if (owedFrom_ < owedEnd) {
        // A keystroke waiting for this step takes only its own lines; the
        // pool's next step walks the rest.
        if (lexer() && lexer()->editWaits()) {
            setPending(true);
            return false;
        }
        if (!markSpan(owedFrom_, owedEnd, cancel, &stoppedAt)) {
            // Only the start moves up; owedTo_ stays, and the poll that stopped the walk has
            // already set the pending flag.
            owedFrom_ = std::max(owedFrom_, stoppedAt);
            return false;
        }
    }
    owedFrom_ = INT64_MAX;
    owedTo_ = -1;
    return true;
}

void TokenClassStore::owe(int64_t from, int64_t to)
{
    if (from > to)
        return;
    // Only one stretch is kept, so the gap between two is owed as well: 100 to 200 and 900 to 950
    // become 100 to 950. Marking a line twice does no harm, since the bit is only set again.
    owedFrom_ = std::min(owedFrom_, from);
    owedTo_ = std::max(owedTo_, to);
}

bool TokenClassStore::markSpan(int64_t from, int64_t to, const std::atomic<uint8_t>& cancel, int64_t* stoppedAt)
{
    if (from > to)
        return true;
    std::vector<Language*> dependencies;
    {
        // The list is copied under the loader's mutex, which is then free again during the long
        // walk.
        std::lock_guard<std::recursive_mutex> guard(Language::loaderMutex());
        dependencies = language_.dependencies;
    }
    const int32_t count = languageRunCount();
    for (int32_t run = languageRunFromPosition(from); run < count && from <= to; ++run) {
        const int64_t runStart = std::max(from, languageRunStart(run));
        if (run % 8192 == 0 && cancelled(cancel)) {
            *stoppedAt = runStart;
            return false;
        }
        const uint8_t index = classAt(run);
        const int64_t runEnd = std::min(to, languageRunEnd(run));
        // Index 0, or one beyond the copied list, falls back to the document's own language. A
        // language whose continuation character is 0 has its run skipped.
        DocumentLanguage* owner = index == 0 || index >= dependencies.size()
                                      ? document_.language()
                                      : static_cast<DocumentLanguage*>(dependencies[index]);
        const char continuation = owner ? owner->continuationCharacter : 0;
        if (continuation != 0 && !markContinuationsOfRun(runStart, runEnd, continuation, cancel, stoppedAt))
            return false;
        if (languageRunEnd(run) >= to)
            break;
    }
    return true;
}

bool TokenClassStore::markContinuationsOfRun(int64_t start, int64_t end, char continuation,
                                             const std::atomic<uint8_t>& cancel, int64_t* stoppedAt)
{
    const int64_t lastLine = document_.lineFromPosition(end);
    for (int64_t line = document_.lineFromPosition(start); line <= lastLine; ++line) {
        const int64_t lineStart = document_.positionFromLine(line);
        if (line % 8192 == 0 && cancelled(cancel)) {
            *stoppedAt = std::max(start, lineStart);
            return false;
        }
        const int64_t next = document_.positionFromLine(line + 1);
        int64_t p = next - 1;
        // Steps back over the line end to the last character of the line. With "a", a backslash,
        // CR and LF at 10 to 13, next is 14, p stops at 11, and 11 to 13 get marked.
        while (p >= lineStart && (document_.charAt(p) == '\r' || document_.charAt(p) == '\n'))
            --p;
        // Passes over blank lines, lines whose last character lies beyond this language run, and
        // positions inside a multi-byte character: in Shift-JIS a trail byte can have the value of
        // a backslash.
        if (p < lineStart || p >= end || document_.charAt(p) != continuation ||
            document_.movePositionOutsideChar(p, -1, false) != p)
            continue;
        SpinLockGuard guard(lock());
        Uint8RunStyles& runs = store();
        // Goes class run by class run, so that each keeps its own kind and language under the
        // added bit: 0x20 becomes 0xA0. The run is looked up anew each time, because the fill
        // before it may have changed the numbering.
        for (int64_t at = p; at < next;) {
            const int32_t run = runs.runFromPosition(at);
            const int64_t stop = std::min(next, runs.runEnd(run));
            runs.fillRange(at, static_cast<uint8_t>(runs.valueOfRun(run) | ContinuationBit), stop - at);
            at = stop;
        }
    }
    return true;
}

// ---- Edits ------------------------------------------------------------------------

// The owed stretch moves with the text; text inserted inside it is owed too.
void TokenClassStore::insertSpace(int64_t position, int64_t length)
{
    DocumentTokenClasses::insertSpace(position, length);
    if (owedFrom_ > owedTo_)
        return;
    if (position < owedFrom_)
        owedFrom_ += length;
    // An end of INT64_MAX stands for the end of the text and must stay, since adding to it would
    // overflow. With 100 to 200 owed, 10 bytes inserted at 50 give 110 to 210; inserted at 100
    // they give 100 to 210.
    if (position <= owedTo_ && owedTo_ != INT64_MAX)
        owedTo_ += length;
}

void TokenClassStore::deleteRange(int64_t position, int64_t length)
{
    DocumentTokenClasses::deleteRange(position, length);
    if (owedFrom_ > owedTo_)
        return;
    // A position inside the deleted text falls back to where the deletion starts. With 100 to 200
    // owed, deleting 30 bytes at 90 moves the start to max(90, 70) = 90 and the end to 170.
    const auto shifted = [position, length](int64_t at) {
        return at <= position ? at : std::max(position, at - length);
    };
    owedFrom_ = shifted(owedFrom_);
    if (owedTo_ != INT64_MAX)
        owedTo_ = shifted(owedTo_);
}

} // namespace Lang
