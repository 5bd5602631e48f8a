// Moving positions by motion units, and the caret and extension commands built
// on it.
#include "text/editor/ViMotionEngine.h"

#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/Editor.h"
#include "text/editor/MotionUnit.h"
#include "text/editor/RegionValueFields.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollState.h"
#include "app/SpinLock.h"

#include <algorithm>

namespace {

// Units that take the whole count in one step.
bool isWhole(int32_t unit)
{
    // Line and Page scale with the count in stepFrom. The other units here are destinations, so a
    // count of 5 does the same as a count of 1.
    switch (unit) {
    case MotionUnit::Line:
    case MotionUnit::LineHome:
    case MotionUnit::LineStart:
    case MotionUnit::LineEnd:
    case MotionUnit::Page:
    case MotionUnit::PairStart:
    case MotionUnit::PairEnd:
    case MotionUnit::DocumentStart:
    case MotionUnit::DocumentEnd:
        return true;
    default:
        return false;
    }
}

// Units that only mean something for text: the binary view moves by none of them.
bool needsText(int32_t unit)
{
    switch (unit) {
    case MotionUnit::WordStart:
    case MotionUnit::WordEnd:
    case MotionUnit::WordPart:
    case MotionUnit::SegmentEnd:
    case MotionUnit::SegmentStart:
    case MotionUnit::Sentence:
    case MotionUnit::Paragraph:
    case MotionUnit::ParagraphColumn:
    case MotionUnit::Fold:
    case MotionUnit::Indentation:
    case MotionUnit::Pair:
    case MotionUnit::PairStart:
    case MotionUnit::PairEnd:
        return true;
    default:
        return false;
    }
}

SelectionPosition plain(int64_t position)
{
    return SelectionPosition(position);
}

} // namespace

ViMotionEngine::ViMotionEngine(Editor* editor) : editor_(editor) {}

ViMotionEngine::~ViMotionEngine() = default;

Document* ViMotionEngine::document() const
{
    return editor_->document();
}

bool ViMotionEngine::allowsVirtualSpace(const SelectionRange& range) const
{
    return editor_->virtualSpaceAllowed(range.isColumn());
}

int64_t ViMotionEngine::linesPerPage() const
{
    const Editor::Rectangle text = editor_->textRectangle();
    const int64_t height = static_cast<int64_t>(text.bottom - text.top);
    // The division drops a partly visible line: a height of 95 with lines of 20 gives 4. The
    // minimum of 1 keeps page motions moving in a view shorter than one line.
    return std::max<int64_t>(1, height / editor_->lineHeight());
}

// ---- moveBy -------------------------------------------------------------------------

SelectionPosition ViMotionEngine::moveBy(const SelectionPosition& position, int32_t unit, int64_t count,
                                         bool allowVirtualSpace)
{
    if (count == 0 || !MotionUnit::isValid(unit))
        return position;
    SelectionPosition p = position;
    int64_t remaining = count;
    // Repeats single steps until the count is used up or a step, after the hidden-text pass,
    // leaves the position where it was. The second exit ends a huge count early once nothing moves
    // any more.
    while (true) {
        const bool whole = isWhole(unit);
        SelectionPosition q = stepFrom(p, unit, remaining, allowVirtualSpace);
        // Whole units pass 0 because the sign of their count need not match the way they move;
        // stepwise units pass the direction of travel.
        const int direction = whole ? 0 : (remaining > 0 ? 1 : -1);
        q = editor_->movePositionOutsideHidden(q, direction);
        if (q == p)
            break;
        p = q;
        if (whole)
            break;
        // Counts towards zero from either side, so -3 goes through -2 and -1 to 0.
        remaining += remaining > 0 ? -1 : 1;
        if (remaining == 0)
            break;
    }
    return p;
}

