#include "lang/features/DocumentIndent.h"

#include "lang/features/Indent.h"
#include "lang/features/TokenClassStore.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/document/TaskLeftovers.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/RegexFacade.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>
#include <mutex>

namespace Lang {

namespace {

// Plain text goes in fills of at most this length, so that a cancelled pass keeps its progress.
constexpr int64_t IndentFillLength = 0xA000;
// The most of an edit's unmarked stretch that a pass stopped by a width query
// goes on to mark: the lines of an Enter, never a file whose pass is behind.
constexpr int64_t IndentRestLength = 4096;
// Block resolutions call each other through the openers before them; this bounds the chain.
constexpr int IndentMaxDepth = 64;
// Steps of the backward walks of one query on the GUI thread: past it a walk
// ends as at the start of the text, so a huge file never stalls a keystroke.
constexpr int64_t IndentQueryBudget = 200000;
// How far before the caret a trigger may begin.
constexpr int64_t IndentTriggerReach = 4096;

uint32_t indentStateWord(int languageIndex, uint32_t itemId, int kind, int slot)
{
    return (static_cast<uint32_t>(languageIndex) & 0x1F) | ((itemId & 0xFFFFF) << 5) |
           ((static_cast<uint32_t>(kind) & 7) << 25) | ((static_cast<uint32_t>(slot) & 7) << 28);
}

} // namespace

std::unique_ptr<LanguageEngine> DocumentIndent::create(Language& language, Document& document,
                                                       TokenClassStore* classes)
{
    Indent* rules = Indent::of(language);
    if (!rules || !rules->hasNonMaskItem() || !classes)
        return nullptr;
    return std::make_unique<DocumentIndent>(language, *rules, document, classes);
}

DocumentIndent::DocumentIndent(Language& language, Indent& rules, Document& document, TokenClassStore* classes)
    : language_(language), rules_(rules), document_(document), classes_(classes),
      runs_(std::make_unique<AdaptiveRunStyles>(document.length(), true))
{
    noteUnmarked(0, document.length());
}

DocumentIndent::~DocumentIndent() = default;

// ---- Marks ------------------------------------------------------------------------

Indent* DocumentIndent::rulesOf(int languageIndex) const
{
    if (languageIndex <= 0 || static_cast<size_t>(languageIndex) >= dependencies_.size())
        return &rules_;
    return Indent::of(*dependencies_[static_cast<size_t>(languageIndex)]);
}

uint32_t DocumentIndent::wordOfRun(int32_t run) const
{
    return rules_.states.valueOf(runs_->valueOfRun(run) >> 2);
}

uint32_t DocumentIndent::stateAt(int64_t position) const
{
    return rules_.states.valueOf(runs_->valueAt(position) >> 2);
}

const IndentItem* DocumentIndent::itemOf(uint32_t word) const
{
    if (isPlain(word))
        return nullptr;
    Indent* rules = rulesOf(languageOf(word));
    const uint32_t id = itemIdOf(word);
    return rules && id < rules->items.size() ? rules->items[id].get() : nullptr;
}

const IndentMatcher* DocumentIndent::matcherOf(uint32_t word) const
{
    const IndentItem* item = itemOf(word);
    return item ? item->slot(slotOf(word)) : nullptr;
}

int64_t DocumentIndent::lineOfRun(int32_t run) const
{
    return document_.lineFromPosition(runs_->runStart(run));
}

// ---- The pass ---------------------------------------------------------------------

void DocumentIndent::pass(int64_t end, const std::atomic<uint8_t>& cancel)
{
    if (!update(end, cancel))
        return;
    // A new line's width stops the pass at the line's start, inside the
    // stretch its edit unmarked. Left there, the next pass would begin by
    // marking that rest: after an Enter far away, the runs' gap would go
    // back to this line and then again to the new edit, moving megabytes
    // twice more in a big file. The rest of such a stretch is a line or
    // two, styled and classified already where the lexer task got to.
    const int64_t reach = std::min({document_.styledEnd(), classes_->marksOwedFrom(), document_.length()});
    int64_t stretchEnd;
    {
        SpinLockGuard guard(lock());
        const int32_t run = runs_->runFromPosition(progress());
        if (runs_->valueOfRun(run) != 0)
            return;
        stretchEnd = std::min(reach, runs_->runEnd(run));
    }
    if (stretchEnd > progress() && stretchEnd - progress() <= IndentRestLength)
        update(stretchEnd, cancel);
}

bool DocumentIndent::update(int64_t end, const std::atomic<uint8_t>& cancel)
{
    const int64_t target = std::min(end, document_.length());
    if (progress() >= target)
        return false;
    {
        std::lock_guard<std::recursive_mutex> guard(Language::loaderMutex());
        dependencies_ = language_.dependencies;
    }
    passContext_ = document_.createMatchContext(false, true);
    bool finished = true;
    const int32_t count = classes_->languageRunCount();
    for (int32_t run = classes_->languageRunFromPosition(progress()); run < count && progress() < target; ++run) {
        if (cancel.load(std::memory_order_acquire)) {
            finished = false;
            break;
        }
        const int64_t start = std::max(progress(), classes_->languageRunStart(run));
        const int64_t stop = std::min(target, classes_->languageRunEnd(run));
        if (start >= stop)
            continue;
        if (!processPiece(start, stop, classes_->classAt(run), cancel)) {
            finished = false;
            break;
        }
    }
    TaskLeftovers::release(std::move(passContext_));
    TaskLeftovers::releaseContents(itemLists_);
    forgetUnmarkedBefore(progress());
    return finished && progress() >= target;
}

bool DocumentIndent::processPiece(int64_t start, int64_t end, int languageIndex, const std::atomic<uint8_t>& cancel)
{
    Indent* rules = rulesOf(languageIndex);
    const uint32_t plain = rules_.plainRunValue(languageIndex);
    if (!rules || rules->items.empty()) {
        fillPlain(progress(), end, plain);
        return true;
    }
    Lexer* grammar = language_.mainGrammar();
    int64_t runEnd = start;
    int32_t styleRun = -1;
    int64_t styleEnd = start;
    uint32_t word = 0;
    for (int64_t p = start; p < end;) {
        if (p >= runEnd) {
            const int32_t run = runs_->runFromPosition(p);
            runEnd = runs_->runEnd(run);
            if (runs_->valueOfRun(run) != 0) {
                // Marked already: what lies between holds plain text, the run stays;
                // up to the next stretch that invalidation forgot everything is marked.
                fillPlain(progress(), p, plain);
                ++markedRunsWalked_;
                const int64_t next = nextUnmarked(p);
                p = std::min(end, next > p ? std::max(next, runEnd) : runEnd);
                setProgress(std::max(progress(), p));
                continue;
            }
        }
        if (cancel.load(std::memory_order_acquire))
            return false;
        if (p - progress() > IndentFillLength)
            fillPlain(progress(), p, plain);
        if (p >= styleEnd)
            word = classes_->styleRunAt(p, &styleRun, &styleEnd);
        const uint8_t byte = passContext_->at(p);
        int64_t length = -1;
        const IndentItem* found = nullptr;
        int foundSlot = 0;
        for (IndentItem* item : grammar ? candidates(languageIndex, word) : candidates(languageIndex, 0)) {
            for (int slot = 1; slot < static_cast<int>(item->matchers.size()) && length <= 0; ++slot) {
                length = matchAt(*item, slot, p, end, byte, languageIndex, styleRun);
                if (length > 0) {
                    found = item;
                    foundSlot = slot;
                }
            }
            if (found)
                break;
        }
        if (!found) {
            ++p;
            continue;
        }
        if (found->kind != IndentMask) {
            fillPlain(progress(), p, plain);
            const uint32_t state = indentStateWord(languageIndex, found->id, found->kind, foundSlot % 8);
            writeToken(p, length, state, found->kind == IndentStream);
        }
        p += length;
        runEnd = p;
    }
    fillPlain(progress(), end, plain);
    return true;
}

const std::vector<IndentItem*>& DocumentIndent::candidates(int languageIndex, uint32_t word)
{
    const quint64 key = (static_cast<quint64>(static_cast<uint32_t>(languageIndex)) << 32) | word;
    auto found = itemLists_.find(key);
    if (found != itemLists_.end())
        return *found;
    std::vector<IndentItem*> list;
    Indent* rules = rulesOf(languageIndex);
    Lexer* grammar = language_.mainGrammar();
    const bool scoped = grammar != nullptr;
    // A scope is answered when the pass first meets it, not every scope of
    // the grammar before the pass: after the grammar recycled its ids that
    // was all of them again (85,000 in 100 MB of C, 0.3 s), on the thread
    // that waits for a new line's indentation.
    if (scoped)
        rules_.matches(languageIndex, rules->itemScopes, grammar, word);
    for (const auto& item : rules->items) {
        if (!scoped || rules_.test(languageIndex, item->id, word))
            list.push_back(item.get());
    }
    return *itemLists_.insert(key, std::move(list));
}

int64_t DocumentIndent::matchAt(const IndentItem& item, int slot, int64_t position, int64_t end, uint8_t byte,
                                int languageIndex, int32_t styleRun)
{
    const IndentMatcher* matcher = item.slot(slot);
    if (!matcher)
        return -1;
    if (matcher->pattern) {
        if (matcher->pattern->startBytes && !matcher->pattern->mayStartWith(byte))
            return -1;
        // An empty match would not move the pass on: it counts as none.
        const int64_t length = matchDeluxeRegex(*passContext_, matcher->pattern, position, position, end);
        return length > 0 ? length : -1;
    }
    if (item.kind != IndentStream || styleRun < 0)
        return -1;
    // A stream without a pattern is its scope: the style runs from here on that the scope admits.
    const int32_t last = classes_->styleRunFromPosition(end);
    int64_t stop = std::min(end, classes_->styleRunEnd(styleRun));
    for (int32_t run = styleRun + 1; run < last; ++run) {
        int64_t runEnd = 0;
        const uint32_t word = classes_->styleOfRun(run, &runEnd);
        rules_.matches(languageIndex, rulesOf(languageIndex)->itemScopes, language_.mainGrammar(), word);
        if (!rules_.test(languageIndex, item.id, word))
            break;
        stop = runEnd;
    }
    return stop - position;
}

void DocumentIndent::fillPlain(int64_t start, int64_t end, uint32_t value)
{
    if (end > start) {
        SpinLockGuard guard(lock());
        runs_->fillRange(start, value, end - start);
    }
    if (end > progress())
        setProgress(end);
}

void DocumentIndent::writeToken(int64_t start, int64_t length, uint32_t state, bool stream)
{
    const uint32_t value = rules_.states.idOf(state) << 2;
    SpinLockGuard guard(lock());
    if (stream) {
        runs_->fillRange(start, value, length);
    } else {
        // Two neighbouring tokens of one item and slot stay two runs.
        for (int tries = 0; tries < 4; ++tries) {
            const uint32_t separated = value | (separator_++ & 3);
            if (!runs_->fillRange(start, separated, length))
                break;
        }
    }
    guard.unlockIfOwned();
    setProgress(start + length);
}

void DocumentIndent::invalidate(int64_t start, int64_t end)
{
    SpinLockGuard guard(lock());
    const int64_t length = runs_->length();
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, 0, length);
    int32_t run = runs_->runFromPosition(start);
    int64_t begin = start;
    if (runs_->valueOfRun(run) != 0) {
        begin = runs_->runStart(run);
        if (isPlain(wordOfRun(run))) {
            int64_t line = document_.lineFromPosition(start);
            while (line > 0 && document_.lineEndsWithContinuation(line - 1))
                --line;
            begin = std::max(begin, document_.positionFromLine(line));
        }
    } else {
        begin = runs_->runEnd(run);
    }
    run = runs_->runFromPosition(end);
    int64_t stop = end;
    if (runs_->valueOfRun(run) != 0) {
        stop = runs_->runEnd(run);
        if (isPlain(wordOfRun(run)))
            stop = std::min(stop, document_.positionFromLine(document_.lineFromPosition(end) + 1));
    } else {
        stop = runs_->runStart(run);
    }
    if (begin < stop) {
        runs_->fillRange(begin, 0, stop - begin);
        noteUnmarked(begin, stop);
    }
    guard.unlockIfOwned();
    lowerProgress(std::min(begin, start));
}

