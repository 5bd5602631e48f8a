// Drag and drop on Qt: the drag of this editor's selection, and the drop
// caret and drop of text dragged over it.
#include "text/widgets/EditorPlatform.h"

#include "text/widgets/EditorWidget.h"

#include <QDrag>
#include <QMimeData>

#include <memory>
#include <new>

SelectionPosition EditorPlatform::dropPositionAt(Point point, const QMimeData* data)
{
    SelectionPosition p = positionFromPoint(point, false, 2, allowsVirtualSpace(isRectangularCopy(data)));
    return p.isValid() ? p : SelectionPosition(0);
}

void EditorPlatform::dragEnter(Point point, const QMimeData* data)
{
    setDragPosition(dropPositionAt(point, data));
}

void EditorPlatform::dragMove(Point point, const QMimeData* data)
{
    setDragPosition(dropPositionAt(point, data));
}

void EditorPlatform::dragLeave()
{
    setDragPosition(SelectionPosition());
}

void EditorPlatform::drop(Point point, const QMimeData* data, bool moving)
{
    const bool column = isRectangularCopy(data);
    const QString text = data ? data->text() : QString();
    const QByteArray bytes = toDocumentBytes(text);
    const SelectionPosition position = dropPositionAt(point, data);
    emit aboutToDrop(text);
    dropText(position, bytes.constData(), bytes.size(), moving, column);
}

void EditorPlatform::startDrag()
{
    setDragState(Dragging);
    setDropWentOutside(true);
    Qt::DropAction action = Qt::IgnoreAction;
    std::unique_ptr<QMimeData> data;
    if (!dragText().bytes.isEmpty()) {
        // Without the memory for the text there is no drag, so a move cannot
        // delete what it never carried.
        try {
            data.reset(new QMimeData);
            data->setText(fromDocumentBytes(dragText().bytes));
        } catch (const std::bad_alloc&) {
            data.reset();
            reportCopyRefused(QStringLiteral("There is not enough memory to drag the %1 bytes of text.")
                                  .arg(dragText().bytes.size()));
        }
        if (data && dragText().isColumnCopy())
            addRectangularMarkers(data.get());
        dragText().clear();
    }
    if (data) {
        // The drag owns the data; exec runs a nested event loop until the drop.
        auto* drag = new QDrag(owner_);
        drag->setMimeData(data.release());
        action = drag->exec(Qt::CopyAction | Qt::MoveAction);
    }
    if (action == Qt::MoveAction && dropWentOutside())
        deleteSelectedText();
    setDragState(NoDrag);
    setDragPosition(SelectionPosition());
}