// Makes one step. Only Line and Page use the size of count; the remaining units use its sign at
// most and rely on moveBy for repetition.
SelectionPosition ViMotionEngine::stepFrom(const SelectionPosition& p, int32_t unit, int64_t count,
                                           bool allowVirtualSpace)
{
    Document* doc = document();
    const bool forward = count > 0;
    const int direction = forward ? 1 : -1;
    // Returning the position unchanged is how a step reports that it cannot move, which lets
    // moveBy stop.
    if (needsText(unit) && editor_->contentKind() == Editor::BinaryContent)
        return p;
    const int64_t at = p.position();
    switch (unit) {
    case MotionUnit::Char:
        return charStep(p, forward, allowVirtualSpace);
    case MotionUnit::WordStart:
        return plain(doc->nextWordStart(at, direction));
    case MotionUnit::WordEnd:
        return plain(doc->nextWordEnd(at, direction));
    case MotionUnit::WordPart:
        return plain(doc->nextWordPartPosition(at, direction));
    case MotionUnit::SegmentEnd:
        return plain(doc->nextBigWordEnd(at, direction));
    case MotionUnit::SegmentStart:
        return plain(doc->nextBigWordStart(at, direction));
    case MotionUnit::Line:
        return verticalMove(p, count, allowVirtualSpace);
    case MotionUnit::LineHome:
        return homeStep(p);
    case MotionUnit::LineStart:
        return editor_->displayLineBoundary(p, true);
    case MotionUnit::LineEnd:
        return editor_->displayLineBoundary(p, false);
    case MotionUnit::Page: {
        const int64_t lines = linesPerPage();
        // A page is at least one line, so this many pages already passes either end of the text.
        // The clamp keeps the multiplication below from overflowing on extreme counts.
        const int64_t limit = editor_->displayLineCount() + 1;
        const int64_t pages = std::clamp<int64_t>(count, -limit, limit);
        // The extra line is added once for the whole motion, not per page: with 40 lines a page, a
        // count of 2 moves 81 lines and -2 moves -81. scrollByPages uses the same sum, so view and
        // caret are asked to move equally far.
        return verticalMove(p, forward ? lines * pages + 1 : lines * pages - 1, allowVirtualSpace);
    }
    case MotionUnit::Sentence:
        return plain(doc->nextSentenceStart(at, direction));
    case MotionUnit::StutteredPage:
        return stutteredPageStep(p, forward, allowVirtualSpace);
    case MotionUnit::Paragraph:
        return plain(doc->nextParagraphPosition(at, direction));
    case MotionUnit::ParagraphColumn:
        return paragraphColumnStep(p, forward, allowVirtualSpace);
    case MotionUnit::Fold:
        return foldStep(p, forward);
    case MotionUnit::Indentation:
        return plain(doc->nextIndentationChange(at, direction));
    case MotionUnit::Pair: {
        // A negative start means there is no partner, and the position then stays put.
        const int64_t start = doc->pairPartner(at, forward).start;
        return start < 0 ? p : plain(start);
    }
    case MotionUnit::PairStart:
        // The unit alone sets the search direction here; the sign of the count has no effect.
        return bracketStep(p, false);
    case MotionUnit::PairEnd:
        return bracketStep(p, true);
    case MotionUnit::Scope:
        return plain(doc->nextTokenBoundary(at, direction));
    case MotionUnit::DocumentStart:
        return plain(0);
    case MotionUnit::DocumentEnd:
        return plain(doc->length());
    default:
        return p;
    }
}