void DocumentIndent::applyLengthChange(int64_t position, int64_t delta)
{
    if (delta == 0)
        return;
    runs_->applyLengthChange(position, delta);
    auto moved = [&](int64_t at, bool isEnd) {
        if (delta > 0)
            return at > position || (at == position && !isEnd) ? at + delta : at;
        return at <= position ? at : std::max(position, at + delta);
    };
    std::map<int64_t, int64_t> stretches;
    stretches.swap(unmarked_);
    for (const auto& [start, end] : stretches)
        noteUnmarked(moved(start, false), moved(end, true));
    // Inserted text holds no mark of the pass until it has run over it.
    if (delta > 0)
        noteUnmarked(position, position + delta);
    // The marks from the edit on are stale until the lexer has restyled it and
    // the pass has run again; a query between the edit and that task (a typed
    // "}" re-indented at once) must wait for the pass rather than read them.
    lowerProgress(position);
}

void DocumentIndent::noteUnmarked(int64_t start, int64_t end)
{
    if (start >= end)
        return;
    // Joined with every stretch it touches.
    auto at = unmarked_.upper_bound(start);
    if (at != unmarked_.begin() && std::prev(at)->second >= start)
        --at;
    while (at != unmarked_.end() && at->first <= end) {
        start = std::min(start, at->first);
        end = std::max(end, at->second);
        at = unmarked_.erase(at);
    }
    unmarked_.emplace(start, end);
}

