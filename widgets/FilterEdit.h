#pragma once

#include "widgets/LineEdit.h"

class QTimer;
class QToolButton;

// The type-to-filter field above lists and trees: a LineEdit with a clear
// button that reports the (trimmed) filter at once while filtering is quick,
// and only once typing has paused for 300 ms after a pass that was not, and
// tells its owner when it gains or loses the focus.
class FilterEdit : public LineEdit {
    Q_OBJECT

public:
    // A pass of the owners' filtering (the handlers of filterChanged) that
    // took less than this lets the next change be reported at once.
    static constexpr qint64 kQuickPassMs = 100;

    explicit FilterEdit(QWidget* parent = nullptr);

    QToolButton* clearButton() const { return clearButton_; }

signals:
    void filterChanged(const QString& text);
    void focusChanged(bool got, Qt::FocusReason reason);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextChanged();
    void reportFilter();

    QToolButton* clearButton_ = nullptr;
    QTimer* delay_ = nullptr;
    qint64 lastPassMs_ = 0;
};