SelectionPosition ViMotionEngine::charStep(const SelectionPosition& p, bool forward, bool allowVirtualSpace) const
{
    Document* doc = document();
    SelectionPosition q = p;
    const int64_t vs = p.virtualSpace();
    if (editor_->hexMode()) {
        // In hex mode virtual space is the digit index within one position. With 2 digits, forward
        // goes from position 5 digit 0 to digit 1, then to position 6 digit 0, and backward
        // retraces the same path.
        const int64_t digits = editor_->hexDigits();
        if (forward) {
            if (vs < digits - 1)
                q.setVirtualSpace(vs + 1);
            else
                q = SelectionPosition(p.position() + 1, 0, p.atWrapEnd());
        } else if (vs == 0 && p.position() > 0) {
            // Enters the previous position at its last digit. The test for fewer than 2 digits
            // keeps the index from becoming -1.
            q = SelectionPosition(p.position() - 1, digits < 2 ? 0 : digits - 1, p.atWrapEnd());
        } else if (vs > 0) {
            q.setVirtualSpace(vs - 1);
        }
    } else if (forward) {
        // At a line end with virtual space allowed, the caret moves on into the empty area and
        // keeps its text position, so forward motion does not cross to the next line. The cap
        // bounds how far out it can go.
        if (allowVirtualSpace && doc->isLineEnd(p.position()))
            q.setVirtualSpace(std::min<int64_t>(vs + 1, SelectionPosition::kMaxVirtualSpace));
        else
            q = SelectionPosition(p.position() + 1, 0, p.atWrapEnd());
    } else if (vs == 0 && p.position() > 0) {
        // The hidden-text pass after the step puts it back on a character boundary.
        q = SelectionPosition(p.position() - 1, 0, p.atWrapEnd());
    } else if (vs > 0) {
        // Where virtual space is not allowed, a leftover amount goes in one step: from 4 the caret
        // lands on the line end itself, not on 3.
        q.setVirtualSpace(allowVirtualSpace ? vs - 1 : 0);
    }
    // The result began as a copy of the old position, so a remembered x must go, or the next
    // vertical move would aim at the column the caret has just left.
    q.resetX();
    return q;
}

SelectionPosition ViMotionEngine::verticalMove(const SelectionPosition& p, int64_t delta, bool allowVirtualSpace) const
{
    const int64_t line = editor_->displayLineFromPosition(p);
    const int64_t last = std::max<int64_t>(0, editor_->displayLineCount() - 1);
    // Counts come from scripts: keep the sum from overflowing.
    const int64_t step = std::clamp<int64_t>(delta, -last - 1, last + 1);
    const int64_t target = std::clamp<int64_t>(line + step, 0, last);
    // On the first or last line a move further out returns the position as it is, so the caret
    // keeps its column and does not jump to the end of the text.
    if (target == line)
        return p;
    SelectionPosition from = p;
    const double x = editor_->cachedX(from);
    return editor_->positionInDisplayLine(target, x, 2, allowVirtualSpace);
}

SelectionPosition ViMotionEngine::homeStep(const SelectionPosition& p) const
{
    // Alternates between the first non-blank character and the start of the display line. If the
    // line starts at 100 with 4 blanks, a caret at 110 goes to 104, from there to 100, and from
    // 100 back to 104.
    const SelectionPosition start = editor_->displayLineBoundary(p, true);
    if (editor_->hexMode())
        return start;
    Document* doc = document();
    const int64_t end = editor_->displayLineBoundary(p, false).position();
    int64_t first = start.position();
    while (first < end && doc->isBlankAt(first))
        first = doc->movePosition(first, 1);
    // A step over the last blank may pass the end of the display line. On a line of blanks only,
    // the end serves as the first target.
    first = std::min(first, end);
    // A caret in virtual space can share this text position without standing on it, so it goes to
    // the position first and to the line start only on the next call.
    if (p.position() == first && !p.hasVirtualSpace())
        return start;
    return plain(first);
}

SelectionPosition ViMotionEngine::stutteredPageStep(const SelectionPosition& p, bool forward,
                                                    bool allowVirtualSpace) const
{
    const int64_t line = editor_->displayLineFromPosition(p);
    SelectionPosition from = p;
    const double x = editor_->cachedX(from);
    const int64_t lines = linesPerPage();
    if (!forward) {
        const int64_t top = editor_->topDisplayLine();
        if (line > top)
            return editor_->positionInDisplayLine(top, x, 2, allowVirtualSpace);
        return verticalMove(from, -lines - 1, allowVirtualSpace);
    }
    const int64_t bottom = editor_->lastVisibleDisplayLine(false);
    if (line < bottom)
        return editor_->positionInDisplayLine(bottom, x, 2, allowVirtualSpace);
    return verticalMove(from, lines + 1, allowVirtualSpace);
}

