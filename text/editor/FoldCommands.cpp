/*
 * Turns fold requests into calls on the display-line model, which hides or expands the regions,
 * and then brings the view back in step. The range commands work on document positions, the row
 * commands on display lines, and foldAt chooses between them from the header flags of a line.
 * Folding renumbers display lines, so a place that must outlast a change is held as a document
 * position and converted back afterwards. Selection repair comes after the model has changed,
 * because it asks where the hidden text now lies.
 */
#include "text/editor/FoldCommands.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollState.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Both header values have bit 0x08 set, and 0x04 tells folded from expanded. A line counts as a
// header only when the masked value equals one of the two; 0x04 alone does not.
constexpr int32_t kHeaderBits = 0x0C;
constexpr int32_t kExpandedHeader = 0x08;
constexpr int32_t kFoldedHeader = 0x0C;
}

FoldCommands::FoldCommands(Editor* editor) : editor_(editor) {}

Document* FoldCommands::document() const
{
    return editor_->document();
}

DisplayLineModel* FoldCommands::displayLines() const
{
    return editor_->displayLineModel();
}

int64_t FoldCommands::documentLength() const
{
    return document()->length();
}

void FoldCommands::updateScrollBarsAndRedraw()
{
    editor_->scrollState().updateScrollBars();
    editor_->redrawAll();
}

void FoldCommands::fixSelection(int64_t from, int64_t to)
{
    SelectionChangeGuard guard(editor_, 0);
    Selection& selection = editor_->selection();
    const auto repaired = [&](SelectionPosition* p) {
        if (p->position() <= from || p->position() >= to)
            return false;
        // The position is rebuilt with zero virtual space but keeps its wrap-end flag, which
        // decides the row a caret on a wrap boundary belongs to.
        SelectionPosition moved =
            editor_->movePositionOutsideHidden(SelectionPosition(p->position(), 0, p->atWrapEnd()), 0);
        moved.resetX();
        *p = moved;
        return true;
    };
    for (int i = 0; i < selection.rangeCount(); ++i) {
        SelectionRange range = selection.rangeAt(static_cast<uint32_t>(i), false);
        // Both ends are repaired before the test: calling them inside the || would skip the anchor
        // whenever the caret had moved.
        const bool caretMoved = repaired(&range.caret());
        const bool anchorMoved = repaired(&range.anchor());
        if (caretMoved || anchorMoved)
            selection.setRangeAt(static_cast<uint32_t>(i), range);
    }
}

void FoldCommands::showLine(int64_t displayLine)
{
    if (displayLine < 0)
        displayLine = editor_->displayLineFromPosition(editor_->mainCaret());
    editor_->scrollState().updateScrollBars();
    if (!editor_->isDisplayLineVisible(displayLine))
        editor_->scrollLineToLocation(displayLine, Tovik::VisibleLine, Tovik::CenterLocation);
    editor_->redrawAll();
}

bool FoldCommands::foldRange(int64_t from, int64_t to, uint32_t kind, bool showCaret)
{
    if (from > to)
        std::swap(from, to);
    DisplayLineModel* lines = displayLines();
    // The range is expanded first and its regions listed afterwards, then hidden in one call. The
    // result of the expansion is not looked at; success depends on the hiding.
    lines->expandRegionsOfKind(from, to, kind);
    const std::vector<HiddenRegion> regions = lines->documentFoldRegions(from, to, kind);
    if (regions.empty() || !lines->hideRegions(regions))
        return false;
    fixSelection(0, documentLength());
    if (showCaret)
        showLine(-1);
    return true;
}

bool FoldCommands::unfoldRange(int64_t from, int64_t to, uint32_t kind, bool showCaret)
{
    if (from > to)
        std::swap(from, to);
    if (!displayLines()->expandRegionsOfKind(from, to, kind))
        return false;
    editor_->refreshFoldHighlight(-1);
    if (showCaret)
        showLine(-1);
    return true;
}

bool FoldCommands::toggleRow(int64_t displayLine, bool all)
{
    DisplayLineModel* lines = displayLines();
    if (displayLine < 0 || displayLine >= lines->displayLineCount())
        return false;
    const int64_t start = lines->positionFromDisplayLine(displayLine);
    // The row's end is asked for on every call, since a toggle changes how far the row reaches;
    // its start is taken once.
    const auto touchesHidden = [&]() {
        return lines->hasHideLayers() && lines->rangeTouchesHidden(start, lines->displayLineEnd(displayLine));
    };
    bool changed = false;
    if (all) {
        // Each pass expands one run; the row grows back as runs go.
        while (touchesHidden()) {
            // A pass that toggles nothing ends the loop, which would otherwise spin on hidden text
            // it cannot open.
            if (!lines->toggleRegionsOnRow(displayLine))
                break;
            changed = true;
        }
    } else if (!touchesHidden()) {
        changed = lines->toggleRegionsOnRow(displayLine);
    }
    if (!changed)
        return false;
    // The start of the next row is read after the toggle, so the repaired span is the row as it
    // now stands.
    fixSelection(start, lines->positionFromDisplayLine(displayLine + 1));
    updateScrollBarsAndRedraw();
    return true;
}

