#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QSlider;

// Lets the user pick the opacity of every window with a slider, applying and
// storing each position at once so the windows behind show the effect; it has
// only a Close button. Deletes itself when closed.
class WindowOpacityDialog : public QDialog {
    Q_OBJECT

public:
    explicit WindowOpacityDialog(QWidget* parent);

    // The slider position in hundredths, 10..100.
    int value() const;
    double opacity() const { return value() / 100.0; }
    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return label_; }

private:
    void createWidgets();
    void connectSignals();
    void updateLabel(int value);
    void applyOpacity(int value);

    QDialogButtonBox* buttons_ = nullptr;
    QLabel* label_ = nullptr;
    QSlider* slider_ = nullptr;
};

// Makes the application's opacity request (opacity 0) open this dialog. The
// program calls it once at start-up, after the application object exists.
void installWindowOpacityDialog();
