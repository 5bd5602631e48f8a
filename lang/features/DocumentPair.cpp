// The pair engine's state and pass: the region runs that follow edits, the
// matches of the pair items over the styled text, and the small queries.
#include "lang/features/DocumentPair.h"

#include "lang/features/Pair.h"
#include "lang/features/PairItem.h"
#include "lang/features/TokenClassStore.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/document/TaskLeftovers.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>

namespace {

// Plain text, 0x2000000 | L, gives kind 1 and masked text, 0x4000000 | L, gives 2; invalidate
// relies on that 1.
uint32_t pairKindOf(uint32_t word)
{
    return (word >> 25) & 7u;
}

uint32_t pairRoleOf(uint32_t word)
{
    return (word >> 28) & 7u;
}

// Lets go of the pass's match context and item cache however the pass
// ends; its runner frees them once a stop no longer waits for it.
class PairPassScope {
public:
    PairPassScope(std::unique_ptr<MatchContext>& context, std::unordered_map<uint64_t, std::vector<PairItem*>>& cache)
        : context_(context), cache_(cache)
    {
    }
    ~PairPassScope()
    {
        TaskLeftovers::release(std::move(context_));
        TaskLeftovers::releaseContents(cache_);
    }

private:
    std::unique_ptr<MatchContext>& context_;
    std::unordered_map<uint64_t, std::vector<PairItem*>>& cache_;
};

} // namespace

std::unique_ptr<LanguageEngine> createPairEngine(Lang::Language& language, Document& document,
                                                 Lang::TokenClassStore* classes)
{
    return DocumentPair::create(language, document, classes);
}

std::unique_ptr<LanguageEngine> DocumentPair::create(Lang::Language& language, Document& document,
                                                     Lang::TokenClassStore* classes)
{
    // The constructor looks the rules up again and the other methods use them unchecked, so a null
    // must be turned away here.
    const Lang::Pair* rules = Lang::Pair::of(&language);
    if (!rules || !rules->hasPairItems())
        return nullptr;
    return std::make_unique<DocumentPair>(language, document, classes);
}

DocumentPair::DocumentPair(Lang::Language& language, Document& document, Lang::TokenClassStore* classes)
    : language_(language),
      document_(document),
      classes_(classes),
      rules_(Lang::Pair::of(&language)),
      runs_(std::make_unique<AdaptiveRunStyles>(document.length(), true))
{
    setProgress(0);
}

// Defined here because the header only forward-declares AdaptiveRunStyles and MatchContext, and
// unique_ptr needs the full types to delete them.
DocumentPair::~DocumentPair() = default;

Lang::Language* DocumentPair::languageOfIndex(uint32_t index) const
{
    const auto& list = language_.dependencies;
    return index < list.size() && list[index] ? list[index] : &language_;
}

Lang::Pair* DocumentPair::rulesOfIndex(uint32_t index) const
{
    return Lang::Pair::of(languageOfIndex(index));
}

bool DocumentPair::cancelled() const
{
    return cancel_ && cancel_->load(std::memory_order_acquire) != 0;
}

// Asks the rules of the document's language even for an embedded one, since wordOfId is later
// asked on that same object. The result goes into the runs unshifted, unlike a part's id.
uint32_t DocumentPair::plainValue(uint32_t language)
{
    return static_cast<uint32_t>(rules_->plainBaseFor(language));
}

uint32_t DocumentPair::maskedValue(uint32_t language)
{
    return static_cast<uint32_t>(rules_->maskedBaseFor(language));
}

// Takes the lock for one write, so queries can run between the writes of a long pass. An empty
// stretch is ignored, which lets scanRange pass its pending plain text unchecked.
void DocumentPair::fill(int64_t start, int64_t length, uint32_t value, bool plain)
{
    if (length <= 0)
        return;
    SpinLockGuard guard(lock());
    // A write can renumber the runs, so the last query's answer no longer holds.
    cachedRun_ = -1;
    if (plain) {
        runs_->fillRange(start, value, length);
        return;
    }
    // A part must stay a run of its own beside an equal neighbour.
    for (int tries = 0; tries < 4; ++tries) {
        // Two neighbours hold at most two of the four tags, so four tries in a row reach one that
        // differs from both. Id 5 makes the value 20, tag 3 turns it into 23, and 23 >> 2 is 5
        // again.
        const uint32_t tag = tagCounter_++ & 3u;
        if (!runs_->fillRange(start, (value & ~3u) | tag, length))
            return;
    }
}

