// The completion pass: region matches over the styled text, written into the
// completion runs, then the word table brought up to date by mark and sweep.
#include "lang/features/DocumentComplete.h"

#include "lang/features/Complete.h"
#include "lang/features/CompletionRegion.h"
#include "lang/features/TokenClassStore.h"
#include "text/document/Document.h"
#include "text/document/TaskLeftovers.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/storage/RunStyles.h"

#include <algorithm>
#include <memory_resource>
#include <new>

namespace {

// Lets go of the pass's match context and region cache however the pass
// ends; its runner frees them once a stop no longer waits for it.
class CompletePassScope {
public:
    CompletePassScope(std::unique_ptr<MatchContext>& context, std::unordered_map<uint64_t, std::vector<CompletionRegion*>>& cache)
        : context_(context), cache_(cache)
    {
    }
    ~CompletePassScope()
    {
        TaskLeftovers::release(std::move(context_));
        TaskLeftovers::releaseContents(cache_);
    }

private:
    std::unique_ptr<MatchContext>& context_;
    std::unordered_map<uint64_t, std::vector<CompletionRegion*>>& cache_;
};

} // namespace

void DocumentComplete::pass(int64_t end, const std::atomic<uint8_t>& cancel)
{
    update(end, cancel);
}

bool DocumentComplete::update(int64_t styledEnd, const std::atomic<uint8_t>& cancel)
{
    cancel_ = &cancel;
    const int64_t length = document_.length();
    const int64_t limit = std::min(length, styledEnd);
    if (progress() >= limit) {
        if (!pending_) {
            // A pass stopped while laying the words out leaves that to this one.
            layOutFlatWordsAfterPass();
            return false;
        }
        // Once this collection finishes nothing is left over; were pending
        // kept, every idle pass would collect again with the changed range
        // already cleared and take the word being typed for an old one.
        pending_ = false;
        return collectWords();
    }
    // Stopped before every scope is answered: its regions would read an
    // unanswered scope as matching none.
    if (!computeRegionScopes()) {
        pending_ = true;
        return false;
    }
    passContext_ = document_.createMatchContext(false, true);
    CompletePassScope scope(passContext_, regionCache_);
    pending_ = false;
    const int32_t runCount = classes_ ? classes_->languageRunCount() : 1;
    for (int32_t i = classes_ ? classes_->languageRunFromPosition(progress()) : 0; i < runCount; ++i) {
        if (cancelled()) {
            pending_ = true;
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
        pending_ = true;
        return false;
    }
    return collectWords();
}

bool DocumentComplete::computeRegionScopes()
{
    return rules_->computeNewScopes(
        language_,
        [this](int index) -> const ScopeSelectorList* {
            const Lang::Complete* rules = rulesOfIndex(static_cast<uint32_t>(index));
            return rules ? &rules->regionScopes : nullptr;
        },
        *cancel_);
}

const std::vector<CompletionRegion*>& DocumentComplete::regionsFor(Lang::Complete& rules, uint32_t language,
                                                                   uint32_t word)
{
    const uint64_t key = (static_cast<uint64_t>(language) << 32) | word;
    const auto found = regionCache_.find(key);
    if (found != regionCache_.end())
        return found->second;
    std::vector<CompletionRegion*> regions;
    Lang::Lexer* main = grammar();
    if (main)
        rules_->matches(static_cast<int>(language), rules.regionScopes, main, word);
    for (const auto& region : rules.regions) {
        if (!main || rules_->test(static_cast<int>(language), static_cast<size_t>(region->index()), word))
            regions.push_back(region.get());
    }
    return regionCache_.emplace(key, std::move(regions)).first->second;
}

bool DocumentComplete::scanRange(uint32_t language, int64_t from, int64_t to)
{
    Lang::Complete* rules = rulesOfIndex(language);
    fillValue_ = (fillValue_ & ~0x1Fu) | language;
    if (!rules) {
        fillRuns(from, to - from, fillValue_);
        setProgress(to);
        return true;
    }
    for (int64_t at = from; at < to;) {
        if (cancelled()) {
            pending_ = true;
            return false;
        }
        const int32_t run = runs_->runFromPosition(at);
        if ((runs_->valueOfRun(run) & RegionField) != 0) {
            at = std::max(at + 1, runs_->runEnd(run));
            continue;
        }
        int64_t p = std::max(runs_->runStart(run), at);
        const int64_t q = std::min(runs_->runEnd(run), to);
        setProgress(p);
        int32_t style = classes_ ? classes_->styleRunFromPosition(p) : 0;
        int64_t styleEnd = document_.length();
        uint32_t word = classes_ ? classes_->styleOfRun(style, &styleEnd) : 0u;
        while (p < q) {
            if (cancelled()) {
                pending_ = true;
                return false;
            }
            if (p - progress() > CommitStep) {
                fillRuns(progress(), p - progress(), fillValue_);
                setProgress(p);
            }
            while (p >= styleEnd && classes_) {
                word = classes_->styleOfRun(++style, &styleEnd);
                if (style >= INT32_MAX - 1)
                    break;
            }
            const std::vector<CompletionRegion*>& regions = regionsFor(*rules, language, word);
            if (regions.empty()) {
                p = std::max(p + 1, std::min(styleEnd, q));
                continue;
            }
            const uint8_t byte = passContext_->at(p);
            int64_t matched = 0;
            const CompletionRegion* winner = nullptr;
            for (const CompletionRegion* region : regions) {
                if (!region->pattern || !region->pattern->mayStartWith(byte))
                    continue;
                const int64_t n = matchDeluxeRegexAt(*passContext_, region->pattern, p, std::min(p + MatchReach, to));
                // An empty match is no match: the scan must move on.
                if (n > 0) {
                    matched = n;
                    winner = region;
                    break;
                }
            }
            if (!winner) {
                ++p;
                continue;
            }
            fillRuns(progress(), p - progress(), fillValue_);
            const std::string text = document_.textRange(p, p + matched);
            const uint32_t value = language | ((static_cast<uint32_t>(winner->index() + 2) << 5) & RegionField) |
                                   (wordHash(text.data(), static_cast<int64_t>(text.size())) << 14);
            fillRuns(p, matched, value);
            p += matched;
            setProgress(p);
        }
        if (progress() < q) {
            fillRuns(progress(), q - progress(), fillValue_);
            setProgress(q);
        }
        at = std::max(q, progress());
    }
    setProgress(std::max(progress(), to));
    return true;
}

bool DocumentComplete::collectWords()
{
    generation_ = static_cast<uint8_t>((generation_ + 1) & 3);
    // The runs carry their word's hash: an index by hash finds a run's entry
    // by comparing bytes in place, without copying every run's text. A huge
    // file has a huge word table: its index is built looking at the stop
    // byte, and it lives in an arena and is never destroyed (its nodes hold
    // a hash and an iterator), so that a pass an edit stops lets go of it at
    // once instead of walking every node (360,000 in 100 MB of C).
    auto indexIn = [](std::pmr::monotonic_buffer_resource& arena) -> WordIndex& {
        return *new (arena.allocate(sizeof(WordIndex), alignof(WordIndex))) WordIndex(&arena);
    };
    wordsIndexed_ = 0;
    auto indexWords = [this](WordIndex& index) {
        index.reserve(words_.size());
        for (auto it = words_.begin(); it != words_.end(); ++it, ++wordsIndexed_) {
            if (wordsIndexed_ % 4096 == 0 && cancelled()) {
                pending_ = true;
                return false;
            }
            index.emplace(wordHash(it->first.data(), static_cast<int64_t>(it->first.size())), it);
        }
        return true;
    };
    const int32_t count = runs_->runCount();
    const int32_t first = dirtyStart_ == INT64_MAX ? count : runs_->runFromPosition(dirtyStart_);
    const int32_t last = dirtyStart_ == INT64_MAX ? count - 1 : runs_->runFromPosition(dirtyEnd_);
    {
        std::pmr::monotonic_buffer_resource arena;
        WordIndex& index = indexIn(arena);
        if (!indexWords(index) || !recordWords(0, first, index) || !recordWords(last + 1, count, index))
            return false;
    }
    if (cancelled()) {
        pending_ = true;
        return false;
    }
    for (auto it = words_.begin(); it != words_.end();) {
        if (cancelled()) {
            pending_ = true;
            return false;
        }
        if (it->second.generation != generation_) {
            SpinLockGuard guard(lock());
            noteWordChange(it->first, it->second, FlatChange::Removed);
            it = words_.erase(it);
        } else {
            ++it;
        }
    }
    // The sweep left the index pointing at erased entries: start it afresh.
    std::pmr::monotonic_buffer_resource freshArena;
    WordIndex& fresh = indexIn(freshArena);
    if (!indexWords(fresh) || !recordWords(first, std::min(last + 1, count), fresh))
        return false;
    if (cancelled()) {
        pending_ = true;
        return false;
    }
    dirtyStart_ = INT64_MAX;
    dirtyEnd_ = 0;
    layOutFlatWordsAfterPass();
    return true;
}

bool DocumentComplete::recordWords(int32_t first, int32_t end, WordIndex& index)
{
    for (int32_t run = std::max(first, 0); run < end; ++run) {
        if (cancelled()) {
            pending_ = true;
            return false;
        }
        const uint32_t value = runs_->valueOfRun(run);
        const uint32_t field = (value & RegionField) >> 5;
        if (field < 2)
            continue;
        const uint8_t language = static_cast<uint8_t>(value & 0x1F);
        const uint16_t region = static_cast<uint16_t>(field - 2);
        const int64_t start = runs_->runStart(run);
        const int64_t stop = runs_->runEnd(run);
        const uint32_t hash = value >> 14;
        WordTable::iterator found = words_.end();
        const auto candidates = index.equal_range(hash);
        for (auto it = candidates.first; it != candidates.second; ++it) {
            const WordEntry& entry = it->second->second;
            if (entry.language == language && entry.region == region &&
                document_.matchesText(start, stop, it->second->first)) {
                found = it->second;
                break;
            }
        }
        std::string text;
        if (found == words_.end()) {
            // Two equal tokens side by side read back as one run whose hash is
            // that of one of them: look such a word up by its text.
            text = document_.textRange(start, stop);
            const auto same = words_.equal_range(text);
            for (auto it = same.first; it != same.second; ++it) {
                if (it->second.language == language && it->second.region == region) {
                    found = it;
                    break;
                }
            }
        }
        SpinLockGuard guard(lock());
        if (found != words_.end()) {
            if (found->second.isNew)
                noteWordChange(found->first, found->second, FlatChange::Aged);
            found->second.isNew = false;
            found->second.generation = generation_;
        } else {
            WordEntry entry;
            entry.language = language;
            entry.region = region;
            entry.generation = generation_;
            noteWordChange(text, entry, FlatChange::Added);
            index.emplace(hash, words_.emplace(text, entry));
        }
    }
    return true;
}
