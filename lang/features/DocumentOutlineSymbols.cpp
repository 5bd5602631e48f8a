// The symbol stage of the outline engine, first half: finds the tokens that
// anchor a region, checks the region's prefix and suffix tokens, finds the
// closing token of blocks and tags, and writes each symbol part into the item
// layer that is being built, with a new serial.
#include "lang/features/DocumentOutline.h"

#include "lang/features/Outline.h"
#include "lang/features/OutlineItemLayer.h"
#include "lang/features/OutlineLayers.h"
#include "lang/features/TokenClassStore.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/storage/AdaptiveRunStyles.h"

namespace Lang {

namespace {

// Bits 14 to 18 of a token code number the capture group a run belongs to and are zero for text of
// the match outside a capture. With them masked off, all runs of one match compare equal.
constexpr uint32_t kSymbolCaptureBits = 0x1Fu << 14;

// A token code packs the language in bits 0 to 4, the rule in 5 to 13, the capture in 14 to 18,
// the kind in 19 to 21 and the slot in 22 to 24. So 0x00480062 reads as language 2, rule 3, no
// capture, kind 1, slot 1. Item codes written below share this layout only up to bit 18.
int symbolLanguage(uint32_t code)
{
    return static_cast<int>(code & 0x1F);
}
int symbolRule(uint32_t code)
{
    return static_cast<int>((code >> 5) & 0x1FF);
}
uint8_t symbolKind(uint32_t code)
{
    return static_cast<uint8_t>((code >> 19) & 7);
}
uint8_t symbolSlot(uint32_t code)
{
    return static_cast<uint8_t>((code >> 22) & 7);
}

} // namespace

// Fills the building layer with symbols first and nests them into a tree afterwards, since
// buildTree() reads what collectSymbols() wrote. False means the pass was cancelled before
// publishing, and the next call starts over with a reset layer.
bool DocumentOutline::rebuild()
{
    layers_->resetBuilding(document_.length());
    {
        // The pass matches from the top, so the text not matched yet is the
        // store's last run; edits clear only windows inside the text.
        SpinLockGuard guard(lock());
        // If a text of 1000 bytes is matched up to 600, the last run has value 0 and starts at
        // 600, which becomes the matched end. A last run with another value leaves the matched end
        // as the reset set it.
        const AdaptiveRunStyles& store = layers_->matchStore();
        const int32_t last = store.runCount() - 1;
        if (last >= 0 && store.valueOfRun(last) == 0 && store.runStart(last) < store.length())
            layers_->slot(OutlineLayers::Building)->setMatchedEnd(store.runStart(last));
    }
    // The cache is keyed by run number, which means something only for the present contents of the
    // match store, so it cannot outlive a rebuild.
    blockEnds_.clear();
    // setItem() increments before use, so the first symbol gets serial 2. Zero must stay unused
    // because it marks text without an item.
    serial_ = 1;
    for (int32_t run = 0; run < languageRunCount(); ++run) {
        if (cancelled())
            return false;
        int index = 0;
        int64_t start = 0;
        int64_t end = 0;
        languageRun(run, &index, &start, &end);
        Outline* rules = rulesOf(index);
        // Rules without regions collect nothing here; if their outline goes by lines,
        // treeByLines() creates their items itself.
        if (rules && rules->hasRegions() && start < end && !collectSymbols(*rules, index, start, end))
            return false;
    }
    return buildTree();
}

// Adjacent matches of one rule read as one token, except that each brace of
// a block rule is one level of nesting: in "x{y}}" the two closing braces
// close two blocks. Every match is a run of its own in the match store (its
// phase bits differ from its neighbour's), so a whole-match run of a block
// rule after one with the same code but another stored value is a new match.
bool DocumentOutline::startsAnotherBlockMatch(int32_t run, uint32_t code, uint32_t before) const
{
    // Reads the run before this one, so run must be greater than 0; isTokenStart() answers for run
    // 0 before calling.
    const uint8_t kind = symbolKind(code);
    const AdaptiveRunStyles& store = layers_->matchStore();
    return (kind == RuleBlock || kind == RuleBranchedBlock) && before == code && (code & kSymbolCaptureBits) == 0 &&
           store.valueOfRun(run) != store.valueOfRun(run - 1);
}

// Compares neighbouring codes without their capture bits: a match "key=value" with "value"
// captured is stored as two runs, yet only the first of them starts a token.
bool DocumentOutline::isTokenStart(int32_t run, uint32_t code) const
{
    if (run == 0)
        return true;
    const uint32_t before = layers_->tokenCodeOfRun(run - 1);
    return (before & ~kSymbolCaptureBits) != (code & ~kSymbolCaptureBits) || startsAnotherBlockMatch(run, code, before);
}

// Returns the last run of the token that run lies in, so that captures at the tail of a match are
// included. The result is a run number, not a text position.
int32_t DocumentOutline::tokenEnd(int32_t run) const
{
    const AdaptiveRunStyles& store = layers_->matchStore();
    while (run + 1 < store.runCount() && !isTokenStart(run + 1, layers_->tokenCodeOfRun(run + 1)))
        ++run;
    return run;
}

// Walks the runs of one language stretch, tries the regions anchored at each token and writes the
// parts of the first that fits. It returns false only when cancelled; a token without a fitting
// region is simply passed over.
bool DocumentOutline::collectSymbols(Outline& rules, int languageIndex, int64_t start, int64_t end)
{
    const AdaptiveRunStyles& store = layers_->matchStore();
    // The end is exclusive, so the last run is looked up one byte before it; otherwise a token of
    // the following stretch would be included.
    const int32_t last = store.runFromPosition(std::max(start, end - 1));
    for (int32_t p = store.runFromPosition(start); p <= last; ++p) {
        if (cancelled())
            return false;
        const uint32_t k = layers_->tokenCodeOfRun(p);
        const uint8_t slot = symbolSlot(k);
        const uint8_t kind = symbolKind(k);
        if (slot < SlotBegin || slot > SlotEnd || symbolLanguage(k) != languageIndex || !isTokenStart(p, k))
            continue;
        // For these kinds the other slots are found from the opening token, by blockEnd() or
        // findTagClose(). Scopes and branched blocks pass with a middle or end slot too.
        if ((kind == RulePattern || kind == RuleBlock || kind == RuleTag) && slot != SlotBegin)
            continue;
        // Nine bits can name rules up to 511, more than the list may hold, so the number is
        // checked before it is used as an index.
        if (static_cast<size_t>(symbolRule(k)) >= rules.rules.size())
            continue;
        const OutlineRule* anchor = rules.rules[static_cast<size_t>(symbolRule(k))].get();
        // Region numbers start at 1 because 0 in an item code means no region. Order matters: the
        // first region whose prefix and suffix match takes the token, and the break below keeps
        // later ones from trying.
        for (size_t r = 1; r < rules.regions.size(); ++r) {
            const OutlineRegionRule& region = *rules.regions[r];
            if (region.anchor != anchor)
                continue;
            PartRange part0{p, -1};
            PartRange part1;
            uint32_t pairing = 0;
            uint32_t role = 0;
            bool toEnd = false;
            if (kind == RulePattern || kind == RuleScope) {
                const int32_t e = matchSuffix(p, k, rules, region);
                if (e < 0)
                    continue;
                part0.last = e;
            } else if (kind == RuleBlock) {
                // The part begins at the farthest prefix token and ends at the opening token, so
                // the words before a brace become part of the symbol.
                const int32_t s = matchPrefix(p, k, rules, region);
                if (s < 0)
                    continue;
                part0 = PartRange{s, p};
                pairing = 1;
                const int32_t x = blockEnd(p, k, rules);
                // A cancelled search also gives -1, and without this test it would be taken for a
                // block that is never closed.
                if (x < 0 && cancelled())
                    return false;
                // The suffix is looked for after the closing token, not after the opening one. If
                // it is missing, the opening part is still written, just without a partner.
                const int32_t e = x >= 0 ? matchSuffix(x, layers_->tokenCodeOfRun(x), rules, region) : -1;
                if (e >= 0)
                    part1 = PartRange{x, e};
                else
                    toEnd = region.opaque();
            } else if (kind == RuleBranchedBlock) {
                // Branched blocks are not paired here: each token becomes a symbol of its own,
                // with role 1 for begin, 2 for middle and 3 for end, and treeBySyntax() links them
                // by rule.
                pairing = 2;
                if (slot == SlotBegin) {
                    const int32_t s = matchPrefix(p, k, rules, region);
                    if (s < 0)
                        continue;
                    part0 = PartRange{s, p};
                    role = 1;
                } else if (slot == SlotMiddle) {
                    part0 = PartRange{p, p};
                    role = 2;
                } else {
                    const int32_t e = matchSuffix(p, k, rules, region);
                    if (e < 0)
                        continue;
                    part0 = PartRange{p, e};
                    role = 3;
                }
            } else if (kind == RuleTag) {
                TokenList tag;
                const TagResult result = readTag(p, &tag, rules);
                if ((result != TagOpening && result != TagSelfClosing) || tag.empty())
                    continue;
                const int32_t s = matchPrefix(p, k, rules, region);
                if (s < 0)
                    continue;
                // The opening part runs from the prefix through the end token of the tag, so
                // attributes between the two belong to it.
                part0 = PartRange{s, tag.back().first};
                if (result == TagOpening) {
                    pairing = 1;
                    // findTagClose() reads the opening tag from the list and replaces it with the
                    // closing one, so it works on a copy.
                    TokenList close = tag;
                    const int32_t e = findTagClose(k, &close, rules)
                                          ? matchSuffix(close.back().first, close.back().second, rules, region)
                                          : -1;
                    if (e >= 0)
                        part1 = PartRange{close.front().first, e};
                    else
                        toEnd = region.opaque();
                } else if (matchSuffix(tag.back().first, tag.back().second, rules, region) < 0) {
                    // A self-closing tag has no closing part, so its suffix has to follow the tag
                    // itself, and without it the region does not apply.
                    continue;
                }
            } else {
                continue;
            }
            // An item code holds the region in bits 19 to 27, the pairing in 28 and 29 and the
            // role in 30 and 31. Language 2, rule 3, region 1 and pairing 1 give 0x10080062; the
            // opening part is then written as 0x50080062 and the closing part as 0xD0080062.
            const uint32_t code = static_cast<uint32_t>(languageIndex) | static_cast<uint32_t>(symbolRule(k)) << 5 |
                                  static_cast<uint32_t>(region.index()) << 19 | pairing << 28;
            writePart(part0, code | (pairing == 1 ? 1u : role) << 30);
            // Goes on after the opening part, so that its own tokens are not tried as anchors
            // again, while the body is still searched for nested symbols.
            p = std::max(p, tokenEnd(part0.last));
            if (part1.first >= 0) {
                writePart(part1, code | 3u << 30);
                // An opaque region hides its contents, so the walk jumps over the body to the end
                // of the closing part.
                if (region.opaque())
                    p = std::max(p, tokenEnd(part1.last));
            }
            // An opaque region without a matched end hides the rest of this language stretch.
            if (toEnd)
                p = last;
            break;
        }
    }
    return true;
}

// Writes the part as a whole first and its captures on top. The order is needed because setItem()
// accepts a capture only where an item already lies.
void DocumentOutline::writePart(const PartRange& part, uint32_t code)
{
    const AdaptiveRunStyles& store = layers_->matchStore();
    // part.last names the run where the last token starts; its remaining runs must be covered as
    // well.
    const int32_t last = tokenEnd(part.last);
    const int64_t start = store.runStart(part.first);
    setItem(start, store.runEnd(last) - start, code);
    const uint32_t ruleAndCapture = 0x3FFFu << 5;
    // A capture keeps the region, pairing and role of the part but takes rule and capture number
    // from its own token, which may be a prefix or suffix token of another rule. itemTitle() needs
    // both to find the capture's name.
    for (int32_t j = part.first; j <= last; ++j) {
        const uint32_t token = layers_->tokenCodeOfRun(j);
        if ((token & kSymbolCaptureBits) == 0)
            continue;
        setItem(store.runStart(j), store.runEnd(j) - store.runStart(j),
                (code & ~ruleAndCapture) | (token & ruleAndCapture));
    }
}

// Writes one item if the place suits it and otherwise leaves the layer alone. A dropped item uses
// up no serial.
void DocumentOutline::setItem(int64_t position, int64_t length, uint32_t code)
{
    OutlineItemLayer& layer = *layers_->slot(OutlineLayers::Building);
    if (length <= 0)
        return;
    // The range must fit into a single run of the layer; one that would straddle the edge of
    // another item is dropped entirely.
    const int32_t run = layer.runFromPosition(position);
    if (layer.runEnd(run) < position + length)
        return;
    const OutlineItemValue there = layer.itemAt(run);
    // Both fields are tested, as code 0 with a serial is a real item: a line of language 0 without
    // a region.
    const bool empty = there.code == 0 && there.serial == 0;
    const bool capture = (code & kSymbolCaptureBits) != 0;
    // A whole part needs empty ground, so the first symbol written there stays, and a capture
    // needs an item beneath it.
    if (capture == empty)
        return;
    uint32_t serial = there.serial;
    if (!capture) {
        // A closing part of pairing 1 reuses the current serial. This works because
        // collectSymbols() writes it directly after its opening part, with no other symbol in
        // between, and treeBySyntax() later pairs the two by that number.
        const bool closingPart = ((code >> 28) & 3) == 1 && ((code >> 30) & 3) == 3;
        if (!closingPart)
            ++serial_;
        serial = serial_;
    }
    layer.fill(position, length, OutlineItemValue{code, serial});
}

// Prefix tokens are matched nearest first, walking back from the anchor; one
// blank stretch of plain text of the anchor's language may stand between.
int32_t DocumentOutline::matchPrefix(int32_t run, uint32_t code, Outline& rules, const OutlineRegionRule& region)
{
    Q_UNUSED(rules);
    const AdaptiveRunStyles& store = layers_->matchStore();
    // Gives the first run of the token before r, or -1 when r is 0, which the callers treat as a
    // failed match.
    auto previousStart = [&](int32_t r) {
        --r;
        while (r > 0 && !isTokenStart(r, layers_->tokenCodeOfRun(r)))
            --r;
        return r;
    };
    int32_t at = run;
    for (const OutlineRule* wanted : region.prefix) {
        int32_t r = previousStart(at);
        if (r < 0)
            return -1;
        uint32_t token = layers_->tokenCodeOfRun(r);
        // Plain text is skipped at most once per wanted token and only if blank: "name (" can
        // match where "name x (" does not. At run 0 there is nothing before the blank, so it is
        // left to fail the test below.
        if (symbolKind(token) == RuleMask && symbolLanguage(token) == symbolLanguage(code) && r > 0) {
            if (!document_.isRangeBlank(store.runStart(r), store.runEnd(tokenEnd(r))))
                return -1;
            r = previousStart(r);
            if (r < 0)
                return -1;
            token = layers_->tokenCodeOfRun(r);
        }
        if (symbolLanguage(token) != symbolLanguage(code) || symbolKind(token) != RulePattern ||
            symbolRule(token) != wanted->index())
            return -1;
        at = r;
    }
    // With an empty prefix this is the anchor itself; otherwise it is the first run of the
    // farthest prefix token.
    return at;
}

// Mirrors matchPrefix() going forward, with the tokens of region.suffix in text order. The result
// is the first run of the last matched token, or run itself for an empty suffix, and -1 on
// failure.
int32_t DocumentOutline::matchSuffix(int32_t run, uint32_t code, Outline& rules, const OutlineRegionRule& region)
{
    Q_UNUSED(rules);
    const AdaptiveRunStyles& store = layers_->matchStore();
    int32_t at = run;
    for (const OutlineRule* wanted : region.suffix) {
        // Steps over all runs of the current token, since a capture within it would otherwise be
        // read as the next token.
        int32_t r = tokenEnd(at) + 1;
        if (r >= store.runCount())
            return -1;
        uint32_t token = layers_->tokenCodeOfRun(r);
        if (symbolKind(token) == RuleMask && symbolLanguage(token) == symbolLanguage(code)) {
            if (!document_.isRangeBlank(store.runStart(r), store.runEnd(tokenEnd(r))))
                return -1;
            r = tokenEnd(r) + 1;
            if (r >= store.runCount())
                return -1;
            token = layers_->tokenCodeOfRun(r);
        }
        if (symbolLanguage(token) != symbolLanguage(code) || symbolKind(token) != RulePattern ||
            symbolRule(token) != wanted->index())
            return -1;
        at = r;
    }
    return at;
}

// The closing token of a block's opening token: block tokens nest on a stack;
// an isolable rule nests only with itself and the others pass over it. Ends
// found for inner blocks on the way are kept for this rebuild.
int32_t DocumentOutline::blockEnd(int32_t run, uint32_t code, Outline& rules)
{
    if (symbolKind(code) != RuleBlock && symbolKind(code) != RuleBranchedBlock)
        return -1;
    auto cached = blockEnds_.find(run);
    if (cached != blockEnds_.end())
        return cached->second;
    const AdaptiveRunStyles& store = layers_->matchStore();
    const int language = symbolLanguage(code);
    const bool isolable = rules.rules[static_cast<size_t>(symbolRule(code))]->has(OutlineRule::Isolable);
    std::vector<std::pair<int32_t, int>> stack{{run, symbolRule(code)}};
    int32_t answer = -1;
    for (int32_t r = run + 1; r < store.runCount() && !stack.empty(); ++r) {
        // A block left open (a brace early in a text of megabytes) is walked
        // to the end of the store: a stop is looked for as the walk goes.
        const int64_t walked = blockRunsWalked_.load(std::memory_order_relaxed) + 1;
        // The count carries on across calls, so many short walks reach a check as surely as one
        // long walk; every 256th run asks. Load and store are separate steps, so this counts
        // correctly with a single writing thread only.
        blockRunsWalked_.store(walked, std::memory_order_relaxed);
        // Leaves before anything is cached, so an interrupted search is not remembered as an open
        // block.
        if ((walked & 0xFF) == 0 && cancelled())
            return -1;
        const uint32_t token = layers_->tokenCodeOfRun(r);
        const uint8_t kind = symbolKind(token);
        if ((kind != RuleBlock && kind != RuleBranchedBlock) || !isTokenStart(r, token))
            continue;
        // Tokens of a higher language number are passed over as embedded text, while a lower
        // number means the surrounding language has resumed and the block cannot close any more.
        if (symbolLanguage(token) > language)
            continue;
        if (symbolLanguage(token) < language)
            break;
        const int rule = symbolRule(token);
        const bool relevant = isolable ? rule == symbolRule(code)
                                       : !rules.rules[static_cast<size_t>(rule)]->has(OutlineRule::Isolable);
        if (!relevant)
            continue;
        if (symbolSlot(token) == SlotBegin) {
            stack.emplace_back(r, rule);
            continue;
        }
        // Crossed blocks end the search: in "{ ( }" the brace meets an open parenthesis, and both
        // openings are recorded as unclosed.
        if (stack.back().second != rule)
            break;
        const int32_t opened = stack.back().first;
        stack.pop_back();
        // A middle token also answers here, so for a branched block the result is its next branch
        // and not necessarily its end.
        if (stack.empty()) {
            answer = r;
            break;
        }
        // For "{ { } }" the outer search stores the inner brace's partner on the way. That answer
        // holds for a later call because both searches consider the same set of rules.
        blockEnds_[opened] = r;
        if (symbolSlot(token) == SlotMiddle)
            stack.emplace_back(r, rule);
    }
    // What is still open gets -1, so later calls for those runs do not walk the text again.
    for (const auto& open : stack)
        blockEnds_.emplace(open.first, -1);
    blockEnds_[run] = answer;
    return answer;
}

// Gathers the tokens of the tag around run in text order, whichever of them run is, and classifies
// the tag. The list is filled even for some failures, so callers must look at the result first.
DocumentOutline::TagResult DocumentOutline::readTag(int32_t run, TokenList* tokens, Outline& rules)
{
    tokens->clear();
    const AdaptiveRunStyles& store = layers_->matchStore();
    const uint32_t code = layers_->tokenCodeOfRun(run);
    if (symbolKind(code) != RuleTag)
        return TagInvalid;
    const int language = symbolLanguage(code);
    tokens->emplace_back(run, code);
    bool invalid = false;
    // False without stop means the run is just passed over: embedded language, other kinds or the
    // later runs of a token. A tag token of another rule stops the scan and spoils the tag.
    auto admit = [&](int32_t r, uint32_t token, bool* stop) {
        *stop = false;
        if (symbolLanguage(token) > language || symbolKind(token) != RuleTag || !isTokenStart(r, token))
            return false;
        if (symbolRule(token) != symbolRule(code)) {
            invalid = true;
            *stop = true;
            return false;
        }
        return true;
    };
    if (symbolSlot(code) != SlotBegin) {
        for (int32_t r = run - 1; r >= 0; --r) {
            const uint32_t token = layers_->tokenCodeOfRun(r);
            if (symbolLanguage(token) < language)
                break;
            bool stop = false;
            if (!admit(r, token, &stop)) {
                if (stop)
                    break;
                continue;
            }
            // An end token on the way back belongs to an earlier tag, so this one has no beginning
            // and fails the check below.
            if (symbolSlot(token) == SlotEnd)
                break;
            tokens->insert(tokens->begin(), {r, token});
            if (symbolSlot(token) == SlotBegin)
                break;
        }
    }
    if (symbolSlot(code) != SlotEnd && !invalid) {
        // While matching has not reached the end of the text, the missing tokens may still come,
        // so running into the unmatched part is reported as incomplete rather than invalid.
        const bool partial = progress() < document_.length();
        const int32_t scanEndRun = store.runFromPosition(progress());
        for (int32_t r = tokenEnd(run) + 1; r < store.runCount(); ++r) {
            if (partial && r >= scanEndRun)
                return TagIncomplete;
            const uint32_t token = layers_->tokenCodeOfRun(r);
            if (symbolLanguage(token) < language)
                break;
            bool stop = false;
            if (!admit(r, token, &stop)) {
                if (stop)
                    break;
                continue;
            }
            if (symbolSlot(token) == SlotBegin)
                break;
            tokens->emplace_back(r, token);
            if (symbolSlot(token) == SlotEnd)
                break;
        }
    }
    if (invalid)
        return TagInvalid;
    if (tokens->size() < 2 || symbolSlot(tokens->front().second) != SlotBegin ||
        symbolSlot(tokens->back().second) != SlotEnd)
        return TagInvalid;
    // Take a rule with "<" as begin, "/" as close, "b" as keyword and ">" as end: "</b>" counts
    // one name and gets the closing form. The two outer tokens are left out of the loop, and two
    // form tokens in one tag make it invalid.
    int names = 0;
    int form = -1;
    for (size_t i = 1; i + 1 < tokens->size(); ++i) {
        const uint8_t slot = symbolSlot((*tokens)[i].second);
        if (slot == SlotKeyword) {
            ++names;
            continue;
        }
        const int thisForm = slot == SlotOpen ? TagOpening : slot == SlotSelf ? TagSelfClosing
                                                           : slot == SlotClose ? TagClosing : -1;
        if (thisForm < 0)
            continue;
        if (form >= 0)
            return TagInvalid;
        form = thisForm;
    }
    if (form < 0) {
        // Without a form token the tag counts as opening, unless the rule has a token of its own
        // for that, which is then required.
        if (rules.rules[static_cast<size_t>(symbolRule(code))]->has(OutlineRule::HasOpen))
            return TagInvalid;
        form = TagOpening;
    }
    // Only a self-closing tag may lack a name, as the others need one to be paired.
    if (names == 0 && form != TagSelfClosing)
        return TagNameless;
    if (names > 1)
        return TagInvalid;
    return static_cast<TagResult>(form);
}

// Returns the text of the first keyword token with all its runs, or an empty array if the tag has
// none.
QByteArray DocumentOutline::tagName(const TokenList& tokens) const
{
    const AdaptiveRunStyles& store = layers_->matchStore();
    for (const auto& token : tokens) {
        if (symbolSlot(token.second) == SlotKeyword)
            return QByteArray::fromStdString(
                document_.textRange(store.runStart(token.first), store.runEnd(tokenEnd(token.first))));
    }
    return QByteArray();
}

// The closing tag of an opening tag: tags nest on a stack of (rule, name); a
// closing tag must match the innermost open one. On success tokens holds it.
bool DocumentOutline::findTagClose(uint32_t code, TokenList* tokens, Outline& rules)
{
    const Language* language = languageByIndex(symbolLanguage(code));
    if (!language)
        return false;
    const Qt::CaseSensitivity sensitivity = language->caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const AdaptiveRunStyles& store = layers_->matchStore();
    // For "<a><b></b></a>" the stack goes a, then a b, then a, then empty, and the last tag is the
    // answer. In "<a><b></a>" the closing name meets b on top and the search fails.
    std::vector<std::pair<int, QByteArray>> stack{{symbolRule(code), tagName(*tokens)}};
    for (int32_t r = tokenEnd(tokens->back().first) + 1; r < store.runCount(); ++r) {
        const uint32_t token = layers_->tokenCodeOfRun(r);
        if (symbolLanguage(token) > symbolLanguage(code))
            continue;
        if (symbolLanguage(token) < symbolLanguage(code))
            return false;
        if (symbolKind(token) != RuleTag || !isTokenStart(r, token))
            continue;
        TokenList tag;
        const TagResult result = readTag(r, &tag, rules);
        if (result == TagOpening) {
            stack.emplace_back(symbolRule(tag.front().second), tagName(tag));
        } else if (result == TagClosing) {
            const QByteArray name = tagName(tag);
            // Names are compared as decoded text, so that ignoring case works for letters outside
            // ASCII too.
            if (stack.back().first != symbolRule(tag.front().second) ||
                QString::fromUtf8(stack.back().second).compare(QString::fromUtf8(name), sensitivity) != 0)
                return false;
            stack.pop_back();
            if (stack.empty()) {
                *tokens = tag;
                return true;
            }
        } else if (result != TagSelfClosing) {
            // Nameless, incomplete and invalid tags end the search, since the nesting after them
            // is unknown.
            return false;
        }
        // Jumps to the end of the tag just read, so its inner tokens do not each call readTag()
        // again.
        r = std::max(r, tokenEnd(tag.back().first));
    }
    return false;
}

} // namespace Lang