void DocumentPair::applyLengthChange(int64_t position, int64_t delta)
{
    runs_->applyLengthChange(position, delta);
    cachedRun_ = -1;
    // Progress may not lie past the text: at 90 of 100 positions, a cut of 30 lowers it to 70.
    if (progress() > runs_->length())
        setProgress(runs_->length());
}

// Sets the computed runs around a change back to 0 and lowers progress, so that the next pass
// scans them again. A touched part is cleared whole, plain text only by lines: in a plain run from
// 0 to 500, a change at 210 to 215 in a line from 200 to 240 clears 200 to 240.
void DocumentPair::invalidate(int64_t start, int64_t end)
{
    // With no text, the clamps below would get the upper bound -1 under the lower bound 0.
    const int64_t length = runs_->length();
    if (length == 0)
        return;
    start = std::clamp<int64_t>(start, 0, length - 1);
    end = std::clamp<int64_t>(end, start, length - 1);
    const int32_t rs = runs_->runFromPosition(start);
    const int32_t re = runs_->runFromPosition(end);
    const uint32_t startWord = rules_->wordOfId(runs_->valueOfRun(rs) >> 2);
    const uint32_t endWord = rules_->wordOfId(runs_->valueOfRun(re) >> 2);
    int64_t s;
    if (startWord == 0) {
        s = runs_->runEnd(rs);
    } else {
        s = runs_->runStart(rs);
        if (pairKindOf(startWord) == 1) {
            // A continued line is scanned again together with the lines it continues, so the walk
            // goes up to their first.
            int64_t line = document_.lineFromPosition(start);
            while (line > 0 && document_.lineEndsWithContinuation(line - 1))
                --line;
            s = std::max(s, document_.positionFromLine(line));
        }
    }
    int64_t e;
    if (endWord == 0) {
        e = runs_->runStart(re);
    } else {
        e = runs_->runEnd(re);
        if (pairKindOf(endWord) == 1)
            e = std::min(e, document_.positionFromLine(document_.lineFromPosition(end) + 1));
    }
    // If both positions fall in one uncomputed run, s is its end and e its start, and nothing
    // needs writing.
    if (e > s)
        fill(s, e - s, 0, true);
    lowerProgress(s);
}

void DocumentPair::pass(int64_t end, const std::atomic<uint8_t>& cancel)
{
    update(end, cancel);
}

// Scans from progress to the limit, one language run after another. False means that nothing was
// left to do or that the pass was stopped; a stop sets resume_ and keeps what is already written.
bool DocumentPair::update(int64_t styledEnd, const std::atomic<uint8_t>& cancel)
{
    cancel_ = &cancel;
    const int64_t length = document_.length();
    const int64_t limit = std::min(styledEnd, length);
    if (progress() >= limit) {
        // A stopped pass posts no event for the runs it wrote, so one is due even with no text
        // left.
        if (!resume_)
            return false;
        document_.notifyRegionsChanged();
        return true;
    }
    // Stopped before every scope is answered: its items would read an
    // unanswered scope as matching none.
    if (!computeItemScopes()) {
        resume_ = true;
        return false;
    }
    // Created after the scopes, so the early return above leaves no context behind; the scope
    // object covers each return below.
    context_ = document_.createMatchContext(false, true);
    PairPassScope scope(context_, itemCache_);
    resume_ = false;
    const int32_t count = classes_ ? classes_->languageRunCount() : 1;
    for (int32_t i = classes_ ? classes_->languageRunFromPosition(progress()) : 0; i < count; ++i) {
        if (cancelled()) {
            resume_ = true;
            return false;
        }
        const uint32_t language = classes_ ? classes_->classAt(i) & 0x1Fu : 0u;
        const int64_t from = std::max(classes_ ? classes_->languageRunStart(i) : 0, progress());
        const int64_t to = std::min(classes_ ? classes_->languageRunEnd(i) : length, limit);
        if (from < to && !scanRange(language, from, to))
            return false;
        if (progress() >= limit)
            break;
    }
    if (cancelled()) {
        resume_ = true;
        return false;
    }
    document_.notifyRegionsChanged();
    return true;
}