int64_t DocumentIndent::nextUnmarked(int64_t position) const
{
    auto at = unmarked_.upper_bound(position);
    if (at != unmarked_.begin() && std::prev(at)->second > position)
        return position;
    return at == unmarked_.end() ? INT64_MAX : at->first;
}

void DocumentIndent::forgetUnmarkedBefore(int64_t position)
{
    while (!unmarked_.empty() && unmarked_.begin()->first < position) {
        const int64_t end = unmarked_.begin()->second;
        unmarked_.erase(unmarked_.begin());
        if (end > position) {
            unmarked_.emplace(position, end);
            break;
        }
    }
}

// ---- Lines ------------------------------------------------------------------------

bool DocumentIndent::spend()
{
    return budget_-- > 0;
}

void DocumentIndent::resetWindow()
{
    budget_ = IndentQueryBudget;
    lines_.clear();
    blockWidths_.clear();
}

DocumentIndent::LineRecord& DocumentIndent::record(int64_t line)
{
    return lines_[line];
}

int DocumentIndent::width(int64_t line)
{
    if (line < 0 || line >= document_.lineCount())
        return 0;
    LineRecord& entry = record(line);
    if (entry.formatted)
        return entry.formattedWidth;
    if (entry.width < 0)
        entry.width = document_.lineIndentation(line);
    return entry.width;
}

int64_t DocumentIndent::columnOf(int64_t position)
{
    const int64_t line = document_.lineFromPosition(position);
    int64_t column = document_.columnOfPosition(position);
    LineRecord& entry = record(line);
    if (entry.formatted)
        column += entry.formattedWidth - document_.lineIndentation(line);
    return column;
}

bool DocumentIndent::onlyBlanksBefore(int64_t position)
{
    const int64_t start = document_.positionFromLine(document_.lineFromPosition(position));
    return document_.skipSpaces(start, position, true) >= position;
}

