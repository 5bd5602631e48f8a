#pragma once

#include <QLineEdit>

class QHBoxLayout;
class QRect;
class SideButton;

// The program's single-line field: a QLineEdit that carries small widgets
// (buttons, separators, icons) inside its frame at either end and keeps its
// text clear of them through the text margins.
// Layout items, in order: the left widgets, one stretch, the right widgets.
// GUI thread only.
class LineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit LineEdit(QWidget* parent = nullptr);

    // Places a widget at one end (right when `right`); the layout reparents it
    // to the field. A right-to-left field swaps the sides.
    void addWidget(QWidget* widget, bool right);
    void addSeparator(bool right);
    // The checkable drop-down button at the far right; made once.
    void addCompleterButton();
    SideButton* completerButton() const { return completerButton_; }
    // Takes a widget out of the layout and hides it; the field keeps owning it.
    void removeWidget(QWidget* widget);

    void setSpacing(int spacing);
    int spacing() const;

    void setPlaceholderText(const QString& text);
    void updateTextMargins();
    // The width the visible widgets of one side take, spacing included.
    int sideWidth(bool right) const;

    QSize minimumSizeHint() const override;

signals:
    void layoutRequested();
    void completerRequested(bool visible);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QHBoxLayout* layout_ = nullptr;
    int leftCount_ = 0;
    SideButton* completerButton_ = nullptr;
};

// Keeps the dynamic property "PlaceHolderText" in step with whether the field
// shows its placeholder, re-polishing only when that changes.
void updatePlaceholderProperty(QLineEdit* edit);

// The rectangle the field draws its text in: the style's contents rectangle
// less the text margins.
QRect lineEditTextRect(QLineEdit* edit);
