#pragma once

#include "widgets/LineEdit.h"

class QTimer;
class QToolButton;

// The type-to-filter field above lists and trees: a LineEdit with a clear
// button that reports the (trimmed) filter only once typing has paused for
// 300 ms, and tells its owner when it gains or loses the focus.
class FilterEdit : public LineEdit {
    Q_OBJECT

public:
    explicit FilterEdit(QWidget* parent = nullptr);

    QToolButton* clearButton() const { return clearButton_; }

signals:
    void filterChanged(const QString& text);
    void focusChanged(bool got, Qt::FocusReason reason);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QToolButton* clearButton_ = nullptr;
    QTimer* delay_ = nullptr;
};
