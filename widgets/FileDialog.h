#pragma once

#include <QFileDialog>

// The program's non-native file dialog. It accepts without QFileDialog's
// checks and, in Directory mode, lets the user pick several files and folders
// at once with an accept button that is never greyed out. Deletes itself when
// closed.
class FileDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit FileDialog(QFileDialog::FileMode mode, QWidget* parent = nullptr);

    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