SelectionPosition ViMotionEngine::paragraphColumnStep(const SelectionPosition& p, bool forward,
                                                      bool allowVirtualSpace) const
{
    Document* doc = document();
    const int64_t last = doc->lineCount() - 1;
    const int64_t direction = forward ? 1 : -1;
    // The search starts on the neighbouring line, so a caret already on a paragraph boundary still
    // gets away from it. The clamp keeps the line valid at both ends of the document.
    int64_t line = std::clamp<int64_t>(doc->lineFromPosition(p.position()) + direction, 0, last);
    while (!doc->isParagraphBoundary(line, direction)) {
        if ((forward && line >= last) || (!forward && line <= 0))
            break;
        line += direction;
    }
    const int64_t target = forward ? doc->lineEnd(line) : doc->positionFromLine(line);
    // A wrapped line covers several display lines: forward aims at its last one, backward at its
    // first. Only the difference in display lines goes to verticalMove, which keeps the caret's x
    // and not the column of the target.
    const int64_t delta = editor_->displayLineFromPosition(plain(target)) - editor_->displayLineFromPosition(p);
    return verticalMove(p, delta, allowVirtualSpace);
}

std::vector<int64_t>& ViMotionEngine::foldStarts()
{
    // Built on first use from the fold regions of the whole document, then shared by all steps and
    // carets of a command. moveCarets and extendSelection discard it after a Fold motion, so
    // positions are not kept across later edits.
    if (!foldStarts_) {
        Document* doc = document();
        foldStarts_ = std::make_unique<std::vector<int64_t>>();
        std::vector<FoldRange> regions;
        doc->foldRegionsInRange(0, doc->length(), 0, &regions);
        for (const FoldRange& region : regions)
            foldStarts_->push_back(doc->skipSpaces(region.start, region.end, true));
        // foldStep searches this list by bisection and needs ascending order, which skipping
        // leading spaces need not preserve.
        std::sort(foldStarts_->begin(), foldStarts_->end());
    }
    return *foldStarts_;
}

SelectionPosition ViMotionEngine::foldStep(const SelectionPosition& p, bool forward)
{
    const std::vector<int64_t>& starts = foldStarts();
    const int64_t at = p.position();
    // Both searches exclude the caret's own position, so repeated steps make progress. With starts
    // 10, 50 and 90, a caret at 50 goes forward to 90 or back to 10. Past the last start the
    // target is the document's end, before the first it is 0.
    if (forward) {
        const auto it = std::upper_bound(starts.begin(), starts.end(), at);
        return plain(it == starts.end() ? document()->length() : *it);
    }
    const auto it = std::lower_bound(starts.begin(), starts.end(), at);
    return plain(it == starts.begin() ? 0 : *(it - 1));
}

SelectionPosition ViMotionEngine::bracketStep(const SelectionPosition& p, bool forward) const
{
    RegionsAt at;
    document()->regionsAt(p.position(), &at);
    const std::vector<RegionRecord>& regions = at.regions;
    if (regions.size() < 2)
        return p;
    // The filter follows the last region that starts at or before the position;
    // when every region starts after it, all of them count.
    const RegionRecord* decider = nullptr;
    // Relies on the regions coming in order of their start, as do the searches for the target
    // below.
    for (const RegionRecord& r : regions) {
        if (r.start <= p.position())
            decider = &r;
    }
    std::vector<RegionRecord> kept;
    // A decider of kind 4 keeps only regions of kind 4; one of kind 5 drops those with role 6 or
    // 7. With any other decider, or none, everything is kept.
    for (const RegionRecord& r : regions) {
        if (decider && regionKind(decider->value) == 4 && regionKind(r.value) != 4)
            continue;
        if (decider && regionKind(decider->value) == 5 && (regionRole(r.value) == 6 || regionRole(r.value) == 7))
            continue;
        kept.push_back(r);
    }
    // The decider can be filtered out itself, for instance when it has kind 5 and role 6. The list
    // may then be empty, and front() and back() below must not be reached.
    if (kept.empty())
        return p;
    const RegionRecord* chosen = nullptr;
    // Takes the nearest start on the wanted side and wraps round when there is none. With starts
    // 10, 20 and 30, a caret at 20 goes to 30 or 10; from 30 forward wraps to 10, and from 10
    // backward wraps to 30.
    if (forward) {
        for (const RegionRecord& r : kept) {
            if (r.start > p.position()) {
                chosen = &r;
                break;
            }
        }
        if (!chosen)
            chosen = &kept.front();
    } else {
        for (const RegionRecord& r : kept) {
            if (r.start < p.position())
                chosen = &r;
        }
        if (!chosen)
            chosen = &kept.back();
    }
    return plain(chosen->start);
}

