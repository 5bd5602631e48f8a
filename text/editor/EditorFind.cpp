// Find and replace in a view: the runs of a SearchRequest over the document,
// the in-selection scope and incremental start kept between requests, the
// default search text and the script's indexOf.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/EncodedPattern.h"
#include "text/document/UndoGroupGuard.h"
#include "text/editor/FindState.h"
#include "text/editor/SearchRequest.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/ViewUpdateGuard.h"
#include "text/regex/MatchContext.h"
#include "text/regex/RegexFacade.h"

#include <QVariantMap>

#include <algorithm>

namespace {

// Finds and replaces text in a view, either one step from the selection or over all ranges at
// once. Both ways settle the ranges first, from the kept in-selection scope or else the whole
// document, then call findIn, which tries a plain byte search and falls back to the regex engine.
// A walk over all matches can pause: its place is stored in paused_ and picked up by
// resumeSearchAll. FindState carries the scope and the incremental start from one request to the
// next, and selection changes clear them. The replacement text is built from the document's match
// context, so it must be made before another search runs.
constexpr int64_t kMaxSearchText = 0x100000;

// A search that could not go on: a negative answer other than "no match"
// (a paused one goes on later and says nothing).
bool isSearchError(int64_t answer)
{
    // A plain miss is -1, so only answers below it are failures. kPaused is also negative and has
    // to be excluded by name, or a paused search would be reported as failed.
    return answer < -1 && answer != DocumentRegex::kPaused;
}

QString searchErrorText(int64_t answer)
{
    if (answer == DocumentRegex::kReadError)
        return QStringLiteral("the text could not be read");
    if (answer == DocumentRegex::kStopped)
        return QString::fromLatin1(SearchRequest::kStopped);
    // Any other failing answer is reported as an exceeded limit, so a new error code needs its own
    // test above to get its own text.
    return QString::fromLatin1(SearchRequest::kLimitExceeded);
}

} // namespace

// The editor keeps ownership of the returned state. The pointer dies when the state is dropped or
// replaced, so look it up again after anything that can change the selection. Without create the
// answer may be null.
FindState* Editor::findState(bool create)
{
    // A state made for another document (the view switched documents) is stale.
    if (findState_ && findState_->document() != doc_)
        findState_.reset();
    if (!findState_ && create)
        findState_ = std::make_shared<FindState>(doc_);
    return findState_.get();
}

void Editor::dropFindStateIfEmpty()
{
    if (findState_ && findState_->holdsNothing())
        findState_.reset();
}

std::vector<std::pair<int64_t, int64_t>> Editor::searchScope() const
{
    // Being const, this cannot drop a stale state as findState does, so it ignores one and answers
    // with no ranges. Callers take an empty scope to mean the whole document.
    if (!findState_ || findState_->document() != doc_)
        return {};
    return findState_->scope();
}

void Editor::updateSearchScope(bool inSelection)
{
    if (inSelection) {
        FindState* state = findState(true);
        // A scope already set is kept. Each find selects its match, so taking the scope from the
        // selection again would shrink it to the last match found.
        if (!state->scope().empty() || selection_->isEmpty())
            return;
        std::vector<FindState::Range> ranges;
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
            // Bare carets in a multiple selection hold no text to search and are left out of the
            // scope.
            if (range.startPosition() < range.endPosition())
                ranges.emplace_back(range.startPosition(), range.endPosition());
        }
        state->setScope(std::move(ranges));
        redrawAll();
        return;
    }
    FindState* state = findState(false);
    if (state && !state->scope().empty()) {
        state->clearScope();
        redrawAll();
    }
}

void Editor::updateFindStateOnSelectionChange()
{
    FindState* state = findState(false);
    // In shift mode both the scope and the incremental start survive the selection change.
    if (!state || doc_->shiftMode())
        return;
    // A scope of several ranges would never hold both ends of the main range
    // in every range; it lasts while the main range stays inside one of them,
    // so find next and replace walk all of its ranges until the user selects
    // something else.
    if (!state->scope().empty() && !selection_->isEmpty()) {
        const SelectionRange main = selection_->mainRange();
        if (!state->scopeHolds(main.startPosition(), main.endPosition())) {
            state->clearScope();
            redrawAll();
        }
    }
    // The incremental start ends with a selection change, which is why runSearchNext stores it
    // again once its own search has moved the selection.
    state->clearStartRange();
    dropFindStateIfEmpty();
}

