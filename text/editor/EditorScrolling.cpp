// Scrolling and wrapping. The scroll requests and time-sliced wrapping come
// with the scrolling work; until then these keep the view's state sound.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ScrollState.h"

#include <algorithm>

bool Editor::isWrapping() const
{
    return displayLines_ && displayLines_->isWrapping();
}

// Filled by the scrolling work: scroll requests through a ViewUpdateGuard.
void Editor::scrollToRange(const SelectionRange&) {}
void Editor::scrollToSelection(int64_t, bool) {}
void Editor::scrollToPosition(const SelectionPosition&) {}
void Editor::scrollToEnd() {}
void Editor::showCaret() {}

int64_t Editor::visibleEndPosition() const
{
    const int64_t count = displayLineCount();
    const int64_t after = topDisplayLine() + screenLineCount();
    if (after >= count)
        return doc_->length();
    return displayLines_->positionFromDisplayLine(after);
}

bool Editor::wrapStep(int64_t firstDisplayLine, int64_t count)
{
    if (firstDisplayLine >= 0 && count > 0)
        displayLines_->invalidateWrap(firstDisplayLine, firstDisplayLine + count - 1);
    return displayLines_->wrapLines();
}

// Filled by the wrapping and painting work.
void Editor::updateWrapWidth() {}
void Editor::updateNumberMarginWidths() {}