// Without a main grammar there is nothing to compute, and itemsFor then takes every item.
bool DocumentPair::computeItemScopes()
{
    if (!language_.mainGrammar())
        return true;
    return rules_->computeNewScopes(
        language_,
        [this](int index) -> const ScopeSelectorList* {
            const Lang::Pair* rules = rulesOfIndex(static_cast<uint32_t>(index));
            return rules && !rules->items.empty() ? &rules->itemScopes : nullptr;
        },
        *cancel_);
}

// Keeps the order of the rules, which is the priority, as scanRange takes the first item that
// matches. The reference stays good while other lists are added, because unordered_map does not
// move its elements, but only until the pass releases the cache.
const std::vector<PairItem*>& DocumentPair::itemsFor(Lang::Pair& rules, uint32_t language, uint32_t word)
{
    const uint64_t key = (static_cast<uint64_t>(language) << 32) | word;
    const auto found = itemCache_.find(key);
    if (found != itemCache_.end())
        return found->second;
    std::vector<PairItem*> items;
    Lang::Lexer* main = language_.mainGrammar();
    if (main)
        rules_->matches(static_cast<int>(language), rules.itemScopes, main, word);
    for (const auto& item : rules.items) {
        if (!main || rules_->test(static_cast<int>(language), item->id, word))
            items.push_back(item.get());
    }
    return itemCache_.emplace(key, std::move(items)).first->second;
}

// The text between progress and p is scanned but not yet written; a match, a long stretch or the
// end of the run writes it as plain. A stop loses only that stretch, since the next pass starts at
// progress.
bool DocumentPair::scanRange(uint32_t language, int64_t start, int64_t end)
{
    Lang::Pair* rules = rulesOfIndex(language);
    const uint32_t plain = plainValue(language);
    const uint32_t masked = maskedValue(language);
    if (!rules || rules->items.empty()) {
        fill(start, end - start, plain, true);
        setProgress(end);
        return true;
    }
    for (int64_t at = start; at < end;) {
        const int32_t run = runs_->runFromPosition(at);
        // A run with a value survived the last change, so the scan steps over it.
        if (runs_->valueOfRun(run) != 0) {
            at = std::max(at + 1, runs_->runEnd(run));
            continue;
        }
        int64_t p = std::max(runs_->runStart(run), at);
        const int64_t stop = std::min(runs_->runEnd(run), end);
        setProgress(p);
        int32_t style = classes_ ? classes_->styleRunFromPosition(p) : 0;
        int64_t styleEnd = document_.length();
        uint32_t scopeWord = classes_ ? classes_->styleOfRun(style, &styleEnd) : 0u;
        while (p < stop) {
            if (cancelled()) {
                resume_ = true;
                return false;
            }
            // Text without parts is written each time more than 40960 positions are pending, which
            // limits what a stop can lose.
            if (p - progress() > CommitStep) {
                fill(progress(), p - progress(), plain, true);
                setProgress(p);
            }
            // A match may have jumped over several style runs, so this catches up with p.
            while (classes_ && styleEnd <= p && style < INT32_MAX - 1)
                scopeWord = classes_->styleOfRun(++style, &styleEnd);
            const std::vector<PairItem*>& items = itemsFor(*rules, language, scopeWord);
            // At least one position ahead, so the loop moves on even where the style run gives no
            // length.
            const int64_t runEnd = std::min(std::max(styleEnd, p + 1), end);
            if (items.empty()) {
                p = runEnd;
                continue;
            }
            const uint8_t byte = context_->at(p);
            bool decided = false;
            for (const PairItem* item : items) {
                context_->setMaskKind2(item->ignoreComment);
                context_->setMaskKind3(item->ignoreString);
                // An item without patterns takes the rest of the style run. With progress 100, p
                // 120 and runEnd 150, plain goes to 100 to 120 and masked to 120 to 150; a
                // PairMask item leaves it all pending as plain.
                if (item->patterns.empty()) {
                    if (item->kind != PairMask) {
                        fill(progress(), p - progress(), plain, true);
                        fill(p, runEnd - p, masked, true);
                        setProgress(runEnd);
                    }
                    p = runEnd;
                    decided = true;
                    break;
                }
                for (const auto& pattern : item->patterns) {
                    if (!pattern.first->mayStartWith(byte))
                        continue;
                    const int64_t n = matchDeluxeRegexAt(*context_, pattern.first, p, std::min(end, p + MatchReach));
                    // An empty match is no match: the scan must move on.
                    if (n <= 0)
                        continue;
                    // A PairMask match only moves p, so its text stays plain and no part is looked
                    // for inside it.
                    if (item->kind != PairMask) {
                        fill(progress(), p - progress(), plain, true);
                        // Role 1, kind 3, item 6 and language 2 give 0x160000C2. The mask keeps a
                        // large item id out of the kind bits.
                        const uint32_t word = (static_cast<uint32_t>(pattern.second) << 28) |
                                              (static_cast<uint32_t>(item->kind) << 25) | ((item->id & 0xFFFFFu) << 5) |
                                              language;
                        fill(p, n, rules_->idOfWord(word) << 2, false);
                        setProgress(p + n);
                    }
                    p += n;
                    decided = true;
                    break;
                }
                if (decided)
                    break;
            }
            if (!decided)
                ++p;
        }
        if (progress() < stop) {
            fill(progress(), stop - progress(), plain, true);
            setProgress(stop);
        }
        // A match is bounded by end, not by stop, so it may have run on into the next runs.
        at = std::max(stop, progress());
    }
    // Computed runs at the tail were stepped over without moving progress, so it catches up here.
    setProgress(std::max(progress(), end));
    return true;
}