// Walks the display lines from the top and stops at the first header, so a document without one
// costs a full pass. The 0 it then returns has no header bits, which makes foldAt give up.
int32_t FoldCommands::firstHeaderFlags() const
{
    const int64_t count = displayLines()->displayLineCount();
    for (int64_t line = 0; line < count; ++line) {
        const int32_t flags = editor_->lineFoldFlags(line, true);
        if ((flags & kHeaderBits) == kExpandedHeader || (flags & kHeaderBits) == kFoldedHeader)
            return flags;
    }
    return 0;
}

bool FoldCommands::foldAt(int64_t displayLine, bool enclosing, int32_t action, int32_t scope)
{
    DisplayLineModel* lines = displayLines();
    if (displayLine < 0 || displayLine >= lines->displayLineCount())
        return false;
    if (enclosing) {
        const Editor::FoldBlock block = editor_->foldRangeAt(lines->positionFromDisplayLine(displayLine));
        if (block.headerLine >= 0)
            displayLine = block.headerLine;
    }
    // Kept as a position because the row number may be out of date once regions fold; the last
    // step turns it back into a line to show.
    const int64_t p = lines->positionFromDisplayLine(displayLine);
    int32_t flags = editor_->lineFoldFlags(displayLine, true);
    // A document-wide command works from any line: where the line is no header, the first header's
    // state stands in for it and decides which way Toggle goes.
    if (scope == DocumentScope && (flags & kHeaderBits) != kExpandedHeader && (flags & kHeaderBits) != kFoldedHeader)
        flags = firstHeaderFlags();
    const int32_t header = flags & kHeaderBits;
    if (header != kExpandedHeader && header != kFoldedHeader)
        return false;
    const bool expanded = header == kExpandedHeader;

    if (scope == RegionScope || scope == KindScope || scope == DocumentScope) {
        int64_t from = 0;
        int64_t to = documentLength();
        uint32_t kind = 0;
        if (scope != DocumentScope) {
            const std::vector<HiddenRegion> regions =
                lines->documentFoldRegions(p, lines->displayLineEnd(displayLine), 0);
            // The region starting first is the one acted on. If it spans 120 to 480, RegionScope
            // narrows the range to that with kind 0, while KindScope keeps the whole document and
            // takes only the kind.
            const auto first = std::min_element(regions.begin(), regions.end(),
                [](const HiddenRegion& a, const HiddenRegion& b) { return a.start < b.start; });
            if (first != regions.end()) {
                if (scope == KindScope) {
                    kind = first->kind;
                } else {
                    from = first->start;
                    to = first->end;
                }
            }
        }
        // Toggle follows the header: expanded folds, folded unfolds. An explicit Fold or Unfold
        // applies whatever the header's state, as regions inside may differ from it.
        const bool fold = action == Fold || (action == Toggle && expanded);
        if (fold)
            foldRange(from, to, kind, false);
        else if (action == Unfold || action == Toggle)
            unfoldRange(from, to, kind, false);
    } else if (action == Toggle || (action == Fold && expanded) || (action == Unfold && !expanded)) {
        lines->toggleRegionsOnRow(displayLine);
        // Only an expanded header has just hidden text, so only then can a caret on the row need
        // moving.
        if (expanded)
            fixSelection(p, lines->positionFromDisplayLine(displayLine + 1));
    }
    showLine(editor_->displayLineFromPosition(SelectionPosition(p)));
    return true;
}

bool FoldCommands::unfoldExactRegion(int64_t from, int64_t to)
{
    if (from > to)
        std::swap(from, to);
    if (!displayLines()->expandRegionExactly(from, to))
        return false;
    fixSelection(from, to);
    updateScrollBarsAndRedraw();
    return true;
}

bool FoldCommands::dropStaleFolds()
{
    // Without a fold engine the test stops here and the model is not asked to expand anything.
    if (!document()->hasFoldEngine() || !displayLines()->expandStaleRegions())
        return false;
    fixSelection(0, documentLength());
    updateScrollBarsAndRedraw();
    return true;
}