// Returns the match start and sets *end, or returns a negative answer and leaves *end alone. From
// above to means a backward search, which only the engine can do. With neither a usable regex nor
// bytes the answer is -1.
int64_t Editor::findIn(SearchRequest& request, const std::shared_ptr<DeluxeRegex>& regex,
                       const std::shared_ptr<EncodedPattern>& bytes, int64_t from, int64_t to, int64_t subjectEnd,
                       int64_t* end)
{
    std::shared_ptr<DeluxeRegex> engine = regex;
    if (bytes && from <= to) {
        const int64_t found = doc_->findBytes(from, to, bytes);
        // The byte answer stands if it is an error, or if no character near it could fold into the
        // pattern. Otherwise the engine searches the same span again, since it may find an earlier
        // match that the bytes missed.
        if (found < -1 || !mayFoldPastBytes(request, from, found < 0 ? to : found, bytes->length)) {
            if (found >= 0)
                *end = found + bytes->length;
            return found;
        }
        engine = request.compiledPattern(doc_->textCodec(), doc_->codecDescriptor());
    }
    if (!engine)
        return -1;
    // In a backward search from is the higher end, so the subject has to reach at least that far
    // for the engine to see the text it starts in.
    subjectEnd = std::max({from, to, subjectEnd});
    // Only a request that may pause gets a step budget; the others pass the largest value, so
    // their search is not cut off for pausing.
    const int64_t found =
        doc_->searchPattern(subjectEnd, from, to, engine, request.mayPause ? request.pauseSteps : UINT64_MAX);
    if (found == DocumentRegex::kPaused) {
        // This records the engine actually used, also when a plain search fell back to it, so that
        // resumeSearchAll can compare it with the request's pattern. The walk fields are filled in
        // by walkSearchAll, as findIn knows nothing of ranges.
        paused_.reset(new PausedSearch);
        paused_->regex = engine;
        paused_->end = subjectEnd;
        paused_->start = from;
        paused_->range = to;
        paused_->textVersion = doc_->changeCounter();
        paused_->kind = request.kind;
        request.status |= SearchRequest::Paused;
    }
    // The end is never allowed before the start, so callers can take matchEnd - start as a length
    // of zero or more.
    if (found >= 0)
        *end = std::max(found, DocumentRegex::matchEnd(doc_->matchContext()));
    return found;
}

bool Editor::mayFoldPastBytes(SearchRequest& request, int64_t from, int64_t to, int64_t length) const
{
    if (request.options & SearchRequest::CaseSensitive)
        return false;
    // A match of the engine that the bytes missed holds a character that
    // folds to several ASCII letters or to another byte, and starts before
    // the match the bytes found: it ends within a few bytes a letter after it.
    const std::string ascii = request.pattern.toLatin1().toStdString();
    // The scan goes four pattern lengths past the byte match. With from 10, a match at 50 and a
    // length of 3 it covers 10 to 62. After a miss, to is the end of the searched span.
    return doc_->findAsciiFoldingCharacter(ascii, from, to + 4 * length) >= 0;
}

// Call this straight after the match and before replaceRange: group positions come from the last
// match context, and their text is read from the document as it stands.
QByteArray Editor::replacementFor(SearchRequest& request, bool regexPath, int64_t start, int64_t end)
{
    QTextCodec* codec = doc_->textCodec();
    if (!regexPath || !request.replacementHasReferences(codec))
        return request.expandedReplacement(codec, nullptr, nullptr);
    const MatchContext& context = doc_->matchContext();
    const auto group = [&](int index, int64_t* s, int64_t* e) {
        // Group 0 is the range the caller is about to replace, not what the context says. Higher
        // groups come from the context, and an index past its count is answered with false.
        if (index == 0) {
            *s = start;
            *e = end;
            return true;
        }
        if (index >= matchResultCount(context))
            return false;
        *s = regexGroupStart(context, index);
        *e = regexGroupEnd(context, index);
        return true;
    };
    const auto text = [this](int64_t s, int64_t e) {
        const std::string bytes = doc_->textRange(s, e);
        return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    };
    return request.expandedReplacement(codec, group, text);
}

