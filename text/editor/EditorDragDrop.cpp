// The editor's side of drag and drop: the drop caret and the drop itself. The
// platform drag (data formats, the drag loop) is the widget layer's.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"

namespace {
constexpr const char* kDropAction = "Drag / Drop Text";
constexpr int32_t kDropSelectionFlags = 12;
constexpr int32_t kDropUndoFlags = 2;
} // namespace

bool Editor::allowsVirtualSpace(bool rectangular) const
{
    if (hexMode_)
        return true;
    return !isWrapping() && (selection_->virtualSpaceEnabled() || rectangular);
}

void Editor::setDragPosition(const SelectionPosition& position)
{
    SelectionPosition p = position;
    if (p.isValid()) {
        if (hexMode_) {
            p.setVirtualSpace(0);
            p.resetX();
        } else {
            p = constrainPosition(makeValid(p), 1, false);
        }
    }
    if (p.isValid() == dragPosition_.isValid() && (!p.isValid() || p == dragPosition_))
        return;
    caretState_ |= CaretPhaseOn;
    if (hasCommandCaretWord_)
        commandCaretWord_ |= CaretPhaseOn;
    setTicking(true);
    invalidateCarets();
    dragPosition_ = p;
    invalidateCarets();
}

void Editor::dropText(const SelectionPosition& position, const char* text, int64_t length, bool moving, bool column)
{
    if (!text || length <= 0 || !position.isValid() || !canEditSelection())
        return;
    if (dragState_ == Dragging)
        dropWentOutside_ = false;
    if (moving) {
        int nonEmpty = 0;
        SelectionRange only;
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            const SelectionRange r = selection_->rangeAt(static_cast<uint32_t>(i));
            if (!r.isEmpty(true)) {
                ++nonEmpty;
                only = r;
            }
        }
        // Onto its own edge: the text stays where it is.
        if (nonEmpty == 1 && (position == only.start() || position == only.end()))
            return;
    }
    EditScope scope(this, kDropAction, kDropSelectionFlags, kDropUndoFlags);
    // Stored as the drop caret, the drop position follows the deletion of a moved text.
    dragPosition_ = makeValid(position);
    if (moving)
        deleteSelectedText();
    const SelectionPosition at = dragPosition_;
    moveCaretTo(at, SelectionRange::StreamSelection);
    setDragPosition(SelectionPosition());
    insertPastedText(text, length, false, column, true);
}