// ---- Caret and selection commands ---------------------------------------------------

bool ViMotionEngine::columnAtEdge(const SelectionRange& range, bool forward) const
{
    const SelectionPosition& caret = range.caret();
    // Tells the callers when a Char step would carry a column range's caret off its display line.
    // Outside hex mode no right edge is reported, so only the left one holds the caret back.
    if (forward) {
        if (!editor_->hexMode())
            return false;
        return caret == editor_->displayLineBoundary(caret, false);
    }
    return !caret.hasVirtualSpace() && caret.position() == editor_->displayLineBoundary(caret, true).position();
}

void ViMotionEngine::moveCarets(int32_t unit, int64_t count)
{
    if (!MotionUnit::isValid(unit) || count == 0)
        return;
    Selection& selection = editor_->selection();
    Document* doc = document();
    const bool forward = count > 0;
    {
        // The guard's block encloses all range updates, the page scroll and the fold reset, so it
        // is released only when the whole command is done.
        SelectionChangeGuard guard(editor_, SelectionChangeGuard::RevealCaret);
        const int n = selection.rangeCount();
        int64_t remaining = count;
        if (unit == MotionUnit::Char) {
            bool someSelected = false;
            // One non-empty range in the main group is enough to spend a character for all of
            // them. With one selection and one bare caret, Char by 1 collapses the selection and
            // leaves the bare caret where it is.
            for (int i = 0; i < n; ++i) {
                if (selection.inMainGroup(static_cast<uint32_t>(i)) &&
                    !selection.rangeAt(static_cast<uint32_t>(i)).isEmpty(true))
                    someSelected = true;
            }
            if (someSelected) {
                // Collapsing the selection is the first character's worth of motion.
                for (int i = 0; i < n; ++i) {
                    if (!selection.inMainGroup(static_cast<uint32_t>(i)))
                        continue;
                    SelectionRange r = selection.rangeAt(static_cast<uint32_t>(i));
                    // A column range collapses to its right or left side, not to its end or start
                    // in the text. With the caret at x 40 and the anchor at x 100, forward puts
                    // the caret at 100 on its own display line. The anchor follows in the second
                    // loop.
                    if (r.isColumn()) {
                        SelectionPosition caret = r.caret();
                        SelectionPosition anchor = r.anchor();
                        const double cx = editor_->cachedX(caret);
                        const double ax = editor_->cachedX(anchor);
                        const double x = forward ? std::max(cx, ax) : std::min(cx, ax);
                        if (x != cx)
                            r.setCaret(editor_->positionInDisplayLine(editor_->displayLineFromPosition(caret), x, 2,
                                                                      true));
                    } else {
                        r.setCaret(forward ? r.end() : r.start());
                    }
                    selection.setRangeAt(static_cast<uint32_t>(i), r);
                }
                // This can bring the rest to 0. The second loop still has to run then, because it
                // is what brings the anchors to the carets.
                remaining += forward ? -1 : 1;
            }
        }
        for (int i = 0; i < n; ++i) {
            if (!selection.inMainGroup(static_cast<uint32_t>(i)))
                continue;
            SelectionRange r = selection.rangeAt(static_cast<uint32_t>(i));
            if (remaining != 0) {
                // Skipping leaves the range as stored, so a column at its edge keeps its lines and
                // does not slip onto a neighbouring one.
                if (r.isColumn() && unit == MotionUnit::Char && columnAtEdge(r, forward))
                    continue;
                r.setCaret(moveBy(r.caret(), unit, remaining, allowsVirtualSpace(r)));
            }
            if (unit == MotionUnit::Paragraph || unit == MotionUnit::Indentation) {
                // Land on the line's text, not on its indentation.
                const int64_t end = doc->lineEnd(doc->lineFromPosition(r.caret().position()));
                // If only spaces follow up to the line end, the caret stays where the motion put
                // it.
                for (int64_t at = r.caret().position(); at < end; ++at) {
                    if (!doc->isSpaceAt(at)) {
                        r.setCaret(plain(at));
                        break;
                    }
                }
            }
            // These units move within a display line, so a column range can stay one. The others
            // turn it into a plain caret.
            const bool keepsColumn = unit == MotionUnit::Char || unit == MotionUnit::LineHome ||
                                     unit == MotionUnit::LineStart || unit == MotionUnit::LineEnd;
            if (r.isColumn() && keepsColumn) {
                SelectionPosition caret = r.caret();
                const double x = editor_->cachedX(caret);
                // The anchor stays on its own display line and takes the caret's x, which leaves a
                // column of zero width across the same lines.
                r.setAnchor(editor_->positionInDisplayLine(editor_->displayLineFromPosition(r.anchor()), x, 2, true));
            } else {
                r.setType(SelectionRange::Caret);
                const bool wrapped = editor_->contentKind() != Editor::BinaryContent && editor_->isWrapping();
                // In hex mode virtual space is the digit index and has to survive. The clearing
                // comes before the anchor is copied from the caret, so both ends agree.
                if (!editor_->hexMode() && (wrapped || !selection.virtualSpaceEnabled()))
                    r.caret().clearVirtualSpace();
                r.setAnchor(r.caret());
            }
            selection.setRangeAt(static_cast<uint32_t>(i), r);
        }
        if (unit == MotionUnit::Page)
            scrollByPages(count);
        if (unit == MotionUnit::Fold)
            foldStarts_.reset();
    }
}