DocumentIndent::LineRecord& DocumentIndent::classify(int64_t line)
{
    LineRecord& entry = record(line);
    if (entry.kind != LineNone)
        return entry;
    entry.kind = LineBlank;
    entry.run = -1;
    entry.state = 0;
    if (!currentRules_ || line < 0 || line >= document_.lineCount())
        return entry;
    const int64_t start = document_.positionFromLine(line);
    const int64_t end = document_.lineEnd(line);
    if (start >= end)
        return entry;
    Lexer* grammar = language_.mainGrammar();
    int64_t codeEnd = -1;
    for (int64_t p = end; p > start;) {
        const int32_t styleRun = classes_->styleRunFromPosition(p - 1);
        const int64_t from = std::max(start, classes_->styleRunStart(styleRun));
        const int kind = grammar ? grammar->scopeKind(classes_->styleOfRun(styleRun)) : 1;
        const bool blank = document_.skipSpaces(from, p, true) >= p;
        if (kind == 2) {
            entry.kind = LineComment;
        } else if (!blank) {
            entry.kind = rules_.delimiter.lineBreak ? LineEnds : LineCode;
            codeEnd = p;
            break;
        }
        p = from;
    }
    if (entry.kind == LineBlank)
        return entry;

    const int32_t blockId = rules_.delimiter.blockId;
    int nesting = 0;
    std::vector<std::pair<uint32_t, int32_t>> pendingEnds;
    bool delimiterSeen = false;
    bool skipNonBlocks = false;
    const int32_t lastRun = runs_->runFromPosition(end - 1);
    entry.run = lastRun;
    entry.state = wordOfRun(lastRun);
    auto decide = [&](int32_t run, uint32_t word) {
        entry.run = run;
        entry.state = word;
    };
    for (int32_t run = lastRun; run >= 0 && spend(); --run) {
        const int64_t runStart = runs_->runStart(run);
        const uint32_t word = wordOfRun(run);
        if (runStart < start) {
            if (!isPlain(word))
                entry.kind = LineInside;
            break;
        }
        if (isPlain(word)) {
            if (run == lastRun && codeEnd >= 0 && runStart < codeEnd) {
                entry.kind = LineCode;
                skipNonBlocks = true;
            }
            continue;
        }
        const int kind = kindOf(word);
        const int slot = slotOf(word);
        if (kind == IndentStream || (kind == IndentTag && slot != IndentSlot::End))
            continue;
        if (kind == IndentTag) {
            const TagResult tag = analyseTag(run);
            if (tag.kind == NoTag)
                continue;
            decide(run, (word & ~(7u << 28)) | (static_cast<uint32_t>(tag.kind == OpeningTag ? IndentSlot::Open : IndentSlot::Self) << 28));
            if (tag.kind == OpeningTag) {
                entry.kind = LineToken;
                break;
            }
            entry.kind = LineEnds;
            run = tag.beginRun;
            continue;
        }
        const bool delimiterToken = kind == IndentBlock && static_cast<int64_t>(itemIdOf(word)) == blockId;
        if (delimiterSeen && !delimiterToken)
            continue;
        if (skipNonBlocks && kind != IndentBlock)
            continue;
        decide(run, word);
        if (delimiterToken) {
            delimiterSeen = true;
            if (slot == IndentSlot::End) {
                --nesting;
                entry.kind = LineToken;
                continue;
            }
            const int before = nesting++;
            if (before == -1) {
                entry.kind = LineEnds;
                continue;
            }
            if (before >= 0) {
                entry.kind = LineToken;
                break;
            }
            continue;
        }
        if (nesting != 0)
            continue;
        const IndentMatcher* matcher = matcherOf(word);
        if (matcher && matcher->nextEffect.offsetMode() == LineEffect::OffsetIgnore) {
            entry.kind = LineInside;
            break;
        }
        if (kind == IndentDelimitedStatement) {
            entry.kind = LineEnds;
            delimiterSeen = true;
            continue;
        }
        entry.kind = LineToken;
        if (kind != IndentBlock)
            break;
        if (slot == IndentSlot::End) {
            pendingEnds.emplace_back(itemIdOf(word), run);
            skipNonBlocks = true;
            continue;
        }
        if (slot != IndentSlot::Match || pendingEnds.empty() || pendingEnds.back().first != itemIdOf(word))
            break;
        pendingEnds.pop_back();
        if (pendingEnds.empty()) {
            entry.kind = LineCode;
            skipNonBlocks = false;
        }
    }
    if (!pendingEnds.empty()) {
        entry.kind = LineToken;
        decide(pendingEnds.back().second, wordOfRun(pendingEnds.back().second));
    }
    return entry;
}

DocumentIndent::TagResult DocumentIndent::analyseTag(int32_t run)
{
    TagResult result;
    const uint32_t word = wordOfRun(run);
    const int language = languageOf(word);
    std::vector<std::pair<int32_t, uint32_t>> tokens;
    auto isTagOfLanguage = [&](uint32_t w) { return !isPlain(w) && kindOf(w) == IndentTag && languageOf(w) == language; };
    if (slotOf(word) != IndentSlot::Match) {
        for (int32_t r = run - 1; r >= 0 && spend(); --r) {
            const uint32_t w = wordOfRun(r);
            if (!isTagOfLanguage(w))
                continue;
            if (slotOf(w) == IndentSlot::End)
                break;
            tokens.insert(tokens.begin(), {r, w});
            if (slotOf(w) == IndentSlot::Match)
                break;
        }
    }
    tokens.emplace_back(run, word);
    if (slotOf(word) != IndentSlot::End) {
        const int32_t count = runs_->runCount();
        for (int32_t r = run + 1; r < count && spend(); ++r) {
            if (runs_->runStart(r) >= progress())
                return result;
            const uint32_t w = wordOfRun(r);
            if (!isTagOfLanguage(w))
                continue;
            if (slotOf(w) == IndentSlot::Match)
                break;
            tokens.emplace_back(r, w);
            if (slotOf(w) == IndentSlot::End)
                break;
        }
    }
    if (tokens.size() < 2 || slotOf(tokens.front().second) != IndentSlot::Match || slotOf(tokens.back().second) != IndentSlot::End)
        return result;
    const uint32_t item = itemIdOf(word);
    int decider = 0;
    int keywords = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const uint32_t w = tokens[i].second;
        if (itemIdOf(w) != item)
            return result;
        if (i == 0 || i + 1 == tokens.size())
            continue;
        if (slotOf(w) == IndentSlot::Open || slotOf(w) == IndentSlot::Self) {
            if (decider)
                return result;
            decider = slotOf(w);
        } else if (slotOf(w) == IndentSlot::Keyword) {
            ++keywords;
        }
    }
    const IndentItem* tagItem = itemOf(word);
    const bool open = decider == IndentSlot::Open || (decider == 0 && tagItem && !(tagItem->slot(IndentSlot::Open) &&
                                                                            tagItem->slot(IndentSlot::Open)->pattern));
    if (open && keywords == 1)
        result.kind = OpeningTag;
    else if (decider == IndentSlot::Self && keywords <= 1)
        result.kind = SelfClosingTag;
    result.beginRun = tokens.front().first;
    return result;
}