// The search starts beside the run at the position, so that run itself is not returned. Any
// direction but 0 goes forward, even -1. With no part left, start and end are -1.
DocumentPair::Part DocumentPair::nextPart(int64_t position, int direction)
{
    SpinLockGuard guard(lock());
    const int32_t count = runs_->runCount();
    int32_t run = runs_->runFromPosition(std::clamp<int64_t>(position, 0, runs_->length()));
    for (run += direction ? 1 : -1; run >= 0 && run < count; run += direction ? 1 : -1) {
        const uint32_t word = rules_->wordOfId(runs_->valueOfRun(run) >> 2);
        const uint32_t kind = pairKindOf(word);
        if (kind == PairBlock || kind == PairBranch || kind == PairTag)
            return Part{runs_->runStart(run), runs_->runEnd(run), word};
    }
    return Part();
}

bool DocumentPair::isPairPartAt(int64_t position)
{
    SpinLockGuard guard(lock());
    if (runs_->length() == 0)
        return false;
    const auto counts = [](uint32_t word) {
        const uint32_t role = pairRoleOf(word);
        return role == PairBegin || role == PairEnd || role == PairKeyword ||
               (role == PairMiddle && pairKindOf(word) == PairBranch);
    };
    const int64_t at = std::clamp<int64_t>(position, 0, runs_->length() - 1);
    const int32_t run = runs_->runFromPosition(at);
    uint32_t word = rules_->wordOfId(runs_->valueOfRun(run) >> 2);
    // A caret right behind a part still counts as on it: for a part from 4 to 5 followed by plain
    // text, both 4 and 5 answer true.
    if (run > 0 && !counts(word) && position == runs_->runEnd(run - 1))
        word = rules_->wordOfId(runs_->valueOfRun(run - 1) >> 2);
    return counts(word);
}

// Looks only at the run that holds the position, without the step back to the run before that
// isPairPartAt makes.
DocumentPair::Part DocumentPair::partAt(int64_t position)
{
    SpinLockGuard guard(lock());
    if (position < 0 || position >= runs_->length())
        return Part();
    const int32_t run = runs_->runFromPosition(position);
    const uint32_t word = rules_->wordOfId(runs_->valueOfRun(run) >> 2);
    const uint32_t kind = pairKindOf(word);
    if (kind != PairBlock && kind != PairBranch && kind != PairTag)
        return Part();
    return Part{runs_->runStart(run), runs_->runEnd(run), word};
}

// Gives the nearest part on that side, whether or not it belongs with the one at the position.
RegionRecord DocumentPair::pairPartner(int64_t position, bool forward)
{
    const Part part = nextPart(position, forward ? 1 : 0);
    RegionRecord record;
    record.start = part.start;
    record.end = part.end;
    record.value = part.word;
    return record;
}

bool DocumentPair::isRegionAt(int64_t position)
{
    return isPairPartAt(position);
}

int32_t DocumentPair::runCount() const
{
    return runs_->runCount();
}

int64_t DocumentPair::runStart(int32_t run) const
{
    return runs_->runStart(run);
}

int64_t DocumentPair::runEnd(int32_t run) const
{
    return runs_->runEnd(run);
}

uint32_t DocumentPair::wordOfRun(int32_t run) const
{
    return rules_->wordOfId(runs_->valueOfRun(run) >> 2);
}
