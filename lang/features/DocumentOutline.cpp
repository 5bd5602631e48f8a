/*
 * Matches a language's outline rules against the text and answers where the resulting symbols lie.
 * A pass walks the language runs from progress() on, looks only at stretches whose stored value is
 * 0, and writes a token code or a plain gap for what it has read; the symbol stage, rebuild(),
 * then works from those codes. An edit sets the touched tokens back to 0 and lowers progress(),
 * which makes the next pass match them again. Stores, the switch to a pending model and the symbol
 * queries share one lock, while matching itself runs outside it.
 */
#include "lang/features/DocumentOutline.h"

#include "lang/features/Outline.h"
#include "lang/features/OutlineItemLayer.h"
#include "lang/features/OutlineLayers.h"
#include "lang/features/OutlineTreeModel.h"
#include "lang/features/TokenClassStore.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/document/TaskLeftovers.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/StepBudget.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>

namespace Lang {

namespace {

// Unmatched text is committed in pieces of this length, so that a cancelled pass keeps its progress.
constexpr int64_t kOutlineCommitLength = 40960;
// A match may reach this far past its start.
constexpr int64_t kOutlineMatchWindow = 400;

// The kind sits in bits 19-21 of a token code, where scanBytes() puts it. The item codes that
// regionIcon() reads use these bits for something else.
uint8_t outlineKindOf(uint32_t code)
{
    return static_cast<uint8_t>((code >> 19) & 7);
}

} // namespace

std::unique_ptr<LanguageEngine> DocumentOutline::create(Language& language, Document& document,
                                                        DocumentTokenClasses* tokenClasses)
{
    Outline* rules = outlineRulesOf(&language);
    if (!rules)
        return nullptr;
    // Outlines by indentation or paragraph may come without rules and regions. Every other type
    // needs both: without either, no engine is made.
    const bool byLines = rules->type == FeatureIndent || rules->type == FeatureParagraph;
    if (!byLines && (rules->rules.empty() || rules->regions.empty()))
        return nullptr;
    // The cast gives null when there are no token classes or they are of another type. The engine
    // then takes the whole text as one run of language 0.
    return std::make_unique<DocumentOutline>(language, document, dynamic_cast<TokenClassStore*>(tokenClasses));
}

// The language must have outline rules, which create() checks first: rules_ is dereferenced to
// build layers_. This also relies on rules_ being declared before layers_.
DocumentOutline::DocumentOutline(Language& language, Document& document, TokenClassStore* tokenClasses)
    : language_(language)
    , document_(document)
    , tokenClasses_(tokenClasses)
    , rules_(outlineRulesOf(&language))
    , layers_(std::make_unique<OutlineLayers>(document.length(), *rules_))
{
}

// Defined here because the header only forward-declares the types its unique_ptr members own.
DocumentOutline::~DocumentOutline() = default;

// Index 0 and an index outside the dependencies both give the document's main language.
Language* DocumentOutline::languageByIndex(int index) const
{
    if (index > 0 && static_cast<size_t>(index) < language_.dependencies.size())
        return language_.dependencies[static_cast<size_t>(index)];
    return &language_;
}

// May be null for an embedded language without outline rules, so callers test the result.
Outline* DocumentOutline::rulesOf(int languageIndex) const
{
    return languageIndex == 0 ? rules_ : outlineRulesOf(languageByIndex(languageIndex));
}

QByteArray DocumentOutline::regionIcon(uint32_t code) const
{
    const Outline* rules = rulesOf(static_cast<int>(code & 0x1F));
    // An item code holds the region's index in nine bits from bit 19, so it can't be read with
    // outlineKindOf().
    const size_t region = (code >> 19) & 0x1FF;
    if (!rules || region >= rules->regions.size() || !rules->regions[region])
        return QByteArray();
    return rules->regions[region]->icon;
}

bool DocumentOutline::cancelled()
{
    if (cancel_ && cancel_->load(std::memory_order_acquire) != 0) {
        // Leaves a note for the next pass: even if it finds all text matched, it must still
        // rebuild the symbols.
        incomplete_ = true;
        return true;
    }
    return false;
}

int32_t DocumentOutline::languageRunCount() const
{
    return tokenClasses_ ? tokenClasses_->languageRunCount() : 1;
}

void DocumentOutline::languageRun(int32_t run, int* index, int64_t* start, int64_t* end) const
{
    *index = tokenClasses_ ? tokenClasses_->classAt(run) & 0x1F : 0;
    *start = tokenClasses_ ? tokenClasses_->languageRunStart(run) : 0;
    *end = tokenClasses_ ? tokenClasses_->languageRunEnd(run) : document_.length();
}

// Three ways lead to a rebuild: an empty document, text already matched but symbols left unbuilt,
// and newly matched text. Views are notified only when rebuild() succeeds and no cancel came in.
void DocumentOutline::pass(int64_t end, const std::atomic<uint8_t>& cancel)
{
    cancel_ = &cancel;
    {
        // outlineModel() adds to retired_ under this lock, so the list is emptied under it too.
        SpinLockGuard guard(lock());
        TaskLeftovers::releaseContents(retired_);
    }
    const int64_t target = std::min(document_.length(), end);
    if (target == 0 && document_.length() == 0) {
        // Cleared before the rebuild, because cancelled() may set it again.
        incomplete_ = false;
        if (rebuild() && !cancelled())
            document_.notifyOutlineChanged();
        return;
    }
    if (progress() >= target) {
        // Nothing is left to match, but an earlier pass was stopped before its symbols were
        // complete, so only the rebuild is repeated.
        if (incomplete_) {
            incomplete_ = false;
            if (rebuild() && !cancelled())
                document_.notifyOutlineChanged();
        }
        return;
    }
    // Stopped before every scope is answered: its rules would read an
    // unanswered scope as matching none.
    if (!computeScopeBits())
        return;
    matchContext_ = std::make_unique<MatchContext>();
    installSubjectSource(*matchContext_, &document_, tokenClasses_);
    matchContext_->region = threadMatchRegion();
    incomplete_ = false;
    // INT64_MAX when the pass reaches the end of the text, so nothing is held back there. With a
    // target of 10000 in a longer text, a position above 9600 that has candidate rules is left for
    // the next pass.
    passEnd_ = target < document_.length() ? target : INT64_MAX;
    heldBack_ = false;
    bool matched = true;
    for (int32_t run = tokenClasses_ ? tokenClasses_->languageRunFromPosition(progress()) : 0;
         run < languageRunCount() && progress() < target; ++run) {
        if (cancelled()) {
            matched = false;
            break;
        }
        int index = 0;
        int64_t start = 0;
        int64_t stop = 0;
        languageRun(run, &index, &start, &stop);
        const int64_t from = std::max(start, progress());
        const int64_t to = std::min(stop, target);
        if (from < to && !scanLanguageRun(index, from, to)) {
            // The scan returns false both for a cancel and for a held-back match. Only after the
            // latter are symbols built from what has been matched so far.
            matched = heldBack_;
            break;
        }
    }
    TaskLeftovers::release(std::move(matchContext_));
    // The lists hold plain pointers to rules and last for one pass only.
    TaskLeftovers::releaseContents(ruleLists_);
    if (!matched || cancelled())
        return;
    if (rebuild()) {
        if (cancelled())
            incomplete_ = true;
        else
            document_.notifyOutlineChanged();
    }
}

// The answers for all languages are kept in the main language's rules, keyed by language index,
// where ruleAdmits() looks them up. False means the pass was stopped.
bool DocumentOutline::computeScopeBits()
{
    return rules_->computeNewScopes(
        language_,
        [this](int languageIndex) -> const ScopeSelectorList* {
            Outline* rules = rulesOf(languageIndex);
            return rules ? &rules->ruleScopes : nullptr;
        },
        *cancel_);
}

bool DocumentOutline::ruleAdmits(int languageIndex, const OutlineRule& rule, uint32_t word)
{
    Outline* rules = rulesOf(languageIndex);
    // A rule without a scope selector applies everywhere, as do all rules when the main language
    // has no grammar. ruleScopes is indexed by the rule's index.
    if (!language_.mainGrammar() || !rules || !rules->ruleScopes[static_cast<size_t>(rule.index())])
        return true;
    return rules_->test(languageIndex, static_cast<size_t>(rule.index()), word);
}

const std::vector<const OutlineRule*>* DocumentOutline::ruleList(int languageIndex, uint32_t word)
{
    // Language index in the upper half, style word in the lower: language 2 with word 7 gives
    // 0x200000007.
    const uint64_t key = static_cast<uint64_t>(languageIndex) << 32 | word;
    auto found = ruleLists_.constFind(key);
    if (found != ruleLists_.constEnd())
        return found.value().get();
    std::shared_ptr<std::vector<const OutlineRule*>> list;
    if (Outline* rules = rulesOf(languageIndex)) {
        for (const auto& rule : rules->rules) {
            if (ruleAdmits(languageIndex, *rule, word)) {
                if (!list)
                    list = std::make_shared<std::vector<const OutlineRule*>>();
                list->push_back(rule.get());
            }
        }
    }
    // A null list is cached as well; it lets scanBytes() jump over a whole style run that admits
    // no rule. Otherwise the list keeps the order of the rules, which decides which one wins.
    ruleLists_.insert(key, list);
    return list.get();
}

// The lock is held for a single write and not for the whole scan, so queries wait only briefly.
void DocumentOutline::lockedStore(int64_t position, int64_t length, uint32_t value, bool plain)
{
    SpinLockGuard guard(lock());
    layers_->storeMatch(position, length, value, plain);
}

bool DocumentOutline::scanLanguageRun(int languageIndex, int64_t from, int64_t to)
{
    Outline* rules = rulesOf(languageIndex);
    const uint32_t gap = rules_->plainTokenCode(languageIndex);
    // Without regions no symbol can come from this language, so the whole stretch becomes plain
    // text in one write.
    if (!rules || !rules->hasRegions()) {
        lockedStore(from, to - from, gap, true);
        setProgress(to);
        return true;
    }
    const AdaptiveRunStyles& store = layers_->matchStore();
    for (int32_t run = store.runFromPosition(from); run < store.runCount() && store.runStart(run) < to;) {
        // Any value but 0 means the text was matched earlier and no edit has cleared it since.
        if (store.valueOfRun(run) != 0) {
            ++run;
            continue;
        }
        const int64_t p = std::max(store.runStart(run), from);
        const int64_t q = std::min(store.runEnd(run), to);
        // A match must start before q, the end of the cleared stretch, but may run on towards to,
        // over text that was matched before.
        if (!scanBytes(languageIndex, *rules, p, q, to, gap))
            return false;
        if (progress() >= to)
            break;
        // Storing splits and joins runs, so the old run number no longer holds and the run is
        // looked up again by position.
        run = store.runFromPosition(progress());
    }
    // The stretch may end in text that was already matched, which the loop passes without moving
    // progress().
    setProgress(to);
    return true;
}

// Text between progress() and p has been read without a token but not stored yet. Each exit either
// stores it as a gap or, on a cancel, leaves it at 0 to be read again.
bool DocumentOutline::scanBytes(int languageIndex, Outline& rules, int64_t p, int64_t q, int64_t to, uint32_t gap)
{
    setProgress(p);
    MatchContext& context = *matchContext_;
    int32_t styleRun = tokenClasses_ ? tokenClasses_->styleRunFromPosition(p) : 0;
    int64_t styleEnd = document_.length();
    uint32_t word = tokenClasses_ ? tokenClasses_->styleOfRun(styleRun, &styleEnd) : 0;
    while (p < q) {
        if (cancelled())
            return false;
        if (p - progress() > kOutlineCommitLength) {
            lockedStore(progress(), p - progress(), gap, true);
            setProgress(p);
        }
        while (tokenClasses_ && styleEnd <= p)
            word = tokenClasses_->styleOfRun(++styleRun, &styleEnd);
        const std::vector<const OutlineRule*>* list = ruleList(languageIndex, word);
        if (!list) {
            // No rule applies in this style, so p jumps to the style's end but not past q: with p
            // at 100, the style ending at 180 and q at 150, p becomes 150. The p + 1 ensures that
            // the loop advances.
            p = std::min(q, std::max(p + 1, styleEnd));
            continue;
        }
        // A match here could reach past the end of a pass that ends short of
        // the text: the next pass, which sees further, matches it whole.
        if (p + kOutlineMatchWindow > passEnd_)
            return holdBack(p, gap);
        const OutlineRule* matched = nullptr;
        uint8_t slot = 0;
        int64_t length = 0;
        // The first rule in list order with a non-empty match wins, even if a later one would
        // match more text.
        for (const OutlineRule* rule : *list) {
            context.setMaskKind2(rule->has(OutlineRule::IgnoreComment));
            context.setMaskKind3(rule->has(OutlineRule::IgnoreString));
            // Group positions are needed only by rules with captures, which read them after the
            // match.
            context.keepRegion = rule->captures ? 1 : 0;
            const uint8_t byte = context.at(p);
            for (const FeatureRuleItem& item : rule->items) {
                int64_t n = -1;
                if (item.regex) {
                    if (item.regex->startBytes && !item.regex->mayStartWith(byte))
                        continue;
                    // A pattern that back-tracks long inside its window must
                    // not keep an edit waiting: the match stops with the pass.
                    const int64_t window = std::min(p + kOutlineMatchWindow, to);
                    // The window never passes to, so a pattern can't run into the next language
                    // run or beyond the pass. With p at 1000 and to at 1200 it is 200 long instead
                    // of 400.
                    StepBudget budget = StepBudget::forPositions(0);
                    budget.freeReads = static_cast<uint64_t>(window - p);
                    budget.stop = cancel_;
                    context.budget = &budget;
                    n = matchDeluxeRegex(context, item.regex, p, p, window);
                    context.budget = nullptr;
                    // Checked before n is used, since a match broken off by the cancel says
                    // nothing about the text.
                    if (cancelled())
                        return false;
                } else {
                    // An item without a pattern matches by scope: its length is that of the
                    // adjoining style runs the rule admits.
                    n = scopeMatchEnd(languageIndex, *rule, p) - p;
                    // Up to the end of the pass: the scope may go on past the lexed text.
                    if (n > 0 && p + n >= passEnd_)
                        return holdBack(p, gap);
                }
                // An empty match would never advance: it counts as none.
                if (n > 0) {
                    matched = rule;
                    slot = item.slot;
                    length = n;
                    break;
                }
            }
            if (matched)
                break;
        }
        if (!matched) {
            ++p;
            continue;
        }
        // Masked text is skipped without moving progress(), so it ends up in the surrounding gap
        // and no other rule can start a match inside it.
        if (matched->kind() == RuleMask) {
            p += length;
            continue;
        }
        if (progress() < p)
            lockedStore(progress(), p - progress(), gap, true);
        // Bits 0-4 language, 5-13 rule index, 14-18 capture group, 19-21 kind, 22-24 slot.
        // Language 1, rule 3, kind 2 and slot 0 give 1 + 96 + 1048576 = 1048673.
        const uint32_t code = static_cast<uint32_t>(languageIndex & 0x1F) |
                              static_cast<uint32_t>(matched->index()) << 5 |
                              static_cast<uint32_t>(matched->kind()) << 19 | static_cast<uint32_t>(slot) << 22;
        lockedStore(p, length, rules_->tokenCodeId(code) << 2, matched->kind() == RuleScope);
        if (matched->captures) {
            // Captures overwrite parts of the match just stored, with the group number added to
            // its code. Each is clipped to the match: for a match from 100 to 120, a group from
            // 105 to 130 is stored as 105 to 120. Groups that took no part or are empty are
            // skipped.
            for (const auto& capture : *matched->captures) {
                const int group = capture.second;
                const int64_t start = std::max(p, regexGroupStart(context, group));
                const int64_t end = std::min(p + length, regexGroupEnd(context, group));
                if (regexGroupStart(context, group) < 0 || end <= start)
                    continue;
                lockedStore(start, end - start, rules_->tokenCodeId(code | static_cast<uint32_t>(group) << 14) << 2,
                            false);
            }
        }
        p += length;
        setProgress(p);
    }
    // Stores the rest as a gap. If the last match ran past q, progress() is already beyond it and
    // nothing is written.
    if (progress() < q) {
        lockedStore(progress(), q - progress(), gap, true);
        setProgress(q);
    }
    return true;
}

// Returns at itself, a length of 0, when there are no token classes or the style there isn't
// admitted.
int64_t DocumentOutline::scopeMatchEnd(int languageIndex, const OutlineRule& rule, int64_t at)
{
    if (!tokenClasses_)
        return at;
    int64_t end = at;
    const int64_t length = document_.length();
    for (int32_t run = tokenClasses_->styleRunFromPosition(at); end < length; ++run) {
        if (!ruleAdmits(languageIndex, rule, tokenClasses_->styleOfRun(run)))
            break;
        const int64_t runEnd = tokenClasses_->styleRunEnd(run);
        if (runEnd <= end)
            break;
        end = runEnd;
    }
    return end;
}

// Keeps the plain text before p and leaves progress() at p, where the next pass resumes. heldBack_
// tells pass() that this false is no cancel.
bool DocumentOutline::holdBack(int64_t p, uint32_t gap)
{
    if (progress() < p)
        lockedStore(progress(), p - progress(), gap, true);
    setProgress(p);
    heldBack_ = true;
    return false;
}

// Clears the changed tokens so that they are matched again: the whole token
// at the start, the tokens that follow the end, and at most a match window of
// the plain text around them.
void DocumentOutline::invalidate(int64_t start, int64_t end)
{
    const AdaptiveRunStyles& store = layers_->matchStore();
    int32_t a = store.runFromPosition(start);
    int32_t b = store.runFromPosition(std::max(start, end));
    const uint32_t first = layers_->tokenCodeOfRun(a);
    // Ignores the capture group, so the parts a token was split into by its captures count as one
    // token.
    auto sameToken = [](uint32_t x, uint32_t y) { return (x & ~(0x1Fu << 14)) == (y & ~(0x1Fu << 14)); };
    while (a > 0 && outlineKindOf(first) >= RulePattern && sameToken(layers_->tokenCodeOfRun(a - 1), first))
        --a;
    while (b + 1 < store.runCount() && outlineKindOf(layers_->tokenCodeOfRun(b + 1)) >= RulePattern)
        ++b;
    int64_t clearStart = store.runStart(a);
    int64_t clearEnd = store.runEnd(b);
    // In plain text a match could now start up to a window before the edit or be found just after
    // it. An edit from 1000 to 1010 inside a long plain run clears 600 to 1410.
    if (outlineKindOf(first) < RulePattern)
        clearStart = std::max(clearStart, start - kOutlineMatchWindow);
    if (outlineKindOf(layers_->tokenCodeOfRun(b)) < RulePattern)
        clearEnd = std::min(clearEnd, std::max(start, end) + kOutlineMatchWindow);
    clearStart = std::max<int64_t>(0, clearStart);
    clearEnd = std::min(clearEnd, store.length());
    if (clearEnd > clearStart) {
        SpinLockGuard guard(lock());
        layers_->matchStore().fillRange(clearStart, 0, clearEnd - clearStart);
    }
    // The next pass starts here and skips whatever still holds a value.
    lowerProgress(clearStart);
}

void DocumentOutline::applyLengthChange(int64_t position, int64_t delta)
{
    SpinLockGuard guard(lock());
    layers_->applyLengthChange(position, delta);
}

std::shared_ptr<OutlineTreeModel> DocumentOutline::takeModel()
{
    // Declared outside the locked block, so the retired models are released only after the lock is
    // given up.
    std::vector<std::shared_ptr<OutlineTreeModel>> retired;
    std::shared_ptr<OutlineTreeModel> model;
    {
        SpinLockGuard guard(lock());
        outlineModel();
        model = model_;
        retired.swap(retired_);
    }
    return model;
}

// The caller holds the lock: a model taken out of use is only retired here,
// so that deleting it (and a view's answer to that) never runs under the lock.
QAbstractItemModel* DocumentOutline::outlineModel()
{
    // Layer and model change under the same lock, so the serials in the current model belong to
    // the current layer.
    if (layers_->takePending() && pendingModel_) {
        if (model_)
            retired_.push_back(std::move(model_));
        model_ = std::move(pendingModel_);
    }
    return model_.get();
}

uint32_t DocumentOutline::serialAtUnlocked(int64_t position) const
{
    const OutlineItemLayer& layer = *layers_->slot(OutlineLayers::Current);
    // Symbols the pass has not read yet may stand between the last known one and the position.
    if (position >= layer.matchedEnd())
        return 0;
    // Runs with serial 0 belong to no symbol, so the search goes back to the nearest one that
    // does. Before the first symbol the result is 0.
    for (int32_t run = layer.runFromPosition(std::max<int64_t>(0, position)); run >= 0; --run) {
        const uint32_t serial = layer.itemAt(run).serial;
        if (serial != 0)
            return serial;
    }
    return 0;
}

uint32_t DocumentOutline::serialAt(int64_t position)
{
    SpinLockGuard guard(lock());
    return serialAtUnlocked(position);
}

// Takes no lock, unlike serialAt(), because the caller already holds it.
int DocumentOutline::outlineItemAt(int64_t position)
{
    return static_cast<int>(serialAtUnlocked(position));
}

int32_t DocumentOutline::partLast(int32_t run) const
{
    const OutlineItemLayer& layer = *layers_->slot(OutlineLayers::Current);
    const OutlineItemValue item = layer.itemAt(run);
    // Runs of one part may differ in bits 5-18 of their code; a change in any other bit or in the
    // serial ends the part.
    const uint32_t outside = ~(0x3FFFu << 5);
    while (run + 1 < layer.runCount()) {
        const OutlineItemValue next = layer.itemAt(run + 1);
        if (next.serial != item.serial || (next.code & outside) != (item.code & outside))
            break;
        ++run;
    }
    return run;
}

bool DocumentOutline::itemRangeUnlocked(uint32_t serial, int64_t* start, int64_t* end) const
{
    const OutlineItemLayer& layer = *layers_->slot(OutlineLayers::Current);
    if (serial == 0)
        return false;
    for (int32_t run = 0; run < layer.runCount(); ++run) {
        const OutlineItemValue item = layer.itemAt(run);
        if (item.serial != serial)
            continue;
        *start = layer.runStart(run);
        const int32_t last = partLast(run);
        *end = layer.runEnd(last);
        // These two fields mark the first part of a two-part symbol. Its range runs to the end of
        // the next part with the same serial, or to the end of the language block if there is
        // none: parts at 100-110 and 300-305 give 100 to 305.
        if (((item.code >> 28) & 3) == 1 && ((item.code >> 30) & 3) == 1) {
            *end = languageBlockEnd(*start);
            for (int32_t next = last + 1; next < layer.runCount(); ++next) {
                if (layer.itemAt(next).serial == serial) {
                    *end = layer.runEnd(partLast(next));
                    break;
                }
            }
        }
        return true;
    }
    return false;
}

bool DocumentOutline::itemRange(uint32_t serial, int64_t* start, int64_t* end)
{
    SpinLockGuard guard(lock());
    return itemRangeUnlocked(serial, start, end);
}

// An unknown id leaves the empty range 0 to 0. The lock is taken in itemRange().
void DocumentOutline::outlineItemRange(int id, int64_t* start, int64_t* end)
{
    *start = 0;
    *end = 0;
    itemRange(static_cast<uint32_t>(id), start, end);
}

int64_t DocumentOutline::itemNamePosition(uint32_t serial)
{
    int64_t start = 0;
    int64_t end = 0;
    if (!itemRange(serial, &start, &end))
        return 0;
    int64_t at = start;
    while (at < end && document_.isBlankAt(at))
        at += std::max(1, document_.characterLength(at, false));
    // Taken only now, because itemRange() above locks and unlocks by itself.
    SpinLockGuard guard(lock());
    const AdaptiveRunStyles& store = layers_->matchStore();
    const int32_t stop = store.runFromPosition(end);
    // Looks through the tag's tokens for the keyword slot, which holds its name. The first token
    // of another kind ends the search, and the first non-blank position is used instead.
    for (int32_t run = store.runFromPosition(at); run < stop; ++run) {
        const uint32_t code = layers_->tokenCodeOfRun(run);
        if (outlineKindOf(code) != RuleTag)
            break;
        if (((code >> 22) & 7) == SlotKeyword)
            return store.runStart(run);
    }
    return at;
}

// Following runs with an equal or higher class count as part of the block, the first lower one
// ends it: from the first of the classes 1, 2, 1, 0 the block reaches to the end of the third.
int64_t DocumentOutline::languageBlockEnd(int64_t position) const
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