void ViMotionEngine::extendSelection(int type, int32_t unit, int64_t count)
{
    if (!MotionUnit::isValid(unit) || count == 0)
        return;
    Selection& selection = editor_->selection();
    const bool forward = count > 0;
    const bool pairUnit = unit == MotionUnit::Pair || unit == MotionUnit::PairStart || unit == MotionUnit::PairEnd;
    {
        SelectionChangeGuard guard(editor_, SelectionChangeGuard::RevealCaret);
        const int n = selection.rangeCount();
        for (int i = 0; i < n; ++i) {
            if (!selection.inMainGroup(static_cast<uint32_t>(i)))
                continue;
            SelectionRange r = selection.rangeAt(static_cast<uint32_t>(i));
            // The type is set before the motion because columnAtEdge applies to column selections,
            // and allowsVirtualSpace asks the range whether it is one.
            r.setType(type);
            if (type == SelectionRange::ColumnSelection && unit == MotionUnit::Char && columnAtEdge(r, forward)) {
                // The caret cannot move, but the new type still has to be stored.
                selection.setRangeAt(static_cast<uint32_t>(i), r);
                continue;
            }
            if (pairUnit) {
                // Start from the start of a closing (or, backwards, opening) token the caret stands after.
                RegionsAt at;
                document()->regionsAt(r.caret().position(), &at);
                for (const RegionRecord& region : at.regions) {
                    const uint32_t role = regionRole(region.value);
                    // With a closing token at 20 to 21 and the caret at 21, the motion starts from
                    // 20, on the token itself.
                    if (regionKind(region.value) != 4 && region.end == r.caret().position() &&
                        (role == 3 || (!forward && role == 1)))
                        r.setCaret(plain(region.start));
                }
            }
            // Taken after the adjustment above, so extendByPairToken compares with the place the
            // motion really started from.
            const SelectionPosition before = r.caret();
            SelectionPosition caret = moveBy(r.caret(), unit, count, allowsVirtualSpace(r));
            r.setCaret(caret);
            if (editor_->hexMode())
                selection.dropVirtualSpace(r, forward);
            // May move the caret once more, so it has to run before the reveal and before the
            // range is stored.
            const bool tokenPassed = pairUnit && extendByPairToken(r, before, unit, forward);
            // After a pair motion the ends are revealed only if the caret landed on a pair token;
            // other units reveal them in every case.
            if (type == SelectionRange::ColumnSelection && (!pairUnit || tokenPassed)) {
                DisplayLineModel* lines = editor_->displayLineModel();
                lines->revealPositionRegions(r.caret().position());
                if (r.anchor().position() != r.caret().position())
                    lines->revealPositionRegions(r.anchor().position());
            }
            selection.setRangeAt(static_cast<uint32_t>(i), r);
        }
        if (unit == MotionUnit::Page)
            scrollByPages(count);
        if (unit == MotionUnit::Fold)
            foldStarts_.reset();
    }
}

