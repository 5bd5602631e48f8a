#pragma once

#include <QWidgetAction>

class QLabel;
class TextEdit;

// The undo (or redo) drop-down of a view: each time a menu or tool bar makes
// its widget it builds a fresh panel of an UndoList over the steps as they are
// then, with a label counting the chosen steps; choosing undoes (or redoes)
// that many steps on the view and closes the menu. A child of its view.
class UndoListAction : public QWidgetAction {
    Q_OBJECT

public:
    UndoListAction(TextEdit* view, bool redo);

    bool isRedo() const { return redo_; }
    void updateLabel(QLabel* label, int steps) const;

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    bool redo_;
    TextEdit* view_;
};
