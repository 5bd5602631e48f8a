// Text objects: the word, lines, bracket pair, fold, token scope, indentation
// block, paragraph or document around a range.
#include "text/editor/ViMotionEngine.h"

#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/Editor.h"
#include "text/editor/RegionValueFields.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/DisplayLineModel.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

// Replaces ranges by the unit of text that surrounds them. selectObject walks the main group, asks
// objectRange for one object at a time and stores those that differ; objectRange only picks a
// builder by kind and never writes to the selection, so it also serves callers that just want the
// extent. The builders measure against the current document or display lines and return fresh
// stream ranges. Pairs and folds share one path: candidate spans go into an ordered set, and the
// innermost one that holds the range wins, so repeating the command climbs outwards.
bool isTokenRole(uint32_t value) { return regionRole(value) == 1 || regionRole(value) == 3; }

// Argument order sets the direction: the caret goes to the second position even when it is the
// smaller one. spanObject relies on this for its backward fold ranges.
SelectionRange streamRange(int64_t anchor, int64_t caret)
{
    return SelectionRange(SelectionPosition(anchor), SelectionPosition(caret), SelectionRange::StreamSelection);
}

// Earlier start first; at the same start the longer span first.
struct SpanOrder {
    // Read from the back, the set yields the latest start first and, at equal starts, the shortest
    // span. Spans 10..40, 10..30 and 12..20 come out as 12..20, 10..30, 10..40, the
    // innermost-first order that the search in spanObject needs. Equal pairs collapse, so several
    // probes may report the same span.
    bool operator()(const std::pair<int64_t, int64_t>& a, const std::pair<int64_t, int64_t>& b) const
    {
        return a.first < b.first || (a.first == b.first && a.second > b.second);
    }
};
using Spans = std::set<std::pair<int64_t, int64_t>, SpanOrder>;

} // namespace

bool ViMotionEngine::selectObject(int32_t kind)
{
    Selection& selection = editor_->selection();
    bool changed = false;
    {
        SelectionChangeGuard guard(editor_, SelectionChangeGuard::RevealCaret);
        const int n = selection.rangeCount();
        for (int i = 0; i < n; ++i) {
            if (!selection.inMainGroup(static_cast<uint32_t>(i)))
                continue;
            const SelectionRange range = selection.rangeAt(static_cast<uint32_t>(i));
            SelectionRange object = objectRange(kind, range);
            // A range without an object of this kind keeps its place and extent, and so does one
            // that already equals its object. If that holds for all of them, the answer is false.
            if (!object.isValid() || object == range)
                continue;
            // The object was built from bare positions, so the group has to be carried over before
            // it replaces the old range.
            object.setGroupId(range.groupId());
            selection.setRangeAt(static_cast<uint32_t>(i), object);
            DisplayLineModel* lines = editor_->displayLineModel();
            // Either end may have moved to text that was hidden. A collapsed object, such as a
            // caret, needs this only once.
            lines->revealPositionRegions(object.caret().position());
            if (object.anchor().position() != object.caret().position())
                lines->revealPositionRegions(object.anchor().position());
            changed = true;
        }
    }
    return changed;
}

SelectionRange ViMotionEngine::objectRange(int32_t kind, const SelectionRange& range)
{
    // Only the low byte names the object: 261 (0x105) selects PairObject just as 5 does.
    // spanObject compares its kind with the enumerators, so it must get the masked value too.
    switch (kind & 0xFF) {
    case CaretObject:
        return SelectionRange(range.caret(), range.caret(), SelectionRange::Caret);
    case WordObject:
        return wordObject(range);
    case DocumentLinesObject:
        return lineObject(range, false);
    case DisplayLinesObject:
        return lineObject(range, true);
    case PairObject:
    case FoldObject:
        return spanObject(kind & 0xFF, range);
    case ScopeObject: {
        Document* doc = document();
        int64_t s = range.startPosition();
        // A start already on a boundary stays there; stepping back from it would pull in the token
        // before.
        if (!doc->isTokenBoundary(s))
            s = doc->nextTokenBoundary(s, -1);
        return streamRange(s, doc->nextTokenBoundary(range.endPosition(), 1));
    }
    case IndentationObject:
        return indentationObject(range);
    case ParagraphObject:
        return paragraphObject(range);
    case DocumentObject:
        return streamRange(0, document()->length());
    default:
        return SelectionRange();
    }
}

