#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class HtmlLabel;
class QButtonGroup;
class QLabel;
class QSlider;
class QToolButton;

// One line of the focus mode dialog: a mode, bar or pane of a kit with the
// choice to hide, show or preserve it; the window-opacity line has a slider.
class FocusModeController : public QWidget {
    Q_OBJECT

public:
    enum State { Show = 0, Hide = 1, Preserve = 2 };

    FocusModeController(const QString& name, const QIcon& icon, const QString& title, QWidget* parent = nullptr);

    QString name() const { return name_; }
    bool isOpacityLine() const { return slider_ != nullptr; }
    State state() const;
    void setState(State state);
    // The opacity line's slider, 0..100, and its label.
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return valueLabel_; }
    QToolButton* button(State state) const;

private:
    void updateValueLabel(int value);

    QString name_;
    QLabel* iconLabel_ = nullptr;
    HtmlLabel* titleLabel_ = nullptr;
    QToolButton* hideButton_ = nullptr;
    QToolButton* showButton_ = nullptr;
    QToolButton* preserveButton_ = nullptr;
    QButtonGroup* buttons_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* valueLabel_ = nullptr;
};
