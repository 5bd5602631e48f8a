#include "lang/grammar/LexingDriver.h"

#include "lang/grammar/GrammarDiagnostics.h"
#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/regex/ByteSet.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/MatchContext.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/StepBudget.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/PackedInteger.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

Lang::Language* servedLanguageOf(const GrammarRule* rule)
{
    return rule && rule->grammar ? rule->grammar->servedLanguage() : nullptr;
}

// The depth of the nearest frame below `depth` that embeds another language
// than its own (-1: none): beside the innermost frame, the frames whose ends
// are tried at every byte. Real C keeps thirty frames and more open over most
// of a file, so the answer is kept in the frames rather than found again by
// walking them at each byte.
int32_t embeddingBelow(const LexFrameStack& stack, size_t depth)
{
    size_t known = depth;
    while (known > 0 && stack[known]->embedBelow == LexFrame::EmbedUnknown)
        --known;
    if (stack[known]->embedBelow == LexFrame::EmbedUnknown)
        stack[known]->embedBelow = -1;
    for (size_t k = known + 1; k <= depth; ++k)
        stack[k]->embedBelow = servedLanguageOf(stack[k - 1]->rule) != servedLanguageOf(stack[k]->rule)
                                   ? static_cast<int32_t>(k - 1)
                                   : stack[k - 1]->embedBelow;
    return stack[depth]->embedBelow;
}

bool mayStartAt(const std::shared_ptr<DeluxeRegex>& regex, uint8_t byte)
{
    return !regex->startBytes || regex->startBytes->contains(byte);
}

// Whether the pattern may match at a line's end tried again, where the subject
// ends at the position and "^" does not hold: only an empty match fits there.
bool mayMatchAtLineEnd(const DeluxeRegex& regex)
{
    // Only a pattern PCRE2 takes has its shortest match length known.
    return !regex.pcre || (regex.minLength == 0 && !(regex.flags & DeluxeRegex::LineStartOnly));
}

// The line ends the regex layer reads "^" after.
bool endsLineForRegex(uint8_t byte)
{
    return (byte >= 0x0A && byte <= 0x0D) || byte == 0x85 || byte == 0xA8 || byte == 0xA9;
}

// The start of the line that holds position, by the line ends the text's line
// index knows (LF, CR, and CR LF as one): the first line of a restart in a
// long minified line is found with memrchr over the text's runs, not byte by byte.
int64_t lexLineStartOf(MatchContext& context, int64_t position)
{
    int64_t q = position; // no line starts in (q, position]
    while (q > 0) {
        int64_t runStart = 0;
        int64_t runEnd = 0;
        const char* run = readerRun(&context, q - 1, &runStart, &runEnd);
        if (!run) {
            const uint8_t before = context.at(q - 1);
            if (before == '\n' || (before == '\r' && context.at(q) != '\n'))
                return q;
            --q;
            continue;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(run);
        const size_t count = static_cast<size_t>(q - runStart);
        const auto* lf = static_cast<const uint8_t*>(memrchr(bytes, '\n', count));
        const uint8_t* from = lf ? lf + 1 : bytes;
        const auto* cr = static_cast<const uint8_t*>(memrchr(from, '\r', static_cast<size_t>(bytes + count - from)));
        // A CR just before the position is no line end when an LF follows it there.
        if (cr && runStart + (cr - bytes) + 1 == position && context.at(position) == '\n')
            cr = static_cast<const uint8_t*>(memrchr(from, '\r', static_cast<size_t>(cr - from)));
        if (cr)
            return runStart + (cr - bytes) + 1;
        if (lf)
            return runStart + (lf - bytes) + 1;
        q = runStart;
    }
    return 0;
}

} // namespace

namespace Lang {

// A line that ends in a lone CR, copied with that CR as LF, and the reader of
// the match context it stands in for while installed there.
struct CrLineView {
    MatchContext* context = nullptr;
    ByteAtFunction byteAt = nullptr;
    void* userData = nullptr;
    RefillFunction refill = nullptr;
    int64_t cr = -1;
    int64_t lineStart = -1;
    std::string line;

    static char byteOf(uint32_t low, uint32_t high, void* data)
    {
        const auto* view = static_cast<const CrLineView*>(data);
        const auto position = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
        return position == view->cr ? '\n' : view->byteAt(low, high, view->userData);
    }

    static int refillLine(MatchWindow* window, void* data, int64_t)
    {
        const auto* view = static_cast<const CrLineView*>(data);
        window->buffer = view->line.data();
        window->stamp.clear();
        window->start = view->lineStart;
        window->length = static_cast<int64_t>(view->line.size());
        window->keepFromReadStart();
        return 0;
    }

    void install(MatchContext& into)
    {
        context = &into;
        byteAt = into.byteAt;
        userData = into.userData;
        refill = into.window.refill;
        into.byteAt = byteOf;
        into.userData = this;
        into.window.refill = refillLine;
        // The copy's buffer is reused for the next such line: no scan of it holds then.
        into.window.forgetRun();
    }

