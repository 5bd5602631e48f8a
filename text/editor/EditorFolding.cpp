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
constexpr int32_t kBlockEnd = 0x04;
constexpr int32_t kExpandedHeader = 0x08;
constexpr int32_t kFoldedHeader = 0x0C;
}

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
    if (displayLine) {
        if (line >= displayLines_->displayLineCount())
            return 0;
        start = displayLines_->positionFromDisplayLine(line);
        limit = std::max(displayLines_->displayLineEnd(line), displayLines_->positionFromDisplayLine(line + 1) - 1);
    } else {
        if (line >= doc_->lineCount())
            return 0;
        start = doc_->positionFromLine(line);
        limit = doc_->lineEnd(line);
    }
    if (!displayLines_->documentFoldRegions(start, limit, 0).empty())
        return displayLines_->rangeTouchesHidden(start, limit + 1) ? kFoldedHeader : kExpandedHeader;
    // A block whose end lies on the line ends there.
    FoldRange range;
    doc_->foldRangeAt(start, &range, 0);
    if (range.start >= 0 && range.end >= start && range.end <= limit)
        return kBlockEnd;
    return 0;
}

void Editor::refreshFoldHighlight(int64_t position)
{
    // Only a highlight already shown follows the caret.
    if (!doc_->hasFoldEngine() || foldHighlightStart_ < 0)
        return;
    const int64_t at = position < 0 ? selection_->mainCaret().position() : position;
    const FoldBlock block = foldRangeAt(at);
    moveFoldHighlight(block.start, block.end);
}
