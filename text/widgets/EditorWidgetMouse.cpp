// The mouse on the editor widget: presses, clicks and drags of the left
// button go to the editor core; on X11 a release after selecting with the
// mouse offers the selection as PRIMARY and the middle button pastes it; a
// right click outside the selection moves the caret before the owner's menu.
#include "text/widgets/EditorWidget.h"

#include "text/editor/Selection.h"
#include "text/widgets/EditorPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>

namespace {
Editor::Point pointOf(const QMouseEvent* event)
{
    return Editor::Point{event->localPos().x(), event->localPos().y()};
}

int32_t modifiersNow()
{
    // The state at the time of handling, as the key maps see it too.
    return static_cast<int32_t>(QApplication::keyboardModifiers());
}
} // namespace

void EditorWidget::mousePressEvent(QMouseEvent* event)
{
    emit buttonPressed(event);
    if (event->button() == Qt::LeftButton) {
        // A press anywhere in the text closes the completion list and the call tip first.
        editor_->buttonDownWithPopups(pointOf(event), clock_.elapsed(), modifiersNow());
        syncScrollBars();
        event->accept();
        return;
    }
    // Only a text view takes a middle-click paste: a terminal or hex view has its own ways in.
    if (event->button() == Qt::MiddleButton && editor_->contentKind() == Editor::TextContent &&
        QApplication::clipboard()->supportsSelection()) {
        // The text lands where it was clicked, beyond a line's end too where the layout has room there.
        const SelectionPosition at =
            editor_->positionFromPoint(pointOf(event), false, 2, editor_->virtualSpaceAllowed(true));
        if (at.isValid())
            editor_->moveCaretTo(at, SelectionRange::Caret);
        editor_->pasteFromMode(QClipboard::Selection);
        syncScrollBars();
        event->accept();
        return;
    }
    event->ignore();
}

void EditorWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const bool captured = editor_->hasMouseCapture();
        editor_->buttonUp(pointOf(event), clock_.elapsed(), modifiersNow());
        // What the mouse selected becomes the selection clipboard's text.
        if (captured && !editor_->selection().isEmpty(true))
            editor_->claimSelection();
        syncScrollBars();
    }
    emit buttonReleased(event);
}

void EditorWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The editor core counts clicks itself from the time stamps.
    mousePressEvent(event);
}

void EditorWidget::mouseMoveEvent(QMouseEvent* event)
{
    editor_->mouseMove(pointOf(event), modifiersNow());
    syncScrollBars();
    event->accept();
}

void EditorWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu acts where it was opened: a click off the selection drops it.
    const Editor::Point point{double(event->pos().x()), double(event->pos().y())};
    const SelectionPosition inside = editor_->positionFromPoint(point, true, 2, true);
    if (!inside.isValid() || !editor_->selection().contains(inside)) {
        const SelectionPosition nearest =
            editor_->positionFromPoint(point, false, 2, editor_->allowsVirtualSpace(false));
        editor_->moveCaretTo(nearest, SelectionRange::Caret);
        syncScrollBars();
    }
    // Always left to the owner, which shows its menu.
    event->ignore();
}
