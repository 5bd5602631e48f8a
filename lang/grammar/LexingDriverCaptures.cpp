// The tokenizer's words for tokens with captures, end patterns that follow
// their begin match, and scope names taken from the matched text.

#include "lang/grammar/LexingDriver.h"

#include "lang/grammar/CaptureText.h"
#include "lang/grammar/GrammarPatterns.h"
#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/GrammarRuleTable.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/RegexFacade.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/PackedInteger.h"

#include <algorithm>

namespace Lang {

bool LexingDriver::opensInsideItself(const GrammarRule* rule)
{
    // Rules named from their begin match share their base rule's body.
    const auto& children = rule->body->children;
    return std::any_of(children.begin(), children.end(),
                       [rule](const GrammarRule* child) { return child->body == rule->body; });
}

LexingDriver::Groups LexingDriver::currentGroups() const
{
    Groups groups;
    const int count = matchResultCount(*context_);
    groups.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int g = 0; g < count; ++g)
        groups.emplace_back(regexGroupStart(*context_, g), regexGroupEnd(*context_, g));
    return groups;
}

LexingDriver::StoredSpan LexingDriver::storedSpan(int64_t start, int64_t end)
{
    StoredSpan span;
    SpinLockGuard guard(lock());
    const AdaptiveRunStyles& store = styles();
    int32_t run = store.runFromPosition(start);
    span.edges = store.runStart(run) == start;
    for (const int32_t count = store.runCount(); run < count; ++run) {
        const int64_t runEnd = store.runEnd(run);
        span.runs.emplace_back(std::min(runEnd, end), store.valueOfRun(run));
        if (runEnd >= end) {
            span.edges = span.edges && runEnd == end;
            break;
        }
    }
    return span;
}

bool LexingDriver::writeToken(GrammarRule* rule, LexFrameStack& stack, int mode, int64_t start, int64_t length,
                              int64_t end)
{
    if (length <= 0)
        return false;
    if (pendingCount_ > 0)
        flushContent();
    // An end token below a frame of its own rule has the words it would have
    // with that frame closed as well: agreeing words there do not show that
    // the frames agree, so the lexing goes on past it. The stored token may
    // have been such a one too ("}" that closed an inner block, where the
    // new one closes the outer): so no end of a rule that opens inside
    // itself shows the frames; the words after it do. (Within the stretch
    // nothing is compared, so the children are looked at only past it.)
    const bool showsFrames =
        !(mode == 3 && (stack.back()->rule == rule || (start + length > end && opensInsideItself(rule))));
    if (const std::vector<CaptureRuleEntry>* captures = rule->capturesFor(mode)) {
        // Past the stretch being re-lexed, a token whose words all came out
        // as stored, between the same edges, is where the lexing has met
        // the old: its pieces are written unchecked, so the whole is
        // compared here (else every such token would keep the lexing going).
        const bool compares = start + length > end && showsFrames;
        const StoredSpan before = compares ? storedSpan(start, start + length) : StoredSpan();
        // A group in a look-ahead colours text past the token, which the
        // lexing after the token writes over. A relex may stop at the token:
        // the words there are put back as they were, so that what comes next
        // is compared with the stored words, and a stop keeps them.
        const int64_t reach = captureDepth_ == 0 ? capturesReach(*captures, start + length) : start + length;
        const StoredSpan beyond = reach > start + length ? storedSpan(start + length, reach) : StoredSpan();
        // The paths of the captures go through the token's rule.
        const bool pushed = stack.back()->rule != rule;
        if (pushed)
            stack.push_back(std::make_unique<LexFrame>(start, nullptr, rule));
        writeCaptures(*captures, stack, mode, start, length, end);
        if (pushed)
            stack.pop_back();
        if (reach > start + length)
            restoreSpan(start + length, beyond);
        if (compares)
            active_ = !(before.edges && before == storedSpan(start, start + length));
        return true;
    }
    uint32_t id;
    if (stack.back()->rule == rule) {
        id = scopeIdOf(stack);
    } else {
        QByteArray suffix;
        appendPackedInteger(rule->index, suffix);
        id = scopeIdWithSuffix(stack, suffix);
    }
    writeScope(start, length, showsFrames ? end : start + length, id * 8 + static_cast<uint32_t>(mode) * 2 + 1);
    return true;
}