int32_t Editor::runSearchAll(SearchRequest& request)
{
    request.message.clear();
    request.status &= uint8_t(~SearchRequest::Paused);
    paused_.reset();
    QTextCodec* codec = doc_->textCodec();
    const bool regexPath = request.needsRegexEngine(codec);
    const std::shared_ptr<DeluxeRegex> regex = regexPath ? request.compiledPattern(codec, doc_->codecDescriptor()) : nullptr;
    const std::shared_ptr<EncodedPattern> bytes = regexPath ? nullptr : request.encodedPattern(codec);
    // A pattern that does not compile or encode ends here with no matches, before the scope or any
    // decoration is touched.
    if (regexPath ? !regex : !bytes)
        return 0;
    updateSearchScope((request.options & SearchRequest::InSelection) != 0);
    PausedSearch walk;
    walk.ranges = searchScope();
    if (!(request.options & SearchRequest::InSelection) || walk.ranges.empty())
        walk.ranges = {{0, doc_->length()}};
    if (request.kind == SearchRequest::ReplaceAll) {
        doc_->removeDefaultDecorations();
        doc_->setMatchScannerPattern(2, nullptr, -1, 0, 0);
    }
    return walkSearchAll(request, std::move(walk));
}

int32_t Editor::resumeSearchAll(SearchRequest& request)
{
    const std::unique_ptr<PausedSearch> paused = std::move(paused_);
    request.status &= uint8_t(~SearchRequest::Paused);
    // Only a pause inside a walk over all ranges can be resumed; one left by a single find step
    // has no walk to go on with.
    if (!paused || !paused->walking)
        return 0;
    // The walk's positions are of the text it paused in, and of its pattern.
    QTextCodec* codec = doc_->textCodec();
    // The regex is compared by pointer, so a pattern compiled anew counts as another one even if
    // its text is equal. On any mismatch the count reached so far is returned with the stopped
    // message.
    if (paused->textVersion != doc_->changeCounter() || paused->kind != request.kind
        || paused->regex != request.compiledPattern(codec, doc_->codecDescriptor())) {
        request.message = QString::fromLatin1(SearchRequest::kStopped);
        return paused->found;
    }
    return walkSearchAll(request, std::move(*paused));
}

// Works for a fresh walk and a resumed one. The result counts matches over the whole walk,
// including those before a pause, while request.count grows by one for each match found here.
int32_t Editor::walkSearchAll(SearchRequest& request, PausedSearch walk)
{
    QTextCodec* codec = doc_->textCodec();
    const bool regexPath = request.needsRegexEngine(codec);
    const std::shared_ptr<DeluxeRegex> regex = regexPath ? request.compiledPattern(codec, doc_->codecDescriptor()) : nullptr;
    const std::shared_ptr<EncodedPattern> bytes = regexPath ? nullptr : request.encodedPattern(codec);
    if (regexPath ? !regex : !bytes)
        return walk.found;
    const uint8_t kind = request.kind;

    std::unique_ptr<ViewUpdateGuard> viewScope;
    std::unique_ptr<UndoGroupGuard> undoScope;
    std::unique_ptr<SelectionChangeGuard> selectionScope;
    int32_t found = walk.found;
    bool replaced = walk.replaced;
    // What replacing in the ranges before has added to the text's length.
    int64_t shift = walk.shift;
    for (size_t index = walk.rangeIndex; index < walk.ranges.size(); ++index) {
        const bool resumed = walk.walking && index == walk.rangeIndex;
        // Stored ranges are in the positions of the text before replacing, so shift is added to
        // them. With ranges 0-10 and 20-30, replacing 2 bytes by 5 in the first makes shift 3, and
        // the second is walked as 23-33. A resumed position and range end already include it.
        int64_t p = resumed ? walk.position : walk.ranges[index].first + shift;
        int64_t e = resumed ? walk.rangeEnd : walk.ranges[index].second + shift;
        while (p <= e) {
            int64_t matchEnd = p;
            const int64_t start = findIn(request, regex, bytes, p, e, e, &matchEnd);
            if (start < 0) {
                // A pause keeps p, not the engine's inner place, so the resumed walk searches
                // again from the end of the last handled match.
                if (paused_) {
                    paused_->walking = true;
                    paused_->ranges = walk.ranges;
                    paused_->rangeIndex = index;
                    paused_->position = p;
                    paused_->rangeEnd = e;
                    paused_->shift = shift;
                    paused_->found = found;
                    paused_->replaced = replaced;
                } else if (isSearchError(start)) {
                    request.message = searchErrorText(start);
                }
                break;
            }
            ++found;
            ++request.count;
            // An empty match moves on by the character it stands before,
            // measured before anything is replaced, so that replacing walks
            // the text in the steps that finding does.
            const int64_t step = matchEnd == start ? nextSearchStart(start, matchEnd) - start : 0;
            int64_t next = matchEnd + step;
            if (kind == SearchRequest::FindAll) {
                const SelectionRange match(start, matchEnd, SelectionRange::StreamSelection);
                // The first match replaces the old selection and later ones are added to it. As
                // found goes on from the paused count, a resumed walk adds to the matches already
                // selected.
                if (found == 1) {
                    setSelection(match);
                } else {
                    if (!selectionScope)
                        selectionScope.reset(new SelectionChangeGuard(this, 0));
                    addSelection(match);
                }
            } else if (kind == SearchRequest::ReplaceAll) {
                // The guards are made at the first match, so a Replace All that finds nothing
                // opens no undo group.
                if (!undoScope) {
                    viewScope.reset(new ViewUpdateGuard(&scrollState(), 2));
                    // One Replace All is one undo step, also where it paused.
                    undoScope.reset(new UndoGroupGuard(
                        doc_, "Replace All", UndoGroupGuard::ShiftMode | (replaced ? UndoGroupGuard::ContinueLast : 0)));
                    selectionScope.reset(new SelectionChangeGuard(this, SelectionChangeGuard::Normalise));
                }
                const QByteArray text = replacementFor(request, regexPath, start, matchEnd);
                // If the document refuses the change, next still points past the match, so the
                // walk goes on without replacing it. The match has been counted all the same.
                if (doc_->replaceRange(start, text.size(), text.constData(), matchEnd - start)) {
                    replaced = true;
                    const int64_t delta = text.size() - (matchEnd - start);
                    e += delta;
                    shift += delta;
                    next = start + text.size() + step;
                    // Stops an empty match at the end of the range from being replaced too. With
                    // a* over "aa" and replacement "b", e and next both become 1, and another
                    // round would match the empty text there and insert a second "b".
                    if (matchEnd > start && next >= e)
                        break;
                }
            }
            if (matchEnd == start && next > e)
                break;
            p = next;
            if (request.message.size())
                break;
        }
        if (!request.message.isEmpty() || paused_)
            break;
    }
    if (kind == SearchRequest::FindAll && found > 0 && !paused_)
        scrollToSelection(-1, true);
    // The guards are released in the reverse order of their making, so the selection guard ends
    // inside the undo group and the view guard ends last.
    selectionScope.reset();
    undoScope.reset();
    viewScope.reset();
    return found;
}

