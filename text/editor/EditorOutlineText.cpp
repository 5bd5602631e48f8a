// The text an outline pane shows for an item when it previews it.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/SelectionRange.h"
#include "text/editor/ViMotionEngine.h"

#include <QString>

#include <algorithm>

QString Editor::outlineItemText(int item, int next)
{
    int64_t start = 0;
    int64_t end = 0;
    doc_->outlineItemRange(item, &start, &end);
    // A document without an outline, or an id it does not know, has no item
    // range; the fold around position 0 is not that item's text.
    if (!(start < end) || !isDocumentPosition(start) || !isDocumentPosition(end))
        return QString();
    int64_t from = -1;
    int64_t to = -1;
    const SelectionRange fold = motionEngine().objectRange(
        ViMotionEngine::FoldObject, SelectionRange(start, end, SelectionRange::StreamSelection));
    if (fold.isValid() && fold.startPosition() < fold.endPosition()) {
        from = fold.startPosition();
        to = fold.endPosition();
    } else if (next > item) {
        int64_t nextStart = 0;
        int64_t nextEnd = 0;
        doc_->outlineItemRange(next, &nextStart, &nextEnd);
        from = start;
        to = std::min(nextStart, doc_->length());
    }
    if (from < 0 || !(from < to))
        return QString();
    return doc_->decodeText(doc_->textRange(from, to));
}