void LexingDriver::writeCaptures(const std::vector<CaptureRuleEntry>& captures, LexFrameStack& stack, int mode,
                                 int64_t start, int64_t length, int64_t end)
{
    // The token's groups, read once: lexing a capture's text makes matches of its own.
    const Groups groups = currentGroups();
    std::vector<CaptureEntry> entries;
    entries.reserve(captures.size());
    bool coversToken = false;
    for (const CaptureRuleEntry& capture : captures) {
        const auto group = static_cast<size_t>(capture.first);
        if (capture.first < 0 || group >= groups.size() || groups[group].first < 0)
            continue;
        entries.push_back({groups[group].first, groups[group].second, capture.second});
        if (groups[group].second - groups[group].first == length)
            coversToken = true;
    }

    const uint32_t modeBits = static_cast<uint32_t>(mode) * 2 + 1;
    // Unchecked, as every piece is: writeToken compares the whole token where
    // it may end the lexing (not below a frame of the token's own rule).
    if (!coversToken)
        writeScope(start, length, start + length, scopeIdOf(stack) * 8 + modeBits);
    size_t scanStart = 0;
    // Where the text a capture's patterns lexed ends: as in the line-based
    // format, later captures show only after it.
    int64_t lexedEnd = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        CaptureEntry& entry = entries[i];
        if (!entry.rule->isLinked() && language_)
            language_->linkRule(entry.rule);
        if (entry.rule->hasFlag(GrammarRule::NameHasCaptures))
            entry.rule = formatRule(entry.rule, groups);
        // Groups are numbered by their opening parenthesis: an earlier one that
        // ends at or after this one encloses it.
        QByteArray suffix;
        bool enclosed = false;
        for (size_t n = scanStart; n < i; ++n) {
            if (entries[n].end >= entry.end) {
                appendPackedInteger(entries[n].rule->index, suffix);
                enclosed = true;
            }
        }
        if (!enclosed)
            scanStart = i;
        const bool lexes = entry.rule->hasFlag(GrammarRule::HasChildren) && stack.size() < MaxFrameDepth;
        // A capture lexed with patterns carries the token's scope and its own, not those of captures around it.
        if (lexes)
            suffix.clear();
        appendPackedInteger(entry.rule->index, suffix);
        const int64_t from = std::max(entry.start, lexedEnd);
        if (from >= entry.end)
            continue;
        const uint32_t id = scopeIdWithSuffix(stack, suffix);
        writeScope(from, entry.end - from, entry.end, id * 8 + modeBits);
        if (lexes) {
            ++captureDepth_;
            const size_t depth = stack.size();
            stack.push_back(std::make_unique<LexFrame>(
                from, entry.rule->body ? entry.rule->body->endRegex : nullptr, entry.rule));
            lexRange(stack, stack.size(), from, entry.end, true);
            stack.resize(depth);
            --captureDepth_;
            lexedEnd = entry.end;
        }
    }
}

int64_t LexingDriver::capturesReach(const std::vector<CaptureRuleEntry>& captures, int64_t tokenEnd) const
{
    int64_t reach = tokenEnd;
    const int count = matchResultCount(*context_);
    for (const CaptureRuleEntry& capture : captures) {
        if (capture.first >= 0 && capture.first < count && regexGroupStart(*context_, capture.first) >= 0)
            reach = std::max(reach, regexGroupEnd(*context_, capture.first));
    }
    return reach;
}

void LexingDriver::restoreSpan(int64_t start, const StoredSpan& span)
{
    SpinLockGuard guard(lock());
    for (const auto& [runEnd, word] : span.runs) {
        if (runEnd > start)
            styles().fillRange(start, word, runEnd - start);
        start = runEnd;
    }
}

std::shared_ptr<DeluxeRegex> LexingDriver::compileEndPattern(const QByteArray& source, const Groups& groups)
{
    const QByteArray pattern = substituteBackReferences(source, [&](int group) -> QByteArray {
        if (group < 0 || static_cast<size_t>(group) >= groups.size())
            return QByteArray();
        const auto& span = groups[static_cast<size_t>(group)];
        if (span.first < 0 || span.second <= span.first)
            return QByteArray();
        return QByteArray::fromStdString(document_.textRange(span.first, span.second));
    });
    // The same few texts come back at frame after frame (fence marks,
    // indentation): compiling each costs more than lexing the frame.
    auto kept = endPatterns_.constFind(pattern);
    if (kept != endPatterns_.constEnd())
        return *kept;
    std::shared_ptr<DeluxeRegex> regex = compileGrammarRegex(pattern, GrammarRegexOptions);
    if (endPatterns_.size() >= MaxKeptEndPatterns)
        endPatterns_.clear();
    endPatterns_.insert(pattern, regex);
    return regex;
}

GrammarRule* LexingDriver::formatRule(GrammarRule* rule, const Groups& groups)
{
    const GroupText text = [&](int group) -> QByteArray {
        if (group < 0 || static_cast<size_t>(group) >= groups.size())
            return QByteArray();
        const auto& span = groups[static_cast<size_t>(group)];
        if (span.first < 0 || span.second <= span.first)
            return QByteArray();
        return QByteArray::fromStdString(document_.textRange(span.first, span.second));
    };
    GrammarRuleTable* table = GrammarRuleTable::instance();
    if (!table)
        return rule;
    const QByteArray name = substituteCaptureNames(rule->name, text);
    const QByteArray contentName = substituteCaptureNames(rule->contentName, text);
    GrammarRule* derived = nullptr;
    if (aheadWorker_ && rule->grammar) {
        // The grammar's share of derived rules goes to names in the order of
        // the text, as a run lexing alone meets them: a worker ahead of the
        // run takes none. A name made before is the run's as well; one not
        // made while there is room is the run's to make.
        bool room = false;
        derived = table->knownDerivedRule(rule, name, contentName, room);
        if (!derived && room && !aheadPreview_) {
            aheadNameUndecided_ = true;
            return rule;
        }
    } else {
        derived = table->derivedRule(rule, name, contentName);
    }
    if (!derived) {
        // Past the grammar's share of derived rules: the names without the captured text.
        const GroupText none = [](int) { return QByteArray(); };
        derived = table->derivedRule(rule, substituteCaptureNames(rule->name, none),
                                     substituteCaptureNames(rule->contentName, none), false);
    }
    return derived ? derived : rule;
}

} // namespace Lang