int64_t Editor::nextSearchStart(int64_t start, int64_t end) const
{
    if (end > start)
        return end;
    return doc_->stepPastEmptyMatch(end);
}

// Makes one pass over the ranges in search order and selects the first acceptable match. A range
// with no match leads on to the next, while a pause or an error ends the pass at once.
int64_t Editor::searchStep(SearchRequest& request, const std::shared_ptr<DeluxeRegex>& regex,
                           const std::shared_ptr<EncodedPattern>& bytes, int64_t from, bool forward, bool wrapPass)
{
    std::vector<std::pair<int64_t, int64_t>> ranges = searchScope();
    if (!(request.options & SearchRequest::InSelection) || ranges.empty())
        ranges = {{0, doc_->length()}};
    if (!forward)
        std::reverse(ranges.begin(), ranges.end());
    const SelectionRange main = selection_->mainRange();
    const int64_t mainStart = main.startPosition();
    const int64_t mainEnd = main.endPosition();
    // An incremental search must be able to find its current match again as the pattern grows, and
    // a wrapped pass must be able to return to the only match there is.
    const bool skipCurrent = !wrapPass && !(request.options & SearchRequest::Incremental) && doc_->length() > 0;
    // The match is the current selection, or lies inside it.
    const auto isCurrent = [&](int64_t s, int64_t e) {
        return forward ? (s <= mainStart && e <= mainEnd) : (s >= mainStart && e >= mainEnd);
    };
    for (const auto& range : ranges) {
        if (forward ? range.second < from : range.first > from)
            continue;
        // Clamps the start into the range: for 20-40, a forward search from 5 starts at 20 and a
        // backward one from 50 starts at 40.
        const int64_t f = std::max(range.first, std::min(from, range.second));
        const int64_t far = forward ? range.second : range.first;
        int64_t end = f;
        int64_t start = findIn(request, regex, bytes, f, far, range.second, &end);
        if (start >= 0 && skipCurrent && isCurrent(start, end)) {
            // Going backward, the new start is at least one less than the match start, even where
            // movePosition cannot move. At 0 it becomes -1, which is below far and ends this
            // range.
            const int64_t again = forward ? nextSearchStart(end, end)
                                          : std::min(start - 1, doc_->movePosition(start, -1));
            if (forward ? again > far : again < far)
                continue;
            start = findIn(request, regex, bytes, again, far, range.second, &end);
            if (start >= 0 && isCurrent(start, end))
                continue;
        }
        if (start < 0) {
            if (start == DocumentRegex::kPaused)
                return start;
            if (isSearchError(start)) {
                request.message = searchErrorText(start);
                return start;
            }
            continue;
        }
        ++request.count;
        setSelection(SelectionRange(start, end, SelectionRange::StreamSelection));
        scrollToSelection(-1, true);
        return start;
    }
    return -1;
}