bool ViMotionEngine::extendByPairToken(SelectionRange& range, const SelectionPosition& before, int32_t unit,
                                       bool forward)
{
    Document* doc = document();
    LanguageEngine* builder = doc->regionBuilder();
    if (!builder)
        return false;
    int64_t tokenEnd = -1;
    uint32_t value = 0;
    {
        // The run's index, value and end are read under one hold of the lock so that they describe
        // the same run. Copies are used afterwards.
        SpinLockGuard lock(builder->lock());
        const int32_t run = doc->styleRunFromPosition(range.caret().position());
        value = doc->styleOfRun(run);
        tokenEnd = doc->styleRunEnd(run);
    }
    const uint32_t kind = regionKind(value);
    const uint32_t role = regionRole(value);
    // Any other token leaves the range untouched and returns false, which also spares a column
    // selection the reveal in extendSelection.
    if ((kind != 3 && kind != 5) || (role != 1 && role != 3))
        return false;
    RegionsAt at;
    doc->regionsAt(range.caret().position(), &at);
    std::vector<RegionRecord> tokens;
    for (const RegionRecord& r : at.regions) {
        const uint32_t k = regionKind(r.value);
        const uint32_t o = regionRole(r.value);
        if ((o == 1 || o == 3) && (k == 3 || k == 5))
            tokens.push_back(r);
    }
    // Decides whether the selection takes in the token reached. With tokens at 10 to 11 and 20 to
    // 21, an anchor at 15 puts a caret from 10 at 11 and leaves one at 20, so both tokens stay
    // outside. An anchor at 10 moves a caret from 20 to 21, and the pair is selected whole.
    if (tokens.size() == 2 && tokenEnd != before.position()) {
        const int64_t anchor = range.anchor().position();
        const bool between = anchor >= tokens[0].end && anchor <= tokens[1].start;
        if ((role == 1 && between) || (role == 3 && !between))
            range.setCaret(plain(tokenEnd));
    }
    if (unit == MotionUnit::Pair) {
        const SelectionPosition caret = range.caret();
        // Pair must not extend against its direction: going forward from 20 to a partner at 10,
        // the caret returns to 20. The other branch keeps the position reached but rebuilds it
        // from its text offset alone.
        if (forward ? caret < before : caret > before)
            range.setCaret(plain(before.position()));
        else
            range.setCaret(plain(caret.position()));
    }
    return true;
}

void ViMotionEngine::scrollByPages(int64_t count)
{
    const int64_t limit = editor_->displayLineCount() + 1;
    // The count is clamped before multiplying, as for the Page unit. With 40 lines a page, a count
    // of -1 gives -41.
    const int64_t lines = linesPerPage() * std::clamp<int64_t>(count, -limit, limit) + (count > 0 ? 1 : -1);
    editor_->setTopDisplayLine(editor_->topDisplayLine() + lines);
}