bool DocumentIndent::isBlockOpener(uint32_t word) const
{
    const IndentItem* item = itemOf(word);
    if (!item)
        return false;
    if (item->kind == IndentBlock && static_cast<int64_t>(item->id) == rules_.delimiter.blockId)
        return true;
    const IndentMatcher* matcher = item->slot(slotOf(word));
    if (!matcher)
        return false;
    LineEffect effect = matcher->thisEffect;
    if (effect.base() == LineEffect::BaseBegin && item->slot(IndentSlot::Match))
        effect = item->slot(IndentSlot::Match)->thisEffect;
    return effect.base() == LineEffect::BaseBlock && matcher->nextEffect.offsetMode() != LineEffect::OffsetIgnore;
}

uint8_t DocumentIndent::tagResult(int64_t line)
{
    LineRecord& entry = classify(line);
    if (entry.tagResult != 0)
        return entry.tagResult;
    entry.tagResult = 3;
    if (entry.kind <= LineInside || entry.run < 0)
        return 3;
    const uint32_t word = entry.state;
    if (!isPlain(word) && kindOf(word) == IndentTag) {
        entry.tagResult = slotOf(word) == IndentSlot::Open ? 1 : 3;
        return entry.tagResult;
    }
    const int64_t start = document_.positionFromLine(line);
    int32_t run = entry.run;
    if (entry.kind == LineEnds && !rules_.delimiter.lineBreak)
        --run;
    uint8_t result = 3;
    for (; run >= 0 && runs_->runStart(run) >= start && spend(); --run) {
        const uint32_t w = wordOfRun(run);
        if (isPlain(w))
            continue;
        if (languageOf(w) != currentLanguage_) {
            result = 2;
            break;
        }
        if (isBlockOpener(w)) {
            result = slotOf(w) == IndentSlot::End ? 2 : 1;
            break;
        }
    }
    record(line).tagResult = result;
    return result;
}

int64_t DocumentIndent::baseLineSearch(int64_t line, int64_t candidate, int* outKind, bool strict)
{
    for (; line >= 0 && spend(); --line) {
        const LineRecord entry = classify(line);
        switch (entry.kind) {
        case LineCode:
            candidate = line;
            break;
        case LineEnds: {
            if (*outKind != 0 || (strict && candidate != -1))
                return candidate;
            candidate = line;
            *outKind = LineEnds;
            const bool tag = !isPlain(entry.state) && kindOf(entry.state) == IndentTag;
            if (tag || tagResult(line) != 3)
                return candidate;
            break;
        }
        case LineToken: {
            const int itemKind = isPlain(entry.state) ? 0 : kindOf(entry.state);
            const uint8_t tags = tagResult(line);
            if (strict) {
                if (tags != 3)
                    return candidate;
                if (*outKind != LineEnds && (itemKind == IndentStatement || itemKind == IndentBranch)) {
                    *outKind = itemKind;
                    return line;
                }
                candidate = line;
            } else {
                if (*outKind != LineEnds) {
                    *outKind = itemKind;
                    return line;
                }
                if (tags == 1)
                    return candidate;
                if (tags == 2)
                    return line;
                candidate = line;
            }
            break;
        }
        default:
            break;
        }
    }
    return candidate;
}

// ---- Widths -----------------------------------------------------------------------

int DocumentIndent::applyOffset(int width, const LineEffect& effect) const
{
    const int unit = effect.unit() == LineEffect::UnitColumn ? 1
                     : effect.unit() == LineEffect::UnitTab  ? tabSize_
                                                             : indentSize_;
    int64_t result = width;
    switch (effect.offsetMode()) {
    case LineEffect::OffsetAbsolute:
        result = static_cast<int64_t>(effect.offset()) * unit;
        break;
    case LineEffect::OffsetRelative:
    case LineEffect::OffsetColumn:
        result = width + static_cast<int64_t>(effect.offset()) * unit;
        break;
    default:
        break;
    }
    return static_cast<int>(std::clamp<int64_t>(result, 0, 0x3FFFFFFF));
}

int DocumentIndent::applyEffect(const LineEffect& effect, int32_t run, int64_t line, int depth, bool closedBlock)
{
    const int mode = effect.offsetMode();
    if (mode == LineEffect::OffsetAuto || mode == LineEffect::OffsetIgnore)
        return -1;
    if (mode == LineEffect::OffsetAbsolute)
        return applyOffset(0, effect);
    const uint32_t word = run >= 0 ? wordOfRun(run) : 0;
    int64_t reference = line;
    int64_t base = line;
    int64_t anchor = run >= 0 ? runs_->runStart(run) : document_.positionFromLine(line);
    switch (effect.base()) {
    case LineEffect::BaseAbsolute:
        base = effect.baseNumber();
        break;
    case LineEffect::BaseThis:
        if (!isPlain(word) && kindOf(word) == IndentTag) {
            const TagResult tag = analyseTag(run);
            if (tag.beginRun >= 0)
                anchor = runs_->runStart(tag.beginRun);
            reference = document_.lineFromPosition(anchor);
        } else if (!isPlain(word)) {
            reference = lineOfRun(run);
        }
        base = reference + effect.baseNumber();
        break;
    case LineEffect::BaseBlock: {
        const int resolved = depth < IndentMaxDepth ? blockResolution(run, effect, depth + 1, closedBlock) : -1;
        return resolved == -1 ? width(line) : resolved;
    }
    default: {
        const int resolved = beginResolution(run, effect);
        return resolved == -1 ? width(line) : resolved;
    }
    }
    while (base >= 0 && base < document_.lineCount() && spend()) {
        const LineKind kind = classify(base).kind;
        if (kind != LineBlank && kind != LineComment && kind != LineInside)
            break;
        --base;
    }
    if (base < 0 || base >= document_.lineCount())
        return width(reference);
    const int64_t from = mode == LineEffect::OffsetColumn ? columnOf(anchor) : width(base);
    return applyOffset(static_cast<int>(std::min<int64_t>(from, 0x3FFFFFFF)), effect);
}