int64_t Editor::runSearchNext(SearchRequest& request)
{
    request.message.clear();
    request.status &= uint8_t(~SearchRequest::Paused);
    paused_.reset();
    const bool forward = request.kind == SearchRequest::FindNext || request.kind == SearchRequest::Replace;
    QTextCodec* codec = doc_->textCodec();
    // Backward searches need the engine even for plain text, because findIn uses the bytes only
    // from a lower to a higher position.
    const bool regexPath = !forward || request.needsRegexEngine(codec);
    const std::shared_ptr<DeluxeRegex> regex = regexPath ? request.compiledPattern(codec, doc_->codecDescriptor()) : nullptr;
    const std::shared_ptr<EncodedPattern> bytes = regexPath ? nullptr : request.encodedPattern(codec);
    if (regexPath ? !regex : !bytes)
        return -1;
    std::unique_ptr<UndoGroupGuard> undoScope;
    if (request.kind == SearchRequest::Replace)
        undoScope.reset(new UndoGroupGuard(doc_, "Replace Text", UndoGroupGuard::ShiftMode));
    const bool inSelection = (request.options & SearchRequest::InSelection) != 0;
    updateSearchScope(inSelection);
    std::vector<std::pair<int64_t, int64_t>> ranges = searchScope();
    if (!inSelection || ranges.empty())
        ranges = {{0, doc_->length()}};

    if (request.kind == SearchRequest::Replace) {
        const SelectionRange main = selection_->mainRange();
        const int64_t s = main.startPosition();
        const int64_t e = main.endPosition();
        for (const auto& range : ranges) {
            // Only a range that holds the whole main range can supply the replacement; the first
            // such range settles it, whether or not the text matches.
            if (range.first > s || range.second < e)
                continue;
            // Only a match of exactly the main range is replaced.
            bool exact = false;
            if (regexPath) {
                // The match may run to the range's end, so a selection that is only part of a
                // longer match is left alone. With ab* and "ab" selected in "abbb", the length is
                // 4, not 2.
                exact = doc_->matchPatternAt(s, range.second, regex) == e - s;
            } else {
                int64_t matchEnd = -1;
                exact = findIn(request, regex, bytes, s, e, e, &matchEnd) == s && matchEnd == e;
            }
            if (exact) {
                const QByteArray text = replacementFor(request, regexPath, s, e);
                if (doc_->replaceRange(s, text.size(), text.constData(), e - s)) {
                    // The caret goes behind the new text, so the search that follows does not find
                    // a match within the replacement.
                    const int64_t caret = forward ? s + text.size() : s;
                    setSelection(SelectionRange(caret, caret, SelectionRange::Caret));
                }
            }
            break;
        }
    }

    const bool incremental = (request.options & SearchRequest::Incremental) != 0;
    SelectionRange startRange = selection_->mainRange();
    if (incremental) {
        FindState* state = findState(true);
        if (state->hasStartRange())
            startRange = state->startRange();
    }
    // Incremental searches begin at the remembered start each time, so typing "a" and then "ab"
    // looks from the same place. Other searches go on from the edge of the selection, read after
    // any replacement.
    const int64_t from = incremental ? startRange.startPosition()
                                     : (forward ? selection_->mainRange().endPosition()
                                                : selection_->mainRange().startPosition());
    int64_t r = searchStep(request, regex, bytes, from, forward, false);
    // Only a plain miss wraps. Errors and pauses also become -1 in the result, so callers tell
    // them apart by request.message and the Paused status.
    if (r == -1 && (request.options & SearchRequest::WrapAround)) {
        request.status |= SearchRequest::Wrapped;
        r = searchStep(request, regex, bytes, forward ? 0 : doc_->length(), forward, true);
    }
    if (incremental)
        findState(true)->setStartRange(startRange);
    undoScope.reset();
    return r < 0 ? -1 : r;
}

