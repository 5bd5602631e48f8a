// The region pass of the fold engine: pairs the token marks of each language
// run into candidate regions (a single token with its suffix, a begin with
// its end, an opening tag with its closing tag, the links of a chain) and
// writes them into the region marks, where the layer pass finds them.
#include "lang/features/DocumentFold.h"

#include "lang/features/Fold.h"
#include "lang/features/FoldLayers.h"
#include "lang/features/TokenClassStore.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/document/TaskLeftovers.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/RunStyles.h"

namespace Lang {

namespace {

// The unpacked form of a token code. Its kind and slot lie in bits that a span code uses for the
// part and the closed flag, so the two kinds of code must not be mixed.
struct FoldTokenFields {
    int language;
    int rule;
    uint8_t kind;
    uint8_t slot;
};

// Language 1, rule 2, kind 3 and slot 1 are packed as 1 + 64 + 49152 + 131072 = 180289, and the
// shifts here take them apart again.
FoldTokenFields foldFieldsOf(uint32_t code)
{
    return FoldTokenFields{static_cast<int>(code & 0x1F), static_cast<int>((code >> 5) & 0x1FF),
                           static_cast<uint8_t>((code >> 14) & 7), static_cast<uint8_t>((code >> 17) & 7)};
}

} // namespace

// Starts from empty marks, pairs the tokens run by run, then hands over to buildLayers. The marks
// hold indices into spans_, so both are reset together and released together after the layers are
// built.
void DocumentFold::buildRegions()
{
    regionMarks_ = std::make_unique<Uint64RunStyles>(document_.length());
    spans_.clear();
    // The pairs are keyed by token run numbers, which a new scan can shift, so they hold for one
    // pass.
    endMatches_.clear();
    regionSerial_ = 1;
    const int32_t runs = tokenClasses_ ? tokenClasses_->languageRunCount() : 1;
    for (int32_t run = 0; run < runs; ++run) {
        if (cancelled())
            break;
        const int languageIndex = tokenClasses_ ? tokenClasses_->classAt(run) & 0x1F : 0;
        Fold* rules = rulesOf(languageIndex);
        const int64_t start = tokenClasses_ ? tokenClasses_->languageRunStart(run) : 0;
        const int64_t end = tokenClasses_ ? tokenClasses_->languageRunEnd(run) : document_.length();
        if (rules && rules->hasRegions() && start < end)
            markRegions(languageIndex, *rules, start, end);
    }
    // An interrupted pass builds no layers from its incomplete candidates, and the published ones
    // stay.
    if (!interrupted_)
        buildLayers();
    releaseRegionPass();
}

void DocumentFold::releaseRegionPass()
{
    // The marks and the pairs are as big as the stretch the pass walked (the
    // whole text at worst): freeing them here would keep the keystroke that
    // stopped the pass waiting for it. The spans keep their room for the next pass.
    TaskLeftovers::release(std::move(regionMarks_));
    TaskLeftovers::releaseContents(endMatches_);
    spans_.clear();
}

// Accepts a span if it is not empty and lies wholly within one free stretch, so candidates do not
// overlap and the first one placed wins. False tells markRegions to drop the candidate.
bool DocumentFold::placeSpan(const Span& span)
{
    if (span.end <= span.start)
        return false;
    const int32_t run = regionMarks_->runFromPosition(span.start);
    if (regionMarks_->valueOfRun(run) != 0 || regionMarks_->runEnd(run) < span.end)
        return false;
    spans_.push_back(span);
    // Stores the count after the push, that is the index plus one: the first span is written as 1
    // and read back as spans_[0].
    regionMarks_->fillRange(span.start, spans_.size(), span.end - span.start);
    return true;
}

// Walks the tokens of one language run and tries the region rules anchored at each. A rule whose
// prefix or suffix does not fit gives way to the next rule with the same anchor; the first that
// fits, or whose span cannot be placed, ends the search for that token.
void DocumentFold::markRegions(int languageIndex, Fold& rules, int64_t start, int64_t end)
{
    const AdaptiveRunStyles& marks = layers_->tokenMarks();
    const int32_t last = marks.runFromPosition(std::max(start, end - 1));
    // These three limit which tokens may open a region: up to headEnd the text belongs to a head,
    // up to opaqueEnd to an opaque region, and opaqueOpen says that an opaque region without an
    // end covers the rest of the run.
    int64_t headEnd = -1;
    int64_t opaqueEnd = -1;
    bool opaqueOpen = false;
    for (int32_t run = marks.runFromPosition(start); run <= last; ++run) {
        if (countStep())
            return;
        const FoldTokenFields token = foldFieldsOf(tokenCodeOfRun(run));
        if (token.kind <= RuleMask || token.language != languageIndex || token.rule >= int(rules.rules.size()))
            continue;
        // Branched blocks and scopes can start a candidate from their begin, middle or end token.
        // The other kinds do so from the begin token, and their ends are looked up from there.
        const bool anySlot = token.kind == RuleBranchedBlock || token.kind == RuleScope;
        if (!(token.slot == SlotBegin || (anySlot && (token.slot == SlotMiddle || token.slot == SlotEnd))))
            continue;
        const int64_t at = marks.runStart(run);
        const bool restricted = at < headEnd || at < opaqueEnd || opaqueOpen;
        // Patterns and scopes are still marked inside heads and opaque regions; blocks, tags and
        // chains are not.
        if (restricted && token.kind != RulePattern && token.kind != RuleScope)
            continue;
        const FoldRule* rule = rules.rules[static_cast<size_t>(token.rule)].get();
        // Starts at 1, so no span made here has region 0. spanStartingOnLine relies on this when
        // it passes over region 0.
        for (size_t r = 1; r < rules.regions.size(); ++r) {
            const FoldRegionRule& region = *rules.regions[r];
            if (region.anchor != rule)
                continue;
            Span span;
            span.language = static_cast<uint8_t>(languageIndex);
            span.rule = static_cast<uint16_t>(token.rule);
            span.region = static_cast<uint16_t>(region.index());
            span.anchorKind = token.kind;
            span.isolable = rule->has(FoldRule::Isolable);
            span.serial = regionSerial_;
            int64_t candidateEnd = -1;
            bool open = false;
            if (token.kind == RulePattern || token.kind == RuleScope) {
                const int32_t suffix = matchSuffix(run, languageIndex, region);
                if (suffix < 0)
                    continue;
                span.start = at;
                span.end = marks.runEnd(suffix);
                if (!placeSpan(span))
                    break;
                candidateEnd = span.end;
            } else if (token.kind == RuleBlock || token.kind == RuleTag) {
                int32_t headLast = run;
                int32_t tailFirst = -1;
                int32_t tailLast = -1;
                if (token.kind == RuleTag) {
                    const FoldTag tag = classifyTag(run, languageIndex, rules);
                    if (tag.form == FoldTag::Closing || tag.form == FoldTag::Invalid ||
                        (tag.form != FoldTag::SelfClosing && tag.name.isEmpty()))
                        break;
                    headLast = tag.last;
                    const int32_t prefix = matchPrefix(run, languageIndex, region);
                    if (prefix < 0)
                        continue;
                    // A self-closing tag is complete in itself and becomes a single span from its
                    // prefix to its suffix. The serial and the opaque end are updated here,
                    // because the break skips the common code below.
                    if (tag.form == FoldTag::SelfClosing) {
                        const int32_t suffix = matchSuffix(tag.last, languageIndex, region);
                        if (suffix < 0)
                            continue;
                        span.start = marks.runStart(prefix);
                        span.end = marks.runEnd(suffix);
                        if (!placeSpan(span))
                            break;
                        candidateEnd = span.end;
                        ++regionSerial_;
                        // Continues behind the tag and its suffix, whose tokens are already
                        // covered.
                        run = std::max(run, suffix);
                        if (region.opaque())
                            opaqueEnd = std::max(opaqueEnd, candidateEnd);
                        break;
                    }
                    const FoldTag close = findTagClose(tag, languageIndex, rules);
                    if (close.form == FoldTag::Closing) {
                        tailFirst = close.first;
                        // If the suffix does not follow the closing tag, tailLast stays at -1 and
                        // the region counts as open, just as without a closing tag.
                        tailLast = matchSuffix(close.last, languageIndex, region);
                    }
                    span.start = marks.runStart(prefix);
                } else {
                    const int32_t prefix = matchPrefix(run, languageIndex, region);
                    if (prefix < 0)
                        continue;
                    tailFirst = matchingEnd(run, languageIndex, rules);
                    if (tailFirst >= 0)
                        tailLast = matchSuffix(tailFirst, languageIndex, region);
                    span.start = marks.runStart(prefix);
                }
                // The pair's first span covers the head alone, from the prefix to the end of the
                // begin token or tag. Its tail is a span of its own, so that text in between stays
                // free for nested candidates.
                span.end = marks.runEnd(headLast);
                span.shape = Span::Pair;
                span.role = Span::Head;
                if (!placeSpan(span))
                    break;
                headEnd = span.end;
                candidateEnd = span.end;
                if (tailFirst >= 0 && tailLast >= 0) {
                    // The copy carries the serial of the head, by which layerPairs brings the two
                    // together again.
                    Span tail = span;
                    tail.start = marks.runStart(tailFirst);
                    tail.end = marks.runEnd(tailLast);
                    tail.role = Span::Tail;
                    if (placeSpan(tail))
                        candidateEnd = tail.end;
                } else {
                    // No usable end was found, so the head stands alone. layerPairs leaves it on
                    // the stack until a mark that does not match, or the end of the block, closes
                    // it.
                    open = true;
                }
            } else {
                // A chain: each link stands alone; the layer pass joins them.
                span.shape = Span::Chain;
                // The prefix is asked of the first link and the suffix of the last; middle links
                // stand for themselves.
                if (token.slot == SlotBegin) {
                    const int32_t prefix = matchPrefix(run, languageIndex, region);
                    if (prefix < 0)
                        continue;
                    span.start = marks.runStart(prefix);
                    span.end = marks.runEnd(run);
                    span.role = Span::Head;
                } else if (token.slot == SlotMiddle) {
                    span.start = at;
                    span.end = marks.runEnd(run);
                    span.role = Span::Middle;
                } else {
                    const int32_t suffix = matchSuffix(run, languageIndex, region);
                    if (suffix < 0)
                        continue;
                    span.start = at;
                    span.end = marks.runEnd(suffix);
                    span.role = Span::Tail;
                }
                if (!placeSpan(span))
                    break;
                if (span.role != Span::Tail)
                    headEnd = span.end;
                candidateEnd = span.end;
            }
            // The next candidate needs a serial of its own, or layerPairs could join a tail to the
            // wrong head.
            ++regionSerial_;
            if (region.opaque()) {
                // For a closed region this reaches to the end of its tail. An open one has just
                // its head as candidateEnd, which is why opaqueOpen is needed as well.
                opaqueEnd = std::max(opaqueEnd, candidateEnd);
                opaqueOpen = opaqueOpen || open;
            }
            break;
        }
    }
}

// Prefix rules are matched nearest first, walking back from the anchor; one
// blank stretch of plain text may stand between two tokens.
int32_t DocumentFold::matchPrefix(int32_t run, int languageIndex, const FoldRegionRule& region)
{
    // Returns the first run of the prefix, or the anchor itself if the rule has none, and -1 if a
    // token is missing. With the anchor at run 10, blanks at 9 and 7 and fitting patterns at 8 and
    // 6, the result is 6.
    const AdaptiveRunStyles& marks = layers_->tokenMarks();
    int32_t at = run;
    for (const FoldRule* wanted : region.prefix) {
        int32_t r = at - 1;
        if (r > 0) {
            const FoldTokenFields gap = foldFieldsOf(tokenCodeOfRun(r));
            // Plain text of the same language between two tokens may be blanks and nothing else. A
            // gap in another language is not stepped over and fails the token test below.
            if (gap.kind == RuleMask && gap.language == languageIndex) {
                if (!document_.isRangeBlank(marks.runStart(r), marks.runEnd(r)))
                    return -1;
                --r;
            }
        }
        if (r < 0)
            return -1;
        const FoldTokenFields token = foldFieldsOf(tokenCodeOfRun(r));
        if (token.kind != RulePattern || token.language != languageIndex || token.rule != wanted->index())
            return -1;
        at = r;
    }
    return at;
}

int32_t DocumentFold::matchSuffix(int32_t run, int languageIndex, const FoldRegionRule& region)
{
    // The mirror of matchPrefix: it walks forward and returns the last run of the suffix, or the
    // given run if the rule asks for none. Callers take the end of that run as the region's end.
    const AdaptiveRunStyles& marks = layers_->tokenMarks();
    int32_t at = run;
    for (const FoldRule* wanted : region.suffix) {
        int32_t r = at + 1;
        if (r < marks.runCount()) {
            const FoldTokenFields gap = foldFieldsOf(tokenCodeOfRun(r));
            if (gap.kind == RuleMask && gap.language == languageIndex) {
                if (!document_.isRangeBlank(marks.runStart(r), marks.runEnd(r)))
                    return -1;
                ++r;
            }
        }
        if (r >= marks.runCount())
            return -1;
        const FoldTokenFields token = foldFieldsOf(tokenCodeOfRun(r));
        if (token.kind != RulePattern || token.language != languageIndex || token.rule != wanted->index())
            return -1;
        at = r;
    }
    return at;
}

// The end token of a begin token: block tokens nest on a stack, each end
// closing the innermost begin of its own rule; an isolable rule nests only
// with itself, and the others ignore it. Every pair met is remembered.
int32_t DocumentFold::matchingEnd(int32_t run, int languageIndex, Fold& rules)
{
    // One walk from an outer begin also settles the begins nested in it, so those are answered
    // from here without walking again. A stored -1 is a valid answer as well: the begin has no
    // end.
    auto cached = endMatches_.find(run);
    if (cached != endMatches_.end())
        return cached->second;
    const AdaptiveRunStyles& marks = layers_->tokenMarks();
    const FoldTokenFields begin = foldFieldsOf(tokenCodeOfRun(run));
    const bool isolable = rules.rules[static_cast<size_t>(begin.rule)]->has(FoldRule::Isolable);
    std::vector<std::pair<int32_t, int>> stack{{run, begin.rule}};
    int32_t match = -1;
    for (int32_t r = run + 1; r < marks.runCount() && !stack.empty(); ++r) {
        if (countStep())
            break;
        const FoldTokenFields token = foldFieldsOf(tokenCodeOfRun(r));
        // Deeper languages are embedded text and are skipped, while a lower index means that the
        // block of this language has ended and no end can follow.
        if (token.kind <= RuleMask || token.language > languageIndex)
            continue;
        if (token.language < languageIndex)
            break;
        if (token.kind != RuleBlock && token.kind != RuleBranchedBlock)
            continue;
        const bool tokenIsolable = rules.rules[static_cast<size_t>(token.rule)]->has(FoldRule::Isolable);
        // From an isolable begin, tokens of other rules are ignored; from any other begin,
        // isolable tokens are.
        if (isolable ? token.rule != begin.rule : tokenIsolable)
            continue;
        if (token.slot == SlotBegin) {
            stack.emplace_back(r, token.rule);
            continue;
        }
        if (token.slot != SlotMiddle && token.slot != SlotEnd)
            continue;
        // An end that does not fit the innermost begin stops the walk, and the begins still on the
        // stack stay without an end.
        if (stack.back().second != token.rule)
            break;
        const int32_t opened = stack.back().first;
        stack.pop_back();
        endMatches_[opened] = r;
        if (stack.empty()) {
            match = r;
            break;
        }
        // A middle token closes the part before it and opens the next one, so it goes back on the
        // stack under its own run.
        if (token.slot == SlotMiddle)
            stack.emplace_back(r, token.rule);
    }
    // Also covers a walk that stopped early: the begins left over are remembered as having no end.
    // emplace leaves pairs already stored as they are.
    for (const auto& left : stack)
        endMatches_.emplace(left.first, -1);
    endMatches_[run] = match;
    return match;
}

// A tag is the run of one tag rule's tokens from its begin token to its end
// token; its form comes from the open, self and close tokens among them and
// its name from its keyword token.
DocumentFold::FoldTag DocumentFold::classifyTag(int32_t run, int languageIndex, Fold& rules)
{
    // Accepts a run anywhere in the tag: it walks back to the begin token if it is not there yet,
    // then forward to the end token, collecting run and slot in text order. The name and form are
    // read from what lies between.
    const AdaptiveRunStyles& marks = layers_->tokenMarks();
    FoldTag tag;
    const FoldTokenFields at = foldFieldsOf(tokenCodeOfRun(run));
    std::vector<std::pair<int32_t, uint8_t>> tokens{{run, at.slot}};
    bool invalid = false;
    if (at.slot != SlotBegin) {
        for (int32_t r = run - 1; r >= 0; --r) {
            const FoldTokenFields token = foldFieldsOf(tokenCodeOfRun(r));
            if (token.kind <= RuleMask || token.language > languageIndex)
                continue;
            if (token.language < languageIndex || token.kind != RuleTag)
                break;
            // A token of another tag rule inside the tag makes it unusable, whichever way the walk
            // goes.
            if (token.rule != at.rule) {
                invalid = true;
                break;
            }
            if (token.slot == SlotEnd)
                break;
            tokens.insert(tokens.begin(), {r, token.slot});
            if (token.slot == SlotBegin)
                break;
        }
    }
    if (at.slot != SlotEnd && !invalid) {
        for (int32_t r = run + 1; r < marks.runCount() && marks.runStart(r) < progress(); ++r) {
            const FoldTokenFields token = foldFieldsOf(tokenCodeOfRun(r));
            if (token.kind <= RuleMask || token.language > languageIndex)
                continue;
            if (token.language < languageIndex || token.kind != RuleTag)
                break;
            if (token.rule != at.rule) {
                invalid = true;
                break;
            }
            if (token.slot == SlotBegin)
                break;
            tokens.emplace_back(r, token.slot);
            if (token.slot == SlotEnd)
                break;
        }
    }
    // A tag needs both its begin and its end token. Without them the tag is returned with name,
    // rule, first and last unfilled.
    if (invalid || tokens.size() < 2 || tokens.front().second != SlotBegin || tokens.back().second != SlotEnd)
        return tag;
    int keywords = 0;
    int forms = 0;
    tag.form = FoldTag::Opening;
    // Leaves out the first and last token, which are the begin and the end just checked.
    for (size_t i = 1; i + 1 < tokens.size(); ++i) {
        switch (tokens[i].second) {
        case SlotKeyword:
            if (++keywords == 1)
                tag.name = QByteArray::fromStdString(
                    document_.textRange(marks.runStart(tokens[i].first), marks.runEnd(tokens[i].first)));
            break;
        case SlotOpen:
            ++forms;
            break;
        case SlotSelf:
            ++forms;
            tag.form = FoldTag::SelfClosing;
            break;
        case SlotClose:
            ++forms;
            tag.form = FoldTag::Closing;
            break;
        default:
            break;
        }
    }
    const FoldRule& rule = *rules.rules[static_cast<size_t>(at.rule)];
    // One form token at most is allowed: a close token alone gives a closing tag, while close and
    // self together make two forms and an invalid tag. If the rule has an open token, a tag
    // without any form token is invalid too.
    if (keywords > 1 || forms > 1 || (forms == 0 && rule.has(FoldRule::HasOpen))) {
        tag.form = FoldTag::Invalid;
        return tag;
    }
    tag.rule = at.rule;
    tag.first = tokens.front().first;
    tag.last = tokens.back().first;
    return tag;
}

// The closing tag of an opening tag: tags of the language nest on a stack of
// (rule, name); a closing tag must match the innermost open one.
DocumentFold::FoldTag DocumentFold::findTagClose(const FoldTag& open, int languageIndex, Fold& rules)
{
    // For tags a, b, closing b, closing a, the stack goes from a to a, b and back to a, and the
    // last tag empties it and is returned.
    const AdaptiveRunStyles& marks = layers_->tokenMarks();
    Language* language = languageByIndex(languageIndex);
    // Tag names are compared as the language asks, so with case-insensitive languages a closing
    // tag may differ in case from its opening one.
    const Qt::CaseSensitivity sensitivity = language->caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::vector<std::pair<int, QByteArray>> stack{{open.rule, open.name}};
    for (int32_t r = open.last + 1; r < marks.runCount(); ++r) {
        const FoldTokenFields token = foldFieldsOf(tokenCodeOfRun(r));
        if (token.kind <= RuleMask || token.language > languageIndex)
            continue;
        if (token.language < languageIndex)
            break;
        if (token.kind != RuleTag || token.slot != SlotBegin)
            continue;
        const FoldTag tag = classifyTag(r, languageIndex, rules);
        // A tag that cannot be read ends the search, since the nesting after it is unknown.
        if (tag.form == FoldTag::Invalid || (tag.form != FoldTag::SelfClosing && tag.name.isEmpty()))
            break;
        // Jumps to the tag's end token, so the loop goes on behind it. A self-closing tag changes
        // nothing on the stack.
        r = tag.last;
        if (tag.form == FoldTag::Opening) {
            stack.emplace_back(tag.rule, tag.name);
        } else if (tag.form == FoldTag::Closing) {
            if (stack.back().first != tag.rule ||
                QString::fromUtf8(stack.back().second).compare(QString::fromUtf8(tag.name), sensitivity) != 0)
                break;
            stack.pop_back();
            if (stack.empty())
                return tag;
        }
    }
    // No matching tag was found. markRegions tests the form for Closing and otherwise treats the
    // region as open.
    return FoldTag();
}

} // namespace Lang
