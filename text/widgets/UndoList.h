#pragma once

#include "widgets/HtmlList.h"

// The list of an undo (or redo) drop-down, newest step first. The selection
// always runs from the top row to the row under the pointer (or the one the
// arrow keys reach); a click, Return, Enter or Tab chooses that many steps.
// It owns the model it is given. GUI thread only.
class UndoList : public HtmlList {
    Q_OBJECT

public:
    explicit UndoList(QWidget* parent = nullptr);

    // Takes ownership; shows the model only when it is a rich-text list model,
    // then selects the top row.
    void setModel(QAbstractItemModel* model) override;
    // Selects the rows from the top to that row; an invalid index changes nothing.
    void selectUpTo(const QModelIndex& index);
    int selectedCount() const;

signals:
    void undo(int steps);
    void select(int steps);

public slots:
    void mouseSelect();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
};