int DocumentIndent::beginResolution(int32_t run, const LineEffect& effect)
{
    if (run < 0)
        return -1;
    const uint32_t word = wordOfRun(run);
    const IndentItem* item = itemOf(word);
    if (!item)
        return -1;
    int32_t begin = -1;
    if (item->kind == IndentStream) {
        begin = run;
    } else if ((item->kind == IndentBlock || item->kind == IndentBranch) && slotOf(word) != IndentSlot::Match) {
        const IndentMatcher* own = item->slot(slotOf(word));
        const int language = languageOf(word);
        int depth = 0;
        int blocks = 0;
        for (int32_t r = run - 1; r >= 0 && begin < 0 && spend(); --r) {
            const uint32_t w = wordOfRun(r);
            if (isPlain(w))
                continue;
            if (languageOf(w) > language)
                continue;
            if (languageOf(w) < language)
                return -1;
            if (itemIdOf(w) == item->id && kindOf(w) == item->kind) {
                if (blocks != 0)
                    continue;
                if (slotOf(w) == IndentSlot::End) {
                    --depth;
                } else if (slotOf(w) == IndentSlot::Match) {
                    if (depth == 0)
                        begin = r;
                    else
                        ++depth;
                } else if (slotOf(w) == IndentSlot::Middle && depth == 0 && own &&
                           item->slot(IndentSlot::Middle)->thisEffect == own->thisEffect) {
                    return width(lineOfRun(r));
                }
            } else if (!item->isolable && kindOf(w) == IndentBlock &&
                       static_cast<int64_t>(itemIdOf(w)) == rules_.delimiter.blockId) {
                if (item->kind == IndentBlock)
                    return -1;
                blocks += slotOf(w) == IndentSlot::Match ? 1 : (slotOf(w) == IndentSlot::End ? -1 : 0);
                if (blocks > 0)
                    return -1;
            }
        }
    }
    if (begin < 0)
        return -1;
    const int64_t at = runs_->runStart(begin);
    const int64_t from = effect.offsetMode() == LineEffect::OffsetColumn ? columnOf(at) : width(lineOfRun(begin));
    if (effect.offsetMode() == LineEffect::OffsetRelative || effect.offsetMode() == LineEffect::OffsetColumn)
        return applyOffset(static_cast<int>(from), effect);
    return static_cast<int>(from);
}

int DocumentIndent::blockResolution(int32_t run, const LineEffect& effect, int depth, bool closedBlock)
{
    const int32_t blockId = rules_.delimiter.blockId;
    const uint32_t word = run >= 0 ? wordOfRun(run) : 0;
    const bool delimiterToken =
        !isPlain(word) && kindOf(word) == IndentBlock && static_cast<int64_t>(itemIdOf(word)) == blockId;
    if (blockId < 0 || run < 0)
        return 0;
    const int language = languageOf(word);
    int32_t opener = -1;
    if (delimiterToken && slotOf(word) == IndentSlot::Match && !closedBlock) {
        opener = run;
    } else {
        // A closing brace asks for the block around the one it closes, not for
        // its own opener: a statement after "}" stands at the level of that "}".
        int nesting = delimiterToken && slotOf(word) == IndentSlot::End ? 1 : 0;
        for (int32_t r = run - 1; r >= 0 && spend(); --r) {
            const uint32_t w = wordOfRun(r);
            if (isPlain(w) || languageOf(w) > language)
                continue;
            if (languageOf(w) < language)
                break;
            if (kindOf(w) != IndentBlock || static_cast<int64_t>(itemIdOf(w)) != blockId)
                continue;
            if (slotOf(w) == IndentSlot::End) {
                ++nesting;
            } else if (slotOf(w) == IndentSlot::Match) {
                if (nesting == 0) {
                    opener = r;
                    break;
                }
                --nesting;
            }
        }
    }
    if (opener < 0)
        return delimiterToken ? width(lineOfRun(run)) : 0;
    if (opener != run) {
        const auto cached = blockWidths_.find(opener);
        if (cached != blockWidths_.end())
            return applyOffset(cached->second, effect);
    }
    const int64_t openerLine = lineOfRun(opener);
    int64_t baseLine = -1;
    for (int32_t r = opener - 1; r >= 0 && baseLine < 0 && spend(); --r) {
        const uint32_t w = wordOfRun(r);
        if (isPlain(w) || languageOf(w) > language)
            continue;
        if (languageOf(w) < language)
            break;
        const int64_t tokenLine = lineOfRun(r);
        if (isBlockOpener(w)) {
            int baseWidth = -1;
            if (tokenLine == openerLine) {
                baseWidth = width(openerLine);
            } else {
                for (int64_t l = tokenLine + 1; l <= openerLine && spend(); ++l) {
                    const LineKind kind = classify(l).kind;
                    if (kind != LineBlank && kind != LineComment && kind != LineInside) {
                        baseWidth = width(l);
                        break;
                    }
                }
            }
            const IndentMatcher* matcher = matcherOf(w);
            if (baseWidth == -1) {
                if (opener == run && effect.isThis() && matcher) {
                    baseWidth = slotOf(w) == IndentSlot::Match && onlyBlanksBefore(runs_->runStart(r))
                                    ? width(tokenLine)
                                    : (depth < IndentMaxDepth ? blockResolution(r, matcher->thisEffect, depth + 1)
                                                              : width(tokenLine));
                    LineEffect relative = matcher->nextEffect;
                    if (relative.offsetMode() == LineEffect::OffsetAbsolute)
                        relative.setOffsetMode(LineEffect::OffsetRelative);
                    baseWidth = applyOffset(baseWidth, relative);
                } else {
                    baseWidth = width(openerLine);
                }
            }
            blockWidths_[opener] = baseWidth;
            return applyOffset(baseWidth, effect);
        }
        const int kind = kindOf(w);
        const IndentMatcher* matcher = matcherOf(w);
        const bool ignored = matcher && matcher->nextEffect.offsetMode() == LineEffect::OffsetIgnore;
        if ((kind == IndentStatement || kind == IndentBranch || kind == IndentTag) && !ignored) {
            int outKind = 0;
            baseLine = onlyBlanksBefore(runs_->runStart(r)) ? tokenLine
                                                             : baseLineSearch(tokenLine - 1, tokenLine, &outKind, true);
        } else if (kind == IndentDelimitedStatement) {
            bool openerBefore = false;
            for (int32_t o = r - 1; o >= 0 && runs_->runStart(o) >= document_.positionFromLine(tokenLine); --o) {
                if (isBlockOpener(wordOfRun(o))) {
                    r = o + 1;
                    openerBefore = true;
                    break;
                }
            }
            if (!openerBefore) {
                int outKind = LineEnds;
                baseLine = baseLineSearch(tokenLine - 1, tokenLine, &outKind, true);
            }
        }
    }
    if (baseLine < 0) {
        int outKind = 0;
        baseLine = baseLineSearch(openerLine - 1, openerLine, &outKind, true);
    }
    const int baseWidth = width(baseLine < 0 ? openerLine : baseLine);
    blockWidths_[opener] = baseWidth;
    return applyOffset(baseWidth, effect);
}