void Editor::resetIncrementalSearch()
{
    FindState* state = findState(false);
    if (!state || !state->hasStartRange())
        return;
    // Copied first, because changing the selection can clear or drop the state that holds it.
    const SelectionRange range = state->startRange();
    setSelection(range);
    scrollToSelection(-1, true);
}

QByteArray Editor::currentSearchText()
{
    SelectionRange range = selection_->mainRange();
    if (contentKind_ == TerminalContent && keyMode_ == 2 && range.startPosition() == range.endPosition())
        range = SelectionRange(inputPosition_.position());
    int64_t start = range.startPosition();
    int64_t end = range.endPosition();
    if (start == end) {
        const SelectionRange word = objectRangeAt(SelectionPosition(start), WordUnit);
        start = word.startPosition();
        end = word.endPosition();
        // A caret on no word, or on a space, gives no default text.
        if (start >= end || doc_->isSpaceAt(start))
            return QByteArray();
    }
    // A selection that runs past the end of its first line is not offered as search text.
    if (end > doc_->lineEnd(doc_->lineFromPosition(start)))
        return QByteArray();
    if (end - start > kMaxSearchText)
        end = constrainPosition(SelectionPosition(start + kMaxSearchText), -1, true).position();
    const std::string bytes = doc_->textRange(start, end);
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// Answers with the count-th match only, or an empty list if there are fewer. A plain search gives
// one span; the regex path gives the whole match followed by its groups.
QVariantList Editor::indexOf(SearchRequest& request, int64_t start, int64_t end, int64_t count)
{
    QVariantList result;
    if (count < 1)
        return result;
    const bool forward = end >= start;
    // Both ends are clamped to the document and moved inwards, each towards the other, so that
    // neither cuts a character in two.
    start = doc_->movePositionOutsideChar(std::max<int64_t>(0, std::min(start, doc_->length())), forward ? 1 : -1, true);
    end = doc_->movePositionOutsideChar(std::max<int64_t>(0, std::min(end, doc_->length())), forward ? -1 : 1, true);
    QTextCodec* codec = doc_->textCodec();
    const bool regexPath = !forward || request.needsRegexEngine(codec);
    const auto span = [](int64_t s, int64_t e) {
        QVariantMap map;
        map.insert(QStringLiteral("start"), QVariant::fromValue<qlonglong>(s));
        map.insert(QStringLiteral("end"), QVariant::fromValue<qlonglong>(e));
        return map;
    };
    if (!regexPath) {
        const std::shared_ptr<EncodedPattern> bytes = request.encodedPattern(codec);
        int64_t from = start;
        int64_t found = -1;
        int64_t matchEnd = -1;
        for (int64_t n = 0; n < count; ++n) {
            found = bytes ? findIn(request, nullptr, bytes, from, end, end, &matchEnd) : -1;
            if (found < 0)
                return result;
            // Matches do not overlap: for "aa" in "aaaa" the second one is 2-4, not 1-3.
            from = matchEnd;
        }
        result.append(span(found, matchEnd));
        return result;
    }
    const std::shared_ptr<DeluxeRegex> regex = request.compiledPattern(codec, doc_->codecDescriptor());
    if (!regex)
        return result;
    const int64_t subjectEnd = std::max(start, end);
    int64_t from = start;
    for (int64_t n = 0; n < count; ++n) {
        if (forward ? from > end : from < end)
            return result;
        const int64_t found = doc_->searchPattern(subjectEnd, from, end, regex);
        if (found < 0)
            return result;
        // Forward on from the match's end (past an empty one), backward from
        // one character before its start, so no match is found twice.
        const int64_t matchEnd = DocumentRegex::matchEnd(doc_->matchContext());
        from = forward ? nextSearchStart(found, matchEnd) : doc_->movePosition(found, -1);
        // At the document's start movePosition may stay put. Stepping to found - 1 lets the check
        // at the loop's top end the search instead of finding the same match again.
        if (!forward && from == found)
            from = found - 1;
    }
    // The context still describes the last match found, the one asked for.
    const MatchContext& context = doc_->matchContext();
    const int groups = std::max(1, matchResultCount(context));
    for (int g = 0; g < groups; ++g)
        result.append(span(regexGroupStart(context, g), regexGroupEnd(context, g)));
    return result;
}
