#include "lang/features/DocumentFold.h"

#include "lang/features/Fold.h"
#include "lang/features/FoldLayers.h"
#include "lang/features/TokenClassStore.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/document/TaskLeftovers.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/RunStyles.h"

#include <algorithm>

namespace Lang {

namespace {

// Plain text is committed in pieces of this length, so that a cancelled scan keeps its progress.
constexpr int64_t kFoldCommitLength = 40960;
// A match may reach this far past its start.
constexpr int64_t kFoldMatchWindow = 400;

uint8_t foldTokenKind(uint32_t code)
{
    return static_cast<uint8_t>((code >> 14) & 7);
}

} // namespace

std::unique_ptr<LanguageEngine> DocumentFold::create(Language& language, Document& document,
                                                     DocumentTokenClasses* tokenClasses)
{
    Fold* rules = foldRulesOf(&language);
    if (!rules)
        return nullptr;
    const bool byLines = rules->type == FeatureIndent || rules->type == FeatureParagraph;
    if (!byLines && (rules->rules.empty() || rules->regions.empty()))
        return nullptr;
    return std::make_unique<DocumentFold>(language, document, dynamic_cast<TokenClassStore*>(tokenClasses));
}

DocumentFold::DocumentFold(Language& language, Document& document, TokenClassStore* tokenClasses)
    : language_(language)
    , document_(document)
    , tokenClasses_(tokenClasses)
    , foldRules_(foldRulesOf(&language))
    , layers_(std::make_unique<FoldLayers>(document.length()))
{
}

DocumentFold::~DocumentFold() = default;

Language* DocumentFold::languageByIndex(int index) const
{
    if (index > 0 && static_cast<size_t>(index) < language_.dependencies.size())
        return language_.dependencies[static_cast<size_t>(index)];
    return &language_;
}

Fold* DocumentFold::rulesOf(int languageIndex) const
{
    return languageIndex == 0 ? foldRules_ : foldRulesOf(languageByIndex(languageIndex));
}

// Counts one run walked; every 256th step also asks whether to stop, so a
// walk over millions of runs lets go as soon as the next keystroke asks, and
// once stopped every loop of the pass stops at its next step.
bool DocumentFold::countStep()
{
    if (interrupted_)
        return true;
    const int64_t steps = steps_.load(std::memory_order_relaxed) + 1;
    steps_.store(steps, std::memory_order_relaxed);
    return (steps & 0xFF) == 0 && cancelled();
}

bool DocumentFold::cancelled()
{
    if (cancel_ && cancel_->load(std::memory_order_acquire) != 0) {
        interrupted_ = true;
        return true;
    }
    return false;
}

uint32_t DocumentFold::tokenCodeOfRun(int32_t run) const
{
    return foldRules_->tokenCode(layers_->tokenMarks().valueOfRun(run) >> 2);
}

void DocumentFold::pass(int64_t end, const std::atomic<uint8_t>& cancel)
{
    cancel_ = &cancel;
    const int64_t limit = std::min(document_.length(), end);
    if (progress() >= limit) {
        interrupted_ = false;
        rebuildRegions();
        return;
    }
    startScan();
    passEnd_ = limit < document_.length() ? limit : INT64_MAX;
    const int32_t runs = tokenClasses_ ? tokenClasses_->languageRunCount() : 1;
    for (int32_t run = tokenClasses_ ? tokenClasses_->languageRunFromPosition(progress()) : 0; run < runs; ++run) {
        if (interrupted_ || cancelled())
            break;
        const int64_t runStart = tokenClasses_ ? tokenClasses_->languageRunStart(run) : 0;
        const int64_t runEnd = tokenClasses_ ? tokenClasses_->languageRunEnd(run) : document_.length();
        const int languageIndex = tokenClasses_ ? tokenClasses_->classAt(run) & 0x1F : 0;
        const int64_t from = std::max(runStart, progress());
        const int64_t to = std::min(runEnd, limit);
        if (from < to)
            scanTokens(from, to, languageIndex);
        if (interrupted_ || heldBack_ || progress() >= limit)
            break;
    }
    endScan();
    if (interrupted_ || cancelled())
        return;
    rebuildRegions();
}

void DocumentFold::startScan()
{
    // Stopped before every scope is answered, the pass is interrupted: its
    // rules would read an unanswered scope as matching none.
    const bool answered = computeScopeBits();
    // Reads through this engine's token classes, so that comments and strings can read as blanks.
    matchContext_ = std::make_unique<MatchContext>();
    installSubjectSource(*matchContext_, &document_, tokenClasses_);
    matchContext_->keepRegion = 0;
    interrupted_ = !answered;
    passEnd_ = INT64_MAX;
    heldBack_ = false;
}

void DocumentFold::endScan()
{
    TaskLeftovers::release(std::move(matchContext_));
    TaskLeftovers::releaseContents(ruleLists_);
}

bool DocumentFold::computeScopeBits()
{
    return foldRules_->computeNewScopes(
        language_,
        [this](int languageIndex) -> const ScopeSelectorList* {
            Fold* rules = rulesOf(languageIndex);
            return rules ? &rules->ruleScopes : nullptr;
        },
        *cancel_);
}

bool DocumentFold::ruleAdmits(int languageIndex, const FoldRule& rule, uint32_t word)
{
    Fold* rules = rulesOf(languageIndex);
    if (!language_.mainGrammar() || !rules || !rules->ruleScopes[static_cast<size_t>(rule.index())])
        return true;
    return foldRules_->test(languageIndex, static_cast<size_t>(rule.index()), word);
}

const std::vector<const FoldRule*>* DocumentFold::ruleList(int languageIndex, uint32_t word)
{
    const uint64_t key = static_cast<uint64_t>(languageIndex) << 32 | word;
    auto found = ruleLists_.find(key);
    if (found != ruleLists_.end())
        return found->second.get();
    std::unique_ptr<std::vector<const FoldRule*>> list;
    if (Fold* rules = rulesOf(languageIndex)) {
        for (const auto& rule : rules->rules) {
            if (ruleAdmits(languageIndex, *rule, word)) {
                if (!list)
                    list = std::make_unique<std::vector<const FoldRule*>>();
                list->push_back(rule.get());
            }
        }
    }
    const std::vector<const FoldRule*>* result = list.get();
    ruleLists_.emplace(key, std::move(list));
    return result;
}

void DocumentFold::commitPlain(int64_t upTo, uint32_t plain)
{
    if (upTo > progress()) {
        layers_->fillTokens(progress(), upTo, plain, false);
        setProgress(upTo);
    }
}

void DocumentFold::scanTokens(int64_t from, int64_t to, int languageIndex)
{
    Fold* rules = rulesOf(languageIndex);
    const uint32_t plain = foldRules_->plainTokenCode(languageIndex);
    if (!rules || !rules->hasRegions()) {
        layers_->fillTokens(from, to, plain, false);
        noteChanged(from, to);
        setProgress(to);
        return;
    }
    AdaptiveRunStyles& marks = layers_->tokenMarks();
    // Past the last unscanned mark the walk would only pass scanned runs.
    const int64_t walkEnd = std::min(to, unscannedEnd_);
    for (int32_t run = marks.runFromPosition(from); run < marks.runCount() && marks.runStart(run) < walkEnd;) {
        if (countStep())
            return;
        if (marks.valueOfRun(run) != 0) {
            ++run;
            continue;
        }
        const int64_t cur = std::max(marks.runStart(run), from);
        const int64_t stop = std::min(marks.runEnd(run), to);
        if (!scanRange(cur, stop, to, languageIndex, *rules, plain))
            return;
        run = marks.runFromPosition(progress());
        if (progress() >= to)
            break;
    }
    // Nothing before the walk was unscanned, and it scanned all there was up to the last unscanned mark.
    if (to >= unscannedEnd_ || to >= marks.length())
        unscannedEnd_ = 0;
    setProgress(to);
}

bool DocumentFold::scanRange(int64_t cur, int64_t stop, int64_t to, int languageIndex, Fold& rules, uint32_t plain)
{
    setProgress(cur);
    noteChanged(cur, stop);
    MatchContext& context = *matchContext_;
    int32_t styleRun = tokenClasses_ ? tokenClasses_->styleRunFromPosition(cur) : 0;
    int64_t styleEnd = document_.length();
    uint32_t word = tokenClasses_ ? tokenClasses_->styleOfRun(styleRun, &styleEnd) : 0;
    while (cur < stop) {
        if (cancelled())
            return false;
        if (cur - progress() > kFoldCommitLength)
            commitPlain(cur, plain);
        while (styleEnd <= cur && tokenClasses_)
            word = tokenClasses_->styleOfRun(++styleRun, &styleEnd);
        const std::vector<const FoldRule*>* list = ruleList(languageIndex, word);
        if (!list) {
            cur = std::min(std::max(styleEnd, cur + 1), stop);
            continue;
        }
        // A match here could reach past the end of a pass that ends short of
        // the text: the next pass, which sees further, matches it whole.
        if (cur + kFoldMatchWindow > passEnd_)
            return holdBack(cur, plain);
        int64_t length = -1;
        const FoldRule* matched = nullptr;
        uint8_t slot = 0;
        for (const FoldRule* rule : *list) {
            context.setMaskKind2(rule->has(FoldRule::IgnoreComment));
            context.setMaskKind3(rule->has(FoldRule::IgnoreString));
            const uint8_t byte = context.at(cur);
            for (const FeatureRuleItem& item : rule->items) {
                int64_t n = -1;
                if (item.regex) {
                    if (item.regex->startBytes && !item.regex->mayStartWith(byte))
                        continue;
                    n = matchDeluxeRegex(context, item.regex, cur, cur, std::min(cur + kFoldMatchWindow, to));
                } else {
                    // Bounded by to, not stop: after an edit stop is where the cleared marks end, the
                    // end of a comment there, and the match must take in all of it as a whole scan does.
                    const int64_t end = matchScopeRule(languageIndex, *rule, cur, to);
                    if (end < 0)
                        return holdBack(cur, plain);
                    n = end - cur;
                }
                // An empty match would never advance: it counts as none.
                if (n > 0) {
                    length = n;
                    matched = rule;
                    slot = item.slot;
                    break;
                }
            }
            if (matched)
                break;
        }
        if (!matched) {
            ++cur;
            continue;
        }
        if (matched->kind() == RuleMask) {
            cur += length;
            continue;
        }
        commitPlain(cur, plain);
        const uint32_t code = static_cast<uint32_t>(languageIndex & 0x1F) |
                              static_cast<uint32_t>(matched->index()) << 5 |
                              static_cast<uint32_t>(matched->kind()) << 14 | static_cast<uint32_t>(slot) << 17;
        layers_->fillTokens(cur, cur + length, foldRules_->tokenCodeId(code) << 2, matched->kind() != RuleScope);
        if (cur + length > stop)
            noteChanged(stop, cur + length);
        cur += length;
        setProgress(cur);
    }
    commitPlain(stop, plain);
    return true;
}

int64_t DocumentFold::matchScopeRule(int languageIndex, const FoldRule& rule, int64_t at, int64_t to)
{
    if (!tokenClasses_)
        return at;
    int64_t end = at;
    for (int32_t run = tokenClasses_->styleRunFromPosition(at); end < to; ++run) {
        int64_t runEnd = to;
        if (!ruleAdmits(languageIndex, rule, tokenClasses_->styleOfRun(run, &runEnd)))
            return end;
        end = std::min(runEnd, to);
    }
    // Up to the end of a pass that ends short of the text: the match may go on.
    return to >= passEnd_ ? -1 : end;
}

bool DocumentFold::holdBack(int64_t at, uint32_t plain)
{
    commitPlain(at, plain);
    setProgress(at);
    heldBack_ = true;
    return false;
}

// Clears the marks that the change may have made wrong: back to just after
// the nearest earlier token and forward over the tokens that follow, but no
// further than a match can reach (its window) from the changed range, so that
// an edit in a long stretch without tokens rescans a bounded piece of it.
void DocumentFold::invalidate(int64_t start, int64_t end)
{
    AdaptiveRunStyles& marks = layers_->tokenMarks();
    auto isToken = [&](int32_t run) { return foldTokenKind(tokenCodeOfRun(run)) > RuleMask; };
    int32_t back = marks.runFromPosition(start) - 1;
    while (back >= 0 && !isToken(back))
        --back;
    int64_t clearStart = back >= 0 ? marks.runEnd(back) : 0;
    const int32_t near = marks.runFromPosition(std::max<int64_t>(0, start - kFoldMatchWindow));
    clearStart = std::max(clearStart, isToken(near) ? marks.runStart(near) : start - kFoldMatchWindow);
    const int32_t holder = marks.runFromPosition(start);
    if (isToken(holder))
        clearStart = std::min(clearStart, marks.runStart(holder));
    clearStart = std::max<int64_t>(0, clearStart);
    int32_t forward = marks.runFromPosition(std::max(start, end));
    while (forward + 1 < marks.runCount() && isToken(forward + 1) && marks.runStart(forward + 1) < end + kFoldMatchWindow)
        ++forward;
    int64_t clearEnd = marks.runEnd(forward);
    if (!isToken(forward))
        clearEnd = std::min(clearEnd, std::max(end, start) + kFoldMatchWindow);
    clearEnd = std::min(clearEnd, marks.length());
    if (clearEnd > clearStart) {
        layers_->fillTokens(clearStart, clearEnd, 0, false);
        unscannedEnd_ = std::max(unscannedEnd_, clearEnd);
    }
    lowerProgress(clearStart);
}

namespace {

// Where a position lands after the text changed at position by delta bytes.
int64_t followChange(int64_t at, int64_t position, int64_t delta)
{
    if (at == INT64_MAX || at < position || (delta > 0 && at == position))
        return at;
    return delta > 0 ? at + delta : std::max(position, at + delta);
}

} // namespace

void DocumentFold::applyLengthChange(int64_t position, int64_t delta)
{
    SpinLockGuard guard(lock());
    rangeCacheValid_ = false;
    layers_->applyLengthChange(position, delta);
    unscannedEnd_ = followChange(unscannedEnd_, position, delta);
    if (delta > 0 && unscannedEnd_ != INT64_MAX)
        unscannedEnd_ = std::max(unscannedEnd_, position + delta);
    if (changedStart_ >= 0) {
        changedStart_ = followChange(changedStart_, position, delta);
        changedEnd_ = followChange(changedEnd_, position, delta);
    }
    // The lines changed there even where no token did: a fold may now span two lines or one.
    noteChanged(position, position + std::max<int64_t>(0, delta));
}

void DocumentFold::noteChanged(int64_t start, int64_t end)
{
    if (changedStart_ < 0) {
        changedStart_ = start;
        changedEnd_ = end;
        return;
    }
    changedStart_ = std::min(changedStart_, start);
    changedEnd_ = std::max(changedEnd_, end);
}

int64_t DocumentFold::languageBlockEnd(int64_t position) const
{
    if (!tokenClasses_)
        return document_.length();
    int32_t run = tokenClasses_->languageRunFromPosition(position);
    const uint8_t index = tokenClasses_->classAt(run);
    while (run + 1 < tokenClasses_->languageRunCount() && tokenClasses_->classAt(run + 1) >= index)
        ++run;
    return tokenClasses_->languageRunEnd(run);
}

} // namespace Lang
