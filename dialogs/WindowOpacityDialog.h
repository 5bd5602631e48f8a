#pragma once

#include <QDialog>

class QLabel;
class QSlider;

// Lets the user pick the opacity of every window with a slider, applying each
// position at once so the windows behind show the effect. The caller sets the
// title, builds the widgets and connections, opens it and reads value() when it
// finishes.
class WindowOpacityDialog : public QDialog {
    Q_OBJECT

public:
    explicit WindowOpacityDialog(QWidget* parent);

    // The slider starts at the stored "application.windowOpacity".
    void createWidgets();
    void connectSignals();

    // The slider position, 0..100.
    int value() const;
    QSlider* slider() const { return slider_; }

private:
    void onValueChanged(int value);

    QLabel* label_ = nullptr;
    QSlider* slider_ = nullptr;
};

// Makes the application's opacity request (opacity 0) open this dialog. The
// program calls it once at start-up, after the application object exists.
void installWindowOpacityDialog();