SelectionRange ViMotionEngine::wordObject(const SelectionRange& range) const
{
    Document* doc = document();
    const CodecAdapter* codec = doc->codecAdapter();
    // Both ends are first pulled back out of the middle of a character, so that the boundary tests
    // and steps below start between characters.
    int64_t s = codec->movePositionOutsideChar(range.startPosition(), -1, true);
    int64_t e = codec->movePositionOutsideChar(range.endPosition(), -1, true);
    bool left = !doc->isWordBoundary(s);
    bool right = !doc->isWordBoundary(e);
    // With both ends on boundaries there is no partial word to complete, so a side must be chosen
    // or the range would not grow. Right is the default. Only an empty range can turn left, and
    // the test for s > 0 ensures that there is a character before it to classify.
    if (!left && !right) {
        right = true;
        if (range.isEmpty(true) && s > 0) {
            const int cls = doc->characterClassAt(s);
            if (cls != 12 && cls != 8) {
                const int before = doc->characterClassAt(doc->movePosition(s, -1));
                if (before != 0) {
                    left = true;
                    right = false;
                }
            }
        }
    }
    if (left)
        s = doc->nextWordBoundary(s, -1, false);
    if (right)
        e = doc->nextWordBoundary(e, 1, false);
    return streamRange(s, e);
}

SelectionRange ViMotionEngine::lineObject(const SelectionRange& range, bool displayLines) const
{
    if (displayLines) {
        DisplayLineModel* lines = editor_->displayLineModel();
        const int64_t first = editor_->displayLineFromPosition(range.start());
        const int64_t last = editor_->displayLineFromPosition(range.end());
        // The last line has no following line whose start could close the range, so the document's
        // end does.
        const int64_t end = last + 1 >= editor_->displayLineCount() ? document()->length()
                                                                    : lines->positionFromDisplayLine(last + 1);
        return streamRange(lines->positionFromDisplayLine(first), end);
    }
    Document* doc = document();
    // An end at a line's start counts as on that line. The result itself ends at the start of the
    // next line, so applying the object again takes in one more line.
    const int64_t first = doc->lineFromPosition(range.startPosition());
    const int64_t last = doc->lineFromPosition(range.endPosition());
    const int64_t end = last + 1 >= doc->lineCount() ? doc->length() : doc->positionFromLine(last + 1);
    return streamRange(doc->positionFromLine(first), end);
}