    void hide(MatchContext* current)
    {
        if (context && context == current) {
            context->byteAt = byteAt;
            context->userData = userData;
            context->window.refill = refill;
            context->window.forgetRun();
        }
        context = nullptr;
        cr = -1;
    }
};

LexingDriver::LexingDriver(Document& document, Lexer* grammar)
    : ::LexingDriver(document.length()), document_(document), grammar_(grammar),
      language_(grammar ? grammar->servedLanguage() : nullptr)
{
    if (grammar_)
        grammar_->addDriver(this);
}

LexingDriver::~LexingDriver()
{
    if (grammar_)
        grammar_->removeDriver(this);
}

bool LexingDriver::markLiveScopeIds(std::vector<bool>& live, const std::atomic<uint8_t>& cancel)
{
    // 100 MB of C has millions of runs, half a second's walk on a busy
    // machine: the lock is let go after each stride, so that a paint reading
    // the styles (or an edit that stops the run marking them) waits for a
    // stride at most. A change made meanwhile may have moved runs past the
    // walk, whose ids would then go unmarked: it gives up and the ids are
    // counted another time.
    constexpr int32_t stride = 4096;
    const AdaptiveRunStyles& store = styles();
    uint64_t changes = 0;
    for (int32_t run = 0;;) {
        if (cancel.load(std::memory_order_acquire) != 0)
            return false;
        bool waited;
        {
            SpinLockGuard guard(lock());
            if (run == 0)
                changes = store.changes();
            else if (store.changes() != changes)
                return false;
            const int32_t count = store.runCount();
            for (const int32_t end = std::min(count, run + stride); run < end; ++run) {
                const uint32_t id = store.valueOfRun(run) >> 3;
                if (id < live.size())
                    live[id] = true;
            }
            if (run >= count)
                return true;
            waited = lock().hasSleepers();
        }
        // The lock is not fair: taken again at once, it would be this
        // thread's again before the woken reader runs.
        if (waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::atomic<bool> LexingDriver::searchesAhead{true};

PatternSearchAhead* LexingDriver::searchAheadOf(const std::shared_ptr<DeluxeRegex>& regex)
{
    auto found = searchAhead_.find(regex.get());
    if (found == searchAhead_.end()) {
        noteLookbehindOf(*regex);
        const bool searches = searchesAhead.load(std::memory_order_relaxed);
        found = searchAhead_.emplace(regex.get(), PatternSearchAhead(regex, searches, cancel_)).first;
    }
    return &found->second;
}

void LexingDriver::noteLookbehindOf(const DeluxeRegex& regex)
{
    if (regex.maxLookbehind > lookbehindNoted_) {
        lookbehindNoted_ = regex.maxLookbehind;
        grammar_->noteLookbehind(regex.maxLookbehind);
    }
}

PatternSearchAhead* LexingDriver::endSearchOf(LexFrame& frame)
{
    if (!frame.rule->body || !frame.rule->body->rawEnd)
        return searchAheadOf(frame.endPattern);
    // An end pattern made from the begin match may serve this frame alone:
    // it is searched only where it can begin anywhere, since compiling its
    // search form costs more than the attempts at its first bytes would.
    noteLookbehindOf(*frame.endPattern);
    const bool searches = searchesAhead.load(std::memory_order_relaxed) && !frame.endPattern->startBytes;
    frame.ownEndSearch = std::make_unique<PatternSearchAhead>(frame.endPattern, searches, cancel_);
    return frame.ownEndSearch.get();
}

int64_t LexingDriver::matchRule(const std::shared_ptr<DeluxeRegex>& regex, GrammarRule* rule, bool captures,
                                int64_t gpos, int64_t at, int64_t limit)
{
    // Once the run is asked to stop, no attempt answers: one stopped half way
    // would read as no match, and a rule after it could be taken in its place.
    if ((cancel_ && cancel_->load(std::memory_order_acquire) != 0) || aheadNameUndecided_)
        return -1;
    context_->keepRegion = captures ? 1 : 0;
    // The attempts on one line share one budget of steps: a pattern that
    // back-tracks badly would otherwise spend the regex layer's whole limit
    // at each byte of the line.
    const int64_t lineStart = context_->readStart;
    if (lineStart != budgetLine_) {
        budgetLine_ = lineStart;
        lineBudget_ = StepBudget::forPositions(limit - lineStart);
    }
    // As an attempt alone: one pass over the rest of its line reads free.
    lineBudget_.freeReads = limit > at ? static_cast<uint64_t>(limit - at) : 0;
    // An attempt that reads a long line (a look-ahead to its end) stops with the run.
    lineBudget_.stop = cancel_;
    const uint64_t freeReads = lineBudget_.freeReads;
    const uint64_t spent = lineBudget_.spent;
    context_->budget = &lineBudget_;
    context_->starMemo = &starMemo_;
    noteLookbehindOf(*regex);
    const int64_t result = matchDeluxeRegex(*context_, regex, gpos, at, limit);
    context_->budget = nullptr;
    context_->starMemo = nullptr;
    regexWork_ += lineBudget_.spent - spent + freeReads - lineBudget_.freeReads;
    if (result >= -1 || lineBudget_.stopRequested())
        return result >= -1 ? result : -1;
    if (lineBudget_.exhausted()) {
        // The rest of the line goes as content; said once per grammar.
        lineSpent_ = true;
        if (!grammar_->budgetReported.exchange(true))
            grammarDiagnostic(QStringLiteral("grammar %1").arg(QString::fromUtf8(grammar_->scopeName)),
                              QStringLiteral("the patterns spent the budget of %1 steps of the line at byte %2 "
                                             "(rule %3, %4); the rest of such a line is left unstyled and "
                                             "what it opened is closed, so the next line starts as this one did")
                                  .arg(lineBudget_.limit)
                                  .arg(lineStart)
                                  .arg(rule->index)
                                  .arg(QString::fromUtf8(rule->name)));
        return -1;
    }
    // A pattern that hits the regex layer's limits counts as no match; said once per rule.
    if (!rule->limitReported.exchange(true))
        grammarDiagnostic(QStringLiteral("grammar %1").arg(QString::fromUtf8(rule->grammar->scopeName)),
                          QStringLiteral("a pattern of rule %1 (%2) hit a limit of the regex engine (code %3); "
                                         "it counts as no match")
                              .arg(rule->index)
                              .arg(QString::fromUtf8(rule->name))
                              .arg(result));
    return -1;
}

bool LexingDriver::endHoldsWithoutLookingBack(const std::shared_ptr<DeluxeRegex>& end, int64_t gpos, int64_t at,
                                              int64_t limit)
{
    const int64_t lineStart = context_->readStart;
    if (at == lineStart)
        return true;
    // The subject starts at the position for one attempt; "^" still does not
    // hold there, as it did not in the line.
    const unsigned options = context_->options;
    context_->options |= NotBeginOfLine;
    context_->setReadStart(at);
    context_->keepRegion = 0;
    // Bounded and stopped as the rules' own attempts are.
    StepBudget budget = StepBudget::forPositions(limit - at);
    budget.stop = cancel_;
    context_->budget = &budget;
    const int64_t length = matchDeluxeRegex(*context_, end, gpos, at, limit);
    context_->budget = nullptr;
    context_->setReadStart(lineStart);
    context_->options = options;
    return length >= 0;
}

bool LexingDriver::lexRange(LexFrameStack& stack, size_t baseDepth, int64_t start, int64_t end, bool bounded)
{
    if (start >= end)
        return false;
    // Each attempt sees the line it starts on, up to just after its line end,
    // as in the line-based format the grammars come from: "$" and "\z" hold
    // there, and no "\s" or "[^x]" runs on into the next line. A capture's
    // patterns see its text alone up to its end (never more than its line).
    // What a search ahead found holds for one line and limit only: a
    // capture's short text is tried byte by byte. Nothing before the line is
    // read either: the regex layer's subject starts at the line's start, so a
    // look-behind, "\b" or "\B" there sees no line end before it ("(?<!\s)"
    // holds, "(?<=\n)" does not), and "^" holds there. A capture's patterns
    // read back to its line's start. "\A" stays the text's start: the format
    // reads it on the first line only. "\G" is where the frame's begin
    // ended, also on a line before.
    struct ReadStartKept {
        MatchContext& context;
        const int64_t kept;
        ~ReadStartKept() { context.setReadStart(kept); }
    } readStartKept{*context_, context_->readStart};
    // Declared after the read start's keeper, so put back before it.
    struct CrViewKept {
        LexingDriver& driver;
        const int64_t cr;
        const int64_t lineStart;
        ~CrViewKept() { driver.showCrAsLf(cr, lineStart); }
    } crViewKept{*this, crLineView_ && crLineView_->context ? crLineView_->cr : -1,
                 crLineView_ ? crLineView_->lineStart : -1};
    // At a line's end tried again "^" does not hold, as after the line end
    // that ends a line of the line-based format.
    struct OptionsKept {
        MatchContext& context;
        const unsigned kept;
        ~OptionsKept() { context.options = kept; }
    } optionsKept{*context_, context_->options};
    const auto setLineEnd = [&](bool value, bool& lineEnd) {
        lineEnd = value;
        if (value)
            context_->options |= NotBeginOfLineAtEnd;
        else
            context_->options &= ~unsigned(NotBeginOfLineAtEnd);
    };
    const int64_t textLimit = bounded ? end : document_.length();
    // A line's end is tried once more before the next line, with the line's
    // own limit, as the line-based format does: only empty matches fit there
    // (a begin anchored at "\G" after a begin that took the line end, an end
    // look-ahead). A run that restarts at a line start does so too, from the
    // frames the line ended with.
    bool lineEnd = false;
    setLineEnd(!bounded && (startsLine(start) || continuesAtCr(start - 1)), lineEnd);
    int64_t limit = lineEnd ? start : lineLimitFrom(start, textLimit);
    if (!bounded)
        context_->setReadStart(lexLineStartOf(*context_, lineEnd ? start - 1 : start));
    viewLineEnd(limit);
    const int64_t stop = bounded ? end : documentLength_;
    if (!bounded) {
        budgetLine_ = -1;
        lineSpent_ = false;
        noteLineFrames(stack);
        // The text may have changed since the last range.
        starMemo_.clear();
    }
    active_ = true;
    gate_ = nullptr;
    zeroRules_.clear();
    zeroPosition_ = -1;
    if (!bounded)
        whileAnchor_ = -1;
    int64_t p = start;
    int64_t lastAt = -1;
    uint8_t lastByte = 0;
    for (;;) {
        if (checkCancelled())
            return false;
        if (aheadLexing_ && stack.size() < aheadFloor_)
            aheadFloor_ = static_cast<uint32_t>(stack.size());
        if (!bounded && shownChanges() != shownSeen_ && !aheadWorker_ && captureDepth_ == 0)
            lexShownFirst(stack, p);
        if (p >= aheadFrom_ && !bounded) {
            // Lexing ahead: where the frames at a line start are the guess's.
            // A CR shown as LF does not count: chunks are cut after LF.
            const bool lineStart = p > 0 && (p - 1 == lastAt ? lastByte : context_->at(p - 1)) == '\n'
                                   && !(crLineView_ && crLineView_->context && crLineView_->cr == p - 1);
            if (baseLines_) {
                if (lineStart && zeroPosition_ != p)
                    noteBaseLine(stack, p);
            } else if (takeLexedAhead(stack, p, lineStart)) {
                lastAt = -1;
                if (p >= stop) {
                    rangeEnd_ = p;
                    active_ = false;
                    flushRestyle();
                    return true;
                }
                noteLineFrames(stack);
                // A chunk ends at a line start: its line end is tried as after any line.
                setLineEnd(true, lineEnd);
                limit = p;
                context_->setReadStart(lexLineStartOf(*context_, p - 1));
                viewLineEnd(limit);
                continue;
            }
        }
        const uint8_t c = context_->at(p);
        // The byte before, when the last turn read it: content goes byte by byte.
        const bool knowsBefore = p - 1 == lastAt;
        const uint8_t before = lastByte;
        lastAt = p;
        lastByte = c;
        bool matched = false;
        if (p >= limit && !lineEnd) {
            setLineEnd(!bounded, lineEnd);
            limit = lineEnd ? p : lineLimitFrom(p, textLimit);
            viewLineEnd(limit);
        }

        bool keptToLineEnd = false;
        // Whether the end pattern of the frame at depth i matches at p; then it closes.
        const auto endsHere = [&](size_t i) {
            LexFrame& frame = *stack[i];
            // A "while" frame ends only where its line start check fails, never on the line it began.
            if (!frame.endPattern || !mayStartAt(frame.endPattern, c) || frame.rule->hasFlag(GrammarRule::WhileRule))
                return false;
            // Ends such as "^(?!...)" of a paragraph are asked at every byte
            // inside it; the answer off a line start is known before the call.
            if ((frame.endPattern->flags & DeluxeRegex::LineStartOnly) && p > 0
                && !endsLineForRegex(knowsBefore ? before : context_->at(p - 1)))
                return false;
            if (lineEnd && !mayMatchAtLineEnd(*frame.endPattern))
                return false;
            if (!frame.endSearch)
                frame.endSearch = endSearchOf(frame);
            if (!bounded && !frame.endSearch->mayBeginAt(*context_, p, c, limit))
                return false;
            GrammarRule* rule = frame.rule;
            const int64_t length = matchRule(frame.endPattern, rule, rule->hasFlag(GrammarRule::EndCaptures),
                                             p == whileAnchor_ ? p : frame.position, p, limit);
            if (length < 0)
                return false;
            if (length == 0 && !bounded && !lineEnd && i + 1 == stack.size() && frame.emptyBegin
                && frame.position == p) {
                // What lies before the frame is what its begin already saw: an
                // end that holds only through it (a look-behind for the "}"
                // that closed the construct before, in a line of one-line
                // methods) leaves the frame open for its children.
                if (!endHoldsWithoutLookingBack(frame.endPattern, p == whileAnchor_ ? p : frame.position, p, limit))
                    return false;
                // An end that would close at once, without a byte passed, the
                // frame an empty begin opened here: the line-based format
                // keeps the frame instead and ends the line in it.
                const uint32_t word = scopeIdOf(stack) * 8 + 5;
                for (; p < limit; ++p)
                    appendContent(word, p, end);
                keptToLineEnd = true;
                return true;
            }
            closeFrames(stack, i);
            if (writeToken(rule, stack, 3, p, length, end)) {
                p += length;
                setStyledPosition(p);
            }
            return true;
        };
        // A rule that asks for its end last has it tried after its children.
        const bool endLast = stack.size() > baseDepth && stack.back()->rule->hasFlag(GrammarRule::EndPatternLast);

        // End patterns: the innermost frame, then frames that embed another language.
        if (stack.size() > baseDepth) {
            const size_t top = stack.size() - 1;
            if (!endLast)
                matched = endsHere(top);
            // An end that matched has closed frames: the chain is not asked further.
            for (int32_t i = matched ? -1 : embeddingBelow(stack, top); i >= static_cast<int32_t>(baseDepth);) {
                matched = endsHere(static_cast<size_t>(i));
                i = matched ? -1 : embeddingBelow(stack, static_cast<size_t>(i));
            }
        }

        if (!matched) {
            GrammarRule* top = stack.back()->rule;
            if (!top->isLinked() && language_)
                language_->linkRule(top);
            // "\G" holds where the frame's begin ended; the root frame has no
            // begin, so there it holds nowhere (a "\G" rule of the top level
            // matching after any token would take "FOO int f() {" for a definition).
            const int64_t gpos = p == whileAnchor_ ? p : stack.size() > 1 ? stack.back()->position : NoAnchor;
            Candidates* candidates = top->hasFlag(GrammarRule::HasChildren) ? candidateRules(c, top) : nullptr;
            // Content bytes: the searches of every pattern that may begin
            // with this byte showed none matching before a later point.
            const bool searched = !bounded && !lineEnd;
            if (candidates && searched && candidates->clearLine == context_->readStart
                && candidates->clearLimit == limit && p >= candidates->clearFrom && p < candidates->clearUntil)
                candidates = nullptr;
            int64_t clearUntil = searched ? limit : -1;
            for (size_t k = 0; candidates && k < candidates->size(); ++k) {
                GrammarRule* rule = (*candidates)[k].rule;
                if (lineEnd && rule->regex && !mayMatchAtLineEnd(*rule->regex))
                    continue;
                PatternSearchAhead* search = (*candidates)[k].search;
                if (!bounded && !search->mayBeginAt(*context_, p, c, limit)) {
                    clearUntil = std::min(clearUntil, search->freeUntil());
                    continue;
                }
                clearUntil = -1;
                if (const std::shared_ptr<DeluxeRegex>* gate = (*candidates)[k].gate) {
                    if (!gateOpen(*gate, gpos, p, limit)) {
                        // Siblings behind the same gate come side by side in pattern order.
                        while (k + 1 < candidates->size() && (*candidates)[k + 1].gate
                               && (*candidates)[k + 1].gate->get() == gate->get())
                            ++k;
                        continue;
                    }
                }
                const bool captures = rule->hasFlag(GrammarRule::BeginCaptures | GrammarRule::NameHasCaptures);
                const int64_t length = matchRule(rule->regex, rule, captures, gpos, p, limit);
                if (length < 0)
                    continue;
                if (length == 0) {
                    if (zeroPosition_ != p) {
                        zeroPosition_ = p;
                        zeroRules_.clear();
                    }
                    // Each rule matches empty once per position, so that empty matches cannot cycle.
                    if (std::find(zeroRules_.begin(), zeroRules_.end(), rule) != zeroRules_.end())
                        break;
                    zeroRules_.push_back(rule);
                }
                if (!rule->isLinked() && language_)
                    language_->linkRule(rule);
                const Groups groups = rule->hasFlag(GrammarRule::BeginCaptures | GrammarRule::NameHasCaptures)
                                          ? currentGroups() : Groups();
                if (rule->hasFlag(GrammarRule::NameHasCaptures))
                    rule = formatRule(rule, groups);
                if (rule->hasEndPattern()) {
                    if (!pushFrame(stack, rule, p + length, groups)) {
                        if (length == 0)
                            break;
                    } else if (length == 0) {
                        stack.back()->emptyBegin = true;
                    }
                }
                if (writeToken(rule, stack, 1, p, length, end)) {
                    p += length;
                    setStyledPosition(p);
                }
                matched = true;
                break;
            }
            if (candidates && clearUntil > p) {
                candidates->clearLine = context_->readStart;
                candidates->clearLimit = limit;
                candidates->clearFrom = p;
                candidates->clearUntil = clearUntil;
            }
            if (!matched && endLast)
                matched = endsHere(stack.size() - 1);
        }
        if (keptToLineEnd && p < stop) {
            // Nothing more is tried on that line, not even at its end.
            setLineEnd(true, lineEnd);
            matched = false;
        }

        if (!matched && lineEnd && p < stop && continuesAtCr(p - 1)) {
            passContinuedLf(stack, p, end);
            ++p;
            lastAt = -1;
            if (p >= stop)
                setLineEnd(false, lineEnd);
        }
        if (!matched && lineEnd) {
            lineSpent_ = false;
            setLineEnd(false, lineEnd);
            limit = lineLimitFrom(p, textLimit);
            context_->setReadStart(p);
            viewLineEnd(limit);
            // Empty matches at the line's end do not hold off those at the next line's start.
            zeroPosition_ = -1;
            const int64_t lineStart = p;
            p = checkWhileFrames(stack, baseDepth, p, limit, end);
            noteLineFrames(stack);
            if (p == lineStart)
                continue;
            lastAt = -1;
            if (p < stop && active_)
                continue;
        }
        if (!matched && !lineEnd && p < stop && lastAt == p) {
            appendContent(scopeIdOf(stack) * 8 + 5, p, end);
            ++p;
        }
        if (lineSpent_ && !bounded && !lineEnd) {
            // The line's budget is spent: the rest of it is content of the
            // frames it began in, and what it opened goes no further than
            // the line, or a string begun there would swap string and code
            // in the lines after.
            restoreLineFrames(stack);
            const uint32_t word = scopeIdOf(stack) * 8 + 5;
            for (; p < limit; ++p)
                appendContent(word, p, end);
            lastAt = -1;
        }

        if (p >= stop) {
            if (pendingCount_ > 0)
                flushContent();
            if (!bounded)
                rangeEnd_ = p;
            if (captureDepth_ == 0) {
                active_ = false;
                flushRestyle();
            }
            return true;
        }
        if (!active_)
            return true;
    }
}

bool LexingDriver::startsLine(int64_t position)
{
    if (position <= 0 || position >= document_.length())
        return false;
    const uint8_t before = context_->at(position - 1);
    return before == '\n' || (before == '\r' && context_->at(position) != '\n');
}

int64_t LexingDriver::lineStartOf(int64_t position)
{
    return lexLineStartOf(*context_, position);
}

int64_t LexingDriver::checkWhileFrames(LexFrameStack& stack, size_t baseDepth, int64_t lineStart, int64_t limit,
                                       int64_t end)
{
    whileAnchor_ = -1;
    int64_t p = lineStart;
    // "\G" holds at the line start only where the top frame's begin took the line end before it.
    int64_t anchor = stack.back()->position == lineStart ? lineStart : -1;
    for (size_t i = baseDepth; i < stack.size(); ++i) {
        GrammarRule* rule = stack[i]->rule;
        if (!rule->hasFlag(GrammarRule::WhileRule) || !rule->body || !rule->body->whileRegex)
            continue;
        const bool captures = rule->capturesFor(3) != nullptr;
        const int64_t length = matchRule(rule->body->whileRegex, rule, captures, anchor, p, limit);
        if (length < 0) {
            stack.resize(i);
            break;
        }
        if (length > 0 && captures) {
            // Its captures colour the match inside the frame, whatever is open
            // above it; they are the rule's end captures (its end matches only empty).
            LexFrameStack above(std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                                std::make_move_iterator(stack.end()));
            stack.resize(i + 1);
            writeToken(rule, stack, 3, p, length, end);
            for (auto& frame : above)
                stack.push_back(std::move(frame));
            setStyledPosition(p + length);
        } else if (length > 0) {
            // What the pattern passed is the frame's own content, as in the line-based format.
            scopeIdOf(stack);
            const uint32_t word = scopeIdOfPath(stack[i]->path) * 8 + 5;
            for (int64_t q = p; q < p + length; ++q)
                appendContent(word, q, end);
            setStyledPosition(p + length);
        }
        p += length;
        anchor = p;
        whileAnchor_ = p;
    }
    return p;
}

int64_t LexingDriver::lineLimitFrom(int64_t position, int64_t bound)
{
    // The line ends the text's line index knows: LF, CR, and CR LF as one.
    // Most lines end within a few bytes; past those the index says where,
    // rather than a read of the rest of a line of megabytes.
    const int64_t scanned = std::min(bound, position + LineEndScanBytes);
    for (int64_t q = position; q < scanned; ++q) {
        const uint8_t c = context_->at(q);
        if (c == '\n')
            return q + 1;
        if (c == '\r')
            return q + 1 < bound && context_->at(q + 1) == '\n' && !continuesAtCr(q) ? q + 2 : q + 1;
    }
    if (scanned >= bound)
        return bound;
    const int64_t next = std::min(bound, document_.positionFromLine(document_.lineFromPosition(scanned) + 1));
    return next >= 2 && continuesAtCr(next - 2) ? next - 1 : next;
}

bool LexingDriver::continuesAtCr(int64_t cr)
{
    // The line view shows its CR as LF.
    const bool shown = showsCrAsLf() && crLineView_->cr == cr;
    return cr > 0 && cr + 1 < document_.length() && (shown || context_->at(cr) == '\r')
           && context_->at(cr + 1) == '\n' && context_->at(cr - 1) == '\\';
}

void LexingDriver::passContinuedLf(LexFrameStack& stack, int64_t lf, int64_t end)
{
    uint32_t word;
    if (pendingCount_ > 0 && pendingStart_ + pendingCount_ == lf) {
        word = pendingValue_;
    } else {
        SpinLockGuard guard(lock());
        word = styles().valueAt(lf - 1);
    }
    appendContent(word, lf, end);
    // A begin that took the line end ended after it, where "\G" holds at the next line's start.
    for (auto& frame : stack) {
        if (frame->position == lf)
            frame->position = lf + 1;
    }
}

void LexingDriver::viewLineEnd(int64_t limit)
{
    // As in the line-based format, where every line is a subject ending in
    // "\n": "$", "\n", "\s", "\R" and look-arounds read the lone CR that ends
    // a line as that LF, and the words still cover the CR. LF and CR LF
    // lines are read in place.
    const int64_t cr = limit - 1;
    const int64_t lineStart = context_->readStart;
    const bool shown = crLineView_ && crLineView_->context && crLineView_->context == context_.get();
    // A capture's limit short of the shown line's end reads no byte the view changes.
    if (shown && crLineView_->lineStart == lineStart && crLineView_->cr >= cr)
        return;
    const bool loneCr = cr >= lineStart && context_->at(cr) == '\r'
                        && (limit >= document_.length() || context_->at(limit) != '\n' || continuesAtCr(cr));
    if (loneCr || (crLineView_ && crLineView_->context))
        showCrAsLf(loneCr ? cr : -1, lineStart);
}

int64_t LexingDriver::viewLineAt(int64_t position, int64_t limit)
{
    const int64_t kept = context_->readStart;
    context_->setReadStart(lexLineStartOf(*context_, position));
    viewLineEnd(limit);
    return kept;
}

void LexingDriver::endLineView(int64_t readStart)
{
    showCrAsLf(-1, -1);
    context_->setReadStart(readStart);
}

bool LexingDriver::showsCrAsLf() const
{
    return crLineView_ && crLineView_->context && crLineView_->context == context_.get();
}

void LexingDriver::showCrAsLf(int64_t cr, int64_t lineStart)
{
    if (!crLineView_)
        crLineView_ = std::make_unique<CrLineView>();
    CrLineView& view = *crLineView_;
    if (view.context == context_.get() && view.cr == cr && view.lineStart == lineStart)
        return;
    view.hide(context_.get());
    if (cr < 0)
        return;
    view.line.resize(static_cast<size_t>(cr + 1 - lineStart));
    for (int64_t q = lineStart; q < cr; ++q)
        view.line[static_cast<size_t>(q - lineStart)] = static_cast<char>(context_->at(q));
    view.line.back() = '\n';
    view.cr = cr;
    view.lineStart = lineStart;
    view.install(*context_);
}

bool LexingDriver::pushFrame(LexFrameStack& stack, GrammarRule* rule, int64_t position, const Groups& groups)
{
    if (stack.size() >= MaxFrameDepth)
        return false;
    for (const auto& frame : stack) {
        if (frame->rule == rule && frame->position == position)
            return false;
    }
    std::shared_ptr<DeluxeRegex> endPattern =
        rule->body->rawEnd ? compileEndPattern(*rule->body->rawEnd, groups) : rule->body->endRegex;
    if (!endPattern)
        return false;
    stack.push_back(std::make_unique<LexFrame>(position, std::move(endPattern), rule));
    return true;
}

void LexingDriver::noteLineFrames(const LexFrameStack& stack)
{
    lineKept_ = stack.size();
    lineClosed_.clear();
}

void LexingDriver::closeFrames(LexFrameStack& stack, size_t depth)
{
    if (aheadLexing_ && depth < aheadFloor_)
        aheadFloor_ = static_cast<uint32_t>(depth);
    if (depth < lineKept_) {
        // Frames the line began in are kept, in stack order, until the line ends.
        lineClosed_.insert(lineClosed_.begin(), std::make_move_iterator(stack.begin() + depth),
                           std::make_move_iterator(stack.begin() + lineKept_));
        lineKept_ = depth;
    }
    stack.resize(depth);
}

void LexingDriver::restoreLineFrames(LexFrameStack& stack)
{
    stack.resize(lineKept_);
    for (auto& frame : lineClosed_)
        stack.push_back(std::move(frame));
    noteLineFrames(stack);
}

LexingDriver::Candidates* LexingDriver::candidateRules(uint8_t byte, GrammarRule* rule)
{
    if (rule != candidateRule_) {
        candidateRule_ = rule;
        candidateTable_ = &candidates_[rule];
    }
    std::unique_ptr<Candidates>& list = (*candidateTable_)[byte];
    if (!list) {
        list = std::make_unique<Candidates>();
        const auto& children = rule->body->children;
        const auto& gates = rule->body->childGates;
        for (size_t i = 0; i < children.size(); ++i) {
            GrammarRule* child = children[i];
            if (!child->regex || !mayStartAt(child->regex, byte))
                continue;
            const bool gated = i < gates.size() && gates[i] && mayStartAt(gates[i], byte);
            list->push_back({child, searchAheadOf(child->regex), gated ? &gates[i] : nullptr});
        }
    }
    return list->empty() ? nullptr : list.get();
}

bool LexingDriver::gateOpen(const std::shared_ptr<DeluxeRegex>& gate, int64_t gpos, int64_t at, int64_t limit)
{
    if (gate.get() == gate_ && at == gateAt_ && gpos == gateGpos_ && limit == gateLimit_)
        return gateResult_;
    context_->keepRegion = 0;
    noteLookbehindOf(*gate);
    // A limit hit leaves the decision to the rules' own patterns.
    const int64_t result = matchDeluxeRegex(*context_, gate, gpos, at, limit);
    gate_ = gate.get();
    gateAt_ = at;
    gateGpos_ = gpos;
    gateLimit_ = limit;
    gateResult_ = result != -1;
    return gateResult_;
}

void LexingDriver::writeScope(int64_t start, int64_t length, int64_t limit, uint32_t value)
{
    if (length <= 0)
        return;
    active_ = true;
    AdaptiveRunStyles& store = styles();
    if (start + length > limit) {
        SpinLockGuard guard(lock());
        const int32_t run = store.runFromPosition(start);
        if (store.valueOfRun(run) == value) {
            const int64_t runStart = store.runStart(run);
            const int64_t runEnd = store.runEnd(run);
            if (((value >> 1) & 3) == 2)
                active_ = !(runStart <= start && runEnd >= start + length);
            else
                active_ = !(runStart == start && runEnd == start + length);
        }
    }
    if (!active_)
        return;
    keepPriorWordsTo(start + length);
    if (aheadWorker_) {
        // A worker announces nothing (the run announces what it takes): the
        // words it replaces need no keeping, and keeping them cost it chunks.
        SpinLockGuard guard(lock());
        store.fillRange(start, value, length);
        return;
    }
    // The range this write closes is compared before the write can reach into it.
    const bool opens = opensRestyle(start, length);
    const bool closedShown = opens && pendingRestyleShown();
    {
        SpinLockGuard guard(lock());
        if (opens) {
            drawnBefore_.clear();
            drawnKeptTo_ = start;
        }
        keepDrawnWordsTo(start + length);
        store.fillRange(start, value, length);
    }
    if (opens) {
        announce(restyleStart_, restyleEnd_, closedShown);
        restyleStart_ = start;
        restyleEnd_ = start + length;
        drawnUnknown_ = false;
        return;
    }
    noteRestyle(start, length);
}

void LexingDriver::appendContent(uint32_t value, int64_t position, int64_t limit)
{
    if (pendingCount_ > 0 && value == pendingValue_ && position == pendingStart_ + pendingCount_) {
        ++pendingCount_;
        pendingLimit_ = std::max(pendingLimit_, limit);
        if (pendingCount_ >= ChunkBytes)
            flushContent();
        return;
    }
    if (pendingCount_ > 0)
        flushContent();
    pendingValue_ = value;
    pendingCount_ = 1;
    pendingLimit_ = limit;
    pendingStart_ = position;
}

void LexingDriver::flushContent()
{
    writeScope(pendingStart_, pendingCount_, pendingLimit_, pendingValue_);
    raiseStyledEnd(pendingStart_ + pendingCount_);
    pendingCount_ = 0;
}

void LexingDriver::raiseStyledEnd(int64_t position)
{
    if (position > styledPosition())
        setStyledPosition(position);
}

int64_t LexingDriver::restyledEnd()
{
    SpinLockGuard guard(lock());
    return styles().length() - restyledTail_.load(std::memory_order_acquire);
}

bool LexingDriver::checkCancelled()
{
    if ((!cancel_ || cancel_->load(std::memory_order_acquire) == 0) && !aheadNameUndecided_)
        return false;
    if (active_)
        markDirtyAtStop();
    flushRestyle();
    return true;
}

bool LexingDriver::isCommentStyle(uint32_t style)
{
    return grammar_ && grammar_->scopeKind(style) == 2;
}

uint32_t LexingDriver::plainStyle()
{
    GrammarRule* root = grammar_ ? grammar_->rootRule() : nullptr;
    if (!root)
        return 0;
    LexFrameStack stack;
    stack.push_back(std::make_unique<LexFrame>(0, nullptr, root));
    return scopeIdOf(stack) * 8 + 5;
}

uint32_t LexingDriver::scopeIdOf(LexFrameStack& stack)
{
    LexFrame& top = *stack.back();
    if (top.scopeId != 0)
        return top.scopeId;
    // Paths are filled from the bottom: the frames without one are on top.
    size_t from = stack.size() - 1;
    while (from > 0 && stack[from - 1]->path.isEmpty())
        --from;
    // The entry of the top frame's path in the frame below it.
    LexFrame::ChildPath* child = nullptr;
    for (size_t i = from; i < stack.size(); ++i) {
        LexFrame& frame = *stack[i];
        child = nullptr;
        if (!frame.path.isEmpty())
            continue;
        if (i == 0) {
            appendPackedInteger(frame.rule->index, frame.path);
            continue;
        }
        auto& siblings = stack[i - 1]->childPaths;
        for (auto& known : siblings) {
            if (known.rule == frame.rule) {
                child = &known;
                break;
            }
        }
        if (child) {
            frame.path = child->path;
            continue;
        }
        frame.path = stack[i - 1]->path;
        appendPackedInteger(frame.rule->index, frame.path);
        if (siblings.size() < MaxChildPaths) {
            siblings.push_back({frame.rule, frame.path, 0});
            child = &siblings.back();
        }
    }
    top.scopeId = child && child->id != 0 ? child->id : scopeIdOfPath(top.path);
    if (child)
        child->id = top.scopeId;
    return top.scopeId;
}

uint32_t LexingDriver::scopeIdOfPath(const QByteArray& path)
{
    // The grammar's table is shared by every thread lexing with it, under a
    // lock that workers lexing ahead would contend for at frame after frame.
    auto known = scopeIds_.constFind(path);
    if (known != scopeIds_.constEnd())
        return *known;
    // A worker lexing ahead numbers its paths itself: the run gives them the
    // grammar's ids in the order of the text when it takes the words, so a
    // guess that did not hold takes up no ids in the grammar's table.
    if (aheadPaths_) {
        const auto id = static_cast<uint32_t>(aheadPaths_->size());
        aheadPaths_->push_back(path);
        aheadLexing_->pathFrames.push_back(UINT32_MAX);
        scopeIds_.insert(path, id);
        return id;
    }
    // A prefix's id stands in until ids are recycled, which waits for every
    // run of the grammar to end and makes the next run forget what it knew;
    // asked again each time, a full table would be asked at most frames.
    const uint32_t id = grammar_->scopeIdOf(path);
    scopeIds_.insert(path, id);
    return id;
}

uint32_t LexingDriver::scopeIdWithSuffix(LexFrameStack& stack, const QByteArray& suffix)
{
    LexFrame& top = *stack.back();
    for (const auto& entry : top.suffixIds) {
        if (entry.first == suffix)
            return entry.second;
    }
    const uint32_t frameId = scopeIdOf(stack);
    const size_t numbered = aheadPaths_ ? aheadPaths_->size() : 0;
    const uint32_t id = scopeIdOfPath(top.path + suffix);
    if (aheadPaths_ && aheadPaths_->size() > numbered)
        aheadLexing_->pathFrames.back() = frameId;
    top.suffixIds.emplace_back(suffix, id);
    return id;
}

} // namespace Lang
