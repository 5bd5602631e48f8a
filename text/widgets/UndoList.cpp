#include "text/widgets/UndoList.h"

#include "text/widgets/HtmlListModel.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

UndoList::UndoList(QWidget* parent) : HtmlList(parent)
{
    setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setMouseTracking(true);
    // Tab chooses, as Return does: without this the widget's focus chain
    // takes Tab before the list sees it.
    setTabKeyNavigation(true);
}

void UndoList::setModel(QAbstractItemModel* model)
{
    if (!model)
        return;
    model->setParent(this);
    if (!qobject_cast<HtmlListModel*>(model))
        return;
    HtmlList::setModel(model);
    selectUpTo(model->index(0, 0));
}

void UndoList::selectUpTo(const QModelIndex& index)
{
    if (!index.isValid() || !selectionModel())
        return;
    const QItemSelection rows(model()->index(0, 0), model()->index(index.row(), 0));
    // The keys go on from the last row chosen, whether the mouse or a key chose it.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

int UndoList::selectedCount() const
{
    if (!selectionModel())
        return 0;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return 0;
    int last = 0;
    for (const QModelIndex& row : rows)
        last = std::max(last, row.row());
    return last + 1;
}

void UndoList::mouseSelect()
{
    selectUpTo(indexAt(viewport()->mapFromGlobal(QCursor::pos())));
}

void UndoList::mouseMoveEvent(QMouseEvent* event)
{
    QTimer::singleShot(0, this, &UndoList::mouseSelect);
    HtmlList::mouseMoveEvent(event);
}

void UndoList::wheelEvent(QWheelEvent* event)
{
    // The selection follows the row that scrolls under the pointer.
    QTimer::singleShot(0, this, &UndoList::mouseSelect);
    HtmlList::wheelEvent(event);
}

void UndoList::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit undo(selectedCount());
}

void UndoList::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
        event->accept();
        emit undo(selectedCount());
        return;
    }
    // With Shift the arrow keys extend the selection from the top.
    QKeyEvent extended(event->type(), key, event->modifiers() | Qt::ShiftModifier, event->text(),
                       event->isAutoRepeat(), static_cast<ushort>(event->count()));
    HtmlList::keyPressEvent(&extended);
    event->setAccepted(extended.isAccepted());
    // The view extends from its own anchor, which is not row 0 when the mouse
    // chose the last row: the selection always starts at the top.
    selectUpTo(currentIndex());
}

void UndoList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!hasFocus())
        setFocus(Qt::ActiveWindowFocusReason);
    emit select(selectedCount());
    HtmlList::selectionChanged(selected, deselected);
}
