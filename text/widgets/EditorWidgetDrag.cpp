// Text dragged over the editor widget: the drop caret follows it, a drop
// inserts it, and a move of the editor's own selection onto itself is refused,
// as is text the document's encoding cannot hold.
#include "text/widgets/EditorWidget.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/widgets/EditorPlatform.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {
Editor::Point pointOf(const QDropEvent* event)
{
    return Editor::Point{event->posF().x(), event->posF().y()};
}

// Files are for whoever opens them, not text for the editor.
bool carriesText(const QMimeData* data)
{
    return data && data->hasText() && !data->hasUrls();
}
} // namespace

void EditorWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    editor_->dragEnter(pointOf(event), event->mimeData());
}

void EditorWidget::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
    if (!carriesText(event->mimeData()))
        return;
    editor_->dragMove(pointOf(event), event->mimeData());
    const Selection& selection = editor_->selection();
    if (editor_->document()->length() > 0 && event->dropAction() == Qt::MoveAction &&
        event->source() == this && selection.rangeCount() == 1) {
        const SelectionPosition at = editor_->dragPosition();
        const SelectionRange range = selection.rangeAt(0);
        if (range.isColumn()) {
            if (range.start() <= at && at <= range.end())
                return;
        } else if (at == range.start()) {
            return;
        }
    }
    event->acceptProposedAction();
}

void EditorWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    editor_->dragLeave();
    event->accept();
}

void EditorWidget::dropEvent(QDropEvent* event)
{
    if (!carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    // Left unaccepted, so that a source moving its text keeps it.
    if (refuseUnwritable(event->mimeData()->text())) {
        editor_->dragLeave();
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const bool moving = event->source() == this && event->proposedAction() == Qt::MoveAction;
    editor_->drop(pointOf(event), event->mimeData(), moving);
    syncScrollBars();
}