int DocumentIndent::indentationForLine(int64_t line)
{
    if (!currentRules_)
        return line < 0 ? 0 : width(line);
    int64_t from = line - 1;
    if (classify(line).kind == LineComment) {
        while (from >= 0 && classify(from).kind == LineBlank)
            --from;
        if (from >= 0 && classify(from).kind == LineComment && record(from).formatted)
            return record(from).formattedWidth;
    }
    int count = 0;
    int64_t remembered = -1;
    int64_t stop = -1;
    for (int64_t l = from; l >= 0 && spend(); --l) {
        const LineKind kind = classify(l).kind;
        if (kind == LineBlank || kind == LineComment || kind == LineInside)
            continue;
        if (kind == LineCode) {
            if (++count == 1) {
                remembered = l;
                continue;
            }
            break;
        }
        stop = l;
        if (count == 1 && kind == LineToken && tagResult(l) == 3)
            count = 2;
        break;
    }
    if (count >= 2)
        return width(remembered);
    if (count == 1) {
        LineEffect subline = rules_.delimiter.sublineEffect;
        if (subline.offsetMode() == LineEffect::OffsetAbsolute)
            subline.setOffsetMode(LineEffect::OffsetRelative);
        return applyOffset(width(remembered), subline);
    }
    if (stop < 0)
        return 0;
    int outKind = 0;
    const int64_t base = baseLineSearch(stop, -1, &outKind, false);
    if (base < 0)
        return -1;
    const LineRecord entry = classify(base);
    // A line that ends in braces closed on it ("void f(void){}") records its
    // first brace: the statement it ends lies in the block around that brace.
    if (outKind == LineEnds)
        return applyEffect(rules_.delimiter.nextEffect, entry.run, line, 0, true);
    const IndentMatcher* matcher = matcherOf(entry.state);
    return matcher ? applyEffect(matcher->nextEffect, entry.run, line) : -1;
}

int DocumentIndent::indentationOfLine(int64_t line, int tabSize, int indentSize, int)
{
    tabSize_ = tabSize > 0 ? tabSize : 4;
    indentSize_ = indentSize > 0 ? indentSize : tabSize_;
    resetWindow();
    const int64_t start = document_.positionFromLine(line);
    const int languageIndex = classes_->languageIndexAt(start);
    currentLanguage_ = languageIndex;
    currentRules_ = rulesOf(languageIndex);
    return indentationForLine(line);
}

// ---- Triggers and formatting ------------------------------------------------------

bool DocumentIndent::isTriggerAt(int64_t position)
{
    if (position <= 0 || position > document_.length())
        return false;
    const int64_t line = document_.lineFromPosition(position);
    const int64_t lineStart = document_.positionFromLine(line);
    if (position == lineStart)
        return false;
    const int languageIndex = classes_->languageIndexAt(position - 1);
    Indent* rules = rulesOf(languageIndex);
    if (!rules || rules->triggers.empty())
        return false;
    const uint32_t word = document_.styleAt(position - 1);
    if (!rules_.triggerBitmaps.matches(languageIndex, rules->triggerScopes, language_.mainGrammar(), word))
        return false;
    currentRules_ = rules;
    currentLanguage_ = languageIndex;
    // A context of this call: one kept from an earlier keystroke would read
    // text that typing has since moved.
    const std::unique_ptr<MatchContext> context = document_.createMatchContext(true, true);
    context->setMaskKind2(false);
    context->setMaskKind3(false);
    const int64_t lineEnd = document_.lineEnd(line);
    for (const auto& trigger : rules->triggers) {
        if (!rules_.triggerBitmaps.test(languageIndex, trigger->id, word))
            continue;
        const int64_t reach = std::max(lineStart, position - IndentTriggerReach);
        const int64_t start = searchRegex(*context, trigger->pattern, lineEnd, position, reach);
        if (start >= 0 && regexGroupEnd(*context, 0) == position)
            return true;
    }
    return false;
}