SelectionRange ViMotionEngine::spanObject(int32_t kind, const SelectionRange& range)
{
    Document* doc = document();
    const int64_t length = doc->length();
    const int64_t start = range.startPosition();
    const int64_t end = range.endPosition();
    const bool empty = range.isEmpty(true);
    Spans spans;
    if (kind == PairObject) {
        // The position before the start is probed as well, so a bracket just left of a caret is
        // found like one to its right. Probes outside the document, such as -1 for a start of 0,
        // are dropped in the loop.
        std::vector<int64_t> probes{start, start - 1};
        if (!empty) {
            probes.push_back(end);
            probes.push_back(end + 1);
        }
        for (const int64_t probe : probes) {
            if (probe < 0 || probe > length)
                continue;
            RegionsAt at;
            doc->regionsAt(probe, &at);
            std::vector<RegionRecord> regions = at.regions;
            const RegionRecord* last = nullptr;
            // Relies on the regions being ordered by start. The pointer aims into the vector and
            // must not be used after the erase below.
            for (const RegionRecord& r : regions) {
                if (r.start <= probe)
                    last = &r;
            }
            if (!last)
                continue;
            if (isTokenRole(last->value) && regionKind(last->value) == 5) {
                regions.erase(std::remove_if(regions.begin(), regions.end(),
                                             [](const RegionRecord& r) { return !isTokenRole(r.value); }),
                              regions.end());
            }
            if (regions.empty() || (regions.size() == 1 && regionKind(regions.front().value) != 4))
                continue;
            for (size_t i = 0; i + 1 < regions.size(); ++i) {
                const RegionRecord& a = regions[i];
                const RegionRecord& b = regions[i + 1];
                // The probe lies between two neighbouring regions: this adds the stretch between
                // them, leaving out the left one if it is a token of a kind other than 4. The span
                // added after the loop takes in the outer regions whole.
                if (a.start <= probe && b.start > probe) {
                    const bool token = isTokenRole(a.value) && regionKind(a.value) != 4;
                    spans.insert({token ? a.end : a.start, b.start});
                    break;
                }
            }
            spans.insert({regions.front().start, regions.back().end});
        }
    } else {
        std::vector<int64_t> probes{start};
        if (!empty)
            probes.push_back(end);
        for (const int64_t probe : probes) {
            for (int flag = 0; flag <= 1; ++flag) {
                FoldRange fold;
                doc->foldRangeAt(probe, &fold, flag);
                if (fold.start == -1)
                    continue;
                spans.insert({fold.start, fold.end});
                // Outside terminal content a fold offers two candidates, its inside and the whole,
                // so the inside can be selected first and the header and footer added by a repeat.
                if (editor_->contentKind() != Editor::TerminalContent)
                    spans.insert({fold.headerEnd, fold.footerStart});
            }
        }
    }
    if (spans.empty())
        return SelectionRange();
    std::pair<int64_t, int64_t> object{-1, -1};
    // With brackets at 10..11 and 20..21, a caret at 15 can get the spans 11..20 and 10..21 and
    // takes 11..20. Next time 20 < 20 fails for that span, and the range becomes 10..21.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        // Strictly inside: a span equal to the range gives way to the next larger one.
        if (it->first <= start && start < it->second && it->first <= end && end < it->second) {
            object = *it;
            break;
        }
    }
    // No single span holds the range, so the result is the hull of the range and all spans: 15..25
    // with a span 10..21 gives 10..25. The range never shrinks here.
    if (object.first < 0) {
        object = {start, end};
        for (const auto& span : spans) {
            object.first = std::min(object.first, span.first);
            object.second = std::max(object.second, span.second);
        }
    }
    // A fold that begins elsewhere than the range is selected backwards, which leaves the caret at
    // the fold's start rather than at its far end.
    if (kind == FoldObject && object.first != start)
        return streamRange(object.second, object.first);
    return streamRange(object.first, object.second);
}

SelectionRange ViMotionEngine::indentationObject(const SelectionRange& range) const
{
    Document* doc = document();
    const int64_t lineCount = doc->lineCount();
    auto indentOf = [doc](int64_t line) { return doc->isLineBlank(line) ? -1 : doc->lineIndentation(line); };
    const int64_t l1 = doc->lineFromPosition(range.startPosition());
    const int64_t l2 = doc->lineFromPosition(range.endPosition());
    const int m = std::min(indentOf(l2), indentOf(l1));

    int64_t top = l1;
    if (m != -1) {
        for (int64_t line = l1 - 1; line >= 0; --line) {
            if (doc->isLineBlank(line))
                continue;
            if (doc->lineIndentation(line) < m) {
                // Blank lines between it and the block belong to the block.
                top = line + 1;
                break;
            }
            top = line;
        }
    }
    int64_t bottom = l2 + 1;
    // Runs one past the last line on purpose: bottom is exclusive, and the value lineCount tells
    // the code below to end at the document's length.
    for (int64_t line = l2 + 1; line <= lineCount; ++line) {
        bottom = line;
        if (line >= lineCount)
            break;
        if (m != -1 && !doc->isLineBlank(line) && doc->lineIndentation(line) < m)
            break;
    }
    const int64_t end = bottom >= lineCount ? doc->length() : doc->positionFromLine(bottom);
    return streamRange(doc->positionFromLine(top), end);
}

SelectionRange ViMotionEngine::paragraphObject(const SelectionRange& range) const
{
    Document* doc = document();
    const int64_t line = doc->lineFromPosition(range.startPosition());
    const bool boundary = line == 0 || doc->isParagraphBoundary(line, -1);
    const int64_t s = boundary ? doc->positionFromLine(line)
                                                          : doc->nextParagraphPosition(range.startPosition(), -1);
    return streamRange(s, doc->nextParagraphPosition(range.endPosition(), 1));
}
