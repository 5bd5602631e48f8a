// What the editor core answers about folds: the fold block around a
// position, the fold flags of a line and the fold-block highlight.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/FoldCommands.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"

#include <algorithm>

namespace {
constexpr int32_t kReachesIn = 0x01;
constexpr int32_t kGoesOn = 0x02;
// Block parts (bits 2-3).
constexpr int32_t kBlockEndPart = 1;
constexpr int32_t kHeaderPart = 2;
constexpr int32_t kFoldedHeaderPart = 3;

// The fold around the given one, or none; folds nest, so the fold around a
// position just before its start holds it when any does.
FoldRange enclosingFold(Document& document, const FoldRange& fold)
{
    FoldRange outer;
    if (fold.start > 0)
        document.foldRangeAt(fold.start - 1, &outer, 0);
    return outer.start < fold.start ? outer : FoldRange();
}
} // namespace

Editor::FoldBlock Editor::foldRangeAt(int64_t position) const
{
    FoldBlock block;
    if (!doc_->hasFoldEngine() || position < 0 || position > doc_->length())
        return block;
    FoldRange range;
    doc_->foldRangeAt(position, &range, 0);
    if (range.start < 0 || range.end < range.start)
        return block;
    block.start = range.start;
    block.end = std::min(range.end, doc_->length());
    block.headerLine = displayLines_->displayLineFromPosition(LayoutPosition{block.start});
    block.endLine = displayLines_->displayLineFromPosition(LayoutPosition{block.end});
    return block;
}

int32_t Editor::lineFoldFlags(int64_t line, bool displayLine) const
{
    if (!doc_->hasFoldEngine() || line < 0)
        return 0;
    int64_t start = 0;
    int64_t limit = 0;
    int64_t next = 0;
    bool last = false;
    if (displayLine) {
        const int64_t count = displayLines_->displayLineCount();
        if (line >= count)
            return 0;
        start = displayLines_->positionFromDisplayLine(line);
        next = displayLines_->positionFromDisplayLine(line + 1);
        limit = std::max(displayLines_->displayLineEnd(line), next - 1);
        last = line == count - 1;
    } else {
        const int64_t count = doc_->lineCount();
        if (line >= count)
            return 0;
        start = doc_->positionFromLine(line);
        limit = doc_->lineEnd(line);
        last = line == count - 1;
        next = last ? doc_->length() + 1 : doc_->positionFromLine(line + 1);
    }
    int32_t flags = 0;
    int32_t part = 0;
    // A fold that ends on an empty line ends at that line's start. Folded, it
    // hides the line end before it, so the row there starts after the fold:
    // the fold neither reaches into that row nor leads down to it.
    const auto endsBefore = [&](const FoldRange& f, int64_t rowStart) {
        return f.end < rowStart ||
               (displayLine && f.end == rowStart && rowStart > 0 && displayLines_->rangeTouchesHidden(rowStart - 1, rowStart));
    };
    // The folds that began above, innermost first: each may end on the line
    // or go on below it; once one goes on, so do all around it.
    FoldRange fold;
    if (start > 0)
        doc_->foldRangeAt(start - 1, &fold, 0);
    for (; fold.start >= 0 && fold.start < start; fold = enclosingFold(*doc_, fold)) {
        if (endsBefore(fold, start))
            continue;
        flags |= kReachesIn;
        if (!last && !endsBefore(fold, next)) {
            flags |= kGoesOn;
            break;
        }
        part = kBlockEndPart;
    }
    if (!displayLines_->documentFoldRegions(start, limit, 0).empty())
        part = displayLines_->rangeTouchesHidden(start, limit + 1) ? kFoldedHeaderPart : kHeaderPart;
    // A fold that starts on the line may go on below it as well.
    if (!last && !(flags & kGoesOn)) {
        fold = FoldRange();
        doc_->foldRangeAt(next - 1, &fold, 0);
        for (; fold.start >= 0 && fold.start < next; fold = enclosingFold(*doc_, fold)) {
            if (!endsBefore(fold, next)) {
                flags |= kGoesOn;
                break;
            }
        }
    }
    return flags | (part << 2);
}

void Editor::refreshFoldHighlight(int64_t position)
{
    // Only a highlight already shown follows the caret.
    if (!doc_->hasFoldEngine() || foldHighlightStart_ < 0)
        return;
    const int64_t at = position < 0 ? selection_->mainCaret().position() : position;
    const FoldBlock block = foldRangeAt(at);
    moveFoldHighlight(block.start, block.end, 0);
}