bool DocumentIndent::triggersFormatting(int64_t position)
{
    return isTriggerAt(position);
}

bool DocumentIndent::needsFormatting(int64_t firstLine, int64_t lastLine)
{
    return computeFormat(firstLine, lastLine);
}

void DocumentIndent::formatLines(int64_t firstLine, int64_t lastLine)
{
    applyFormat(firstLine, lastLine);
}

bool DocumentIndent::computeFormat(int64_t firstLine, int64_t lastLine)
{
    if (firstLine > lastLine)
        std::swap(firstLine, lastLine);
    firstLine = std::max<int64_t>(0, firstLine);
    if (progress() < document_.positionFromLine(lastLine + 1))
        return false;
    SpinLockGuard guard(lock());
    tabSize_ = document_.tabSize() > 0 ? document_.tabSize() : 4;
    indentSize_ = document_.indentSize() > 0 ? document_.indentSize() : tabSize_;
    resetWindow();
    lastLine = std::min(lastLine, document_.lineCount() - 1);
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        const int64_t start = document_.positionFromLine(line);
        const int64_t end = document_.lineEnd(line);
        if (document_.skipSpaces(start, end, true) >= end) {
            LineRecord& entry = record(line);
            entry.kind = LineBlank;
            entry.formatted = true;
            entry.formattedWidth = 0;
            continue;
        }
        budget_ = IndentQueryBudget;
        const int result = formatWalk(line);
        const int computed = result != -1 ? result : indentationForLine(line);
        if (computed != -1) {
            LineRecord& entry = record(line);
            entry.formatted = true;
            entry.formattedWidth = computed;
        }
    }
    return true;
}

int DocumentIndent::formatWalk(int64_t line)
{
    const int64_t start = document_.positionFromLine(line);
    const int64_t next = document_.positionFromLine(line + 1);
    const int32_t last = runs_->runFromPosition(std::max<int64_t>(0, progress() - 1));
    for (int32_t run = runs_->runFromPosition(start); run <= last && runs_->runStart(run) < next; ++run) {
        uint32_t word = wordOfRun(run);
        currentLanguage_ = languageOf(word);
        currentRules_ = rulesOf(currentLanguage_);
        if (!currentRules_ || isPlain(word))
            continue;
        const int64_t runStart = runs_->runStart(run);
        if (runStart < start) {
            const int64_t tokenLine = lineOfRun(run);
            int result = -1;
            if (kindOf(word) == IndentStream) {
                const IndentMatcher* matcher = matcherOf(word);
                result = matcher ? applyEffect(matcher->nextEffect, run, tokenLine) : -1;
            } else {
                for (int64_t l = line - 1; l >= tokenLine && spend(); --l) {
                    const LineKind kind = classify(l).kind;
                    if (kind == LineBlank || kind == LineComment || kind == LineInside)
                        continue;
                    result = width(l);
                    if (l == tokenLine) {
                        LineEffect subline = rules_.delimiter.sublineEffect;
                        if (subline.offsetMode() == LineEffect::OffsetAbsolute)
                            subline.setOffsetMode(LineEffect::OffsetRelative);
                        result = applyOffset(result, subline);
                    }
                    break;
                }
            }
            return result;
        }
        int32_t tagEnd = run;
        if (kindOf(word) == IndentTag) {
            if (slotOf(word) != IndentSlot::Match)
                return -1;
            const TagResult tag = analyseTag(run);
            if (tag.kind == NoTag)
                return -1;
            word = (word & ~(7u << 28)) | (static_cast<uint32_t>(tag.kind == OpeningTag ? IndentSlot::Open : IndentSlot::Self) << 28);
            for (int32_t r = run + 1; r <= last && spend(); ++r) {
                const uint32_t w = wordOfRun(r);
                if (!isPlain(w) && kindOf(w) == IndentTag && slotOf(w) == IndentSlot::End) {
                    tagEnd = r;
                    break;
                }
            }
        }
        const IndentMatcher* matcher = matcherOf(word);
        if (!matcher)
            continue;
        const LineEffect effect = matcher->thisEffect;
        const int mode = effect.offsetMode();
        if (mode == LineEffect::OffsetAuto)
            return -1;
        if (mode == LineEffect::OffsetIgnore) {
            run = tagEnd;
            continue;
        }
        const bool atStart = onlyBlanksBefore(runStart);
        const bool blockBegin = effect.base() == LineEffect::BaseBlock && slotOf(word) == IndentSlot::Match;
        if ((mode == LineEffect::OffsetAbsolute || blockBegin) && !atStart)
            return -1;
        const int result = applyEffect(effect, run, line);
        if (result != -1)
            return result;
        if (mode == LineEffect::OffsetAbsolute || blockBegin)
            return -1;
        run = tagEnd;
    }
    return -1;
}

void DocumentIndent::applyFormat(int64_t firstLine, int64_t lastLine)
{
    if (firstLine > lastLine)
        std::swap(firstLine, lastLine);
    firstLine = std::max<int64_t>(0, firstLine);
    lastLine = std::min(lastLine, document_.lineCount() - 1);
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        const auto entry = lines_.find(line);
        if (entry == lines_.end() || !entry->second.formatted)
            continue;
        const int target = std::max(0, entry->second.formattedWidth);
        if (target != document_.lineIndentation(line))
            document_.setLineIndentation(line, target);
    }
}

} // namespace Lang
