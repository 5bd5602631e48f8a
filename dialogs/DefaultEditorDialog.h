#pragma once

#include <QDialog>
#include <QString>

class PathEdit;
class QDialogButtonBox;
class QLabel;
class QPushButton;

// Asks for the external program that opens files from the file browser. It
// only reads "filer.defaultEditor"; the caller stores the chosen path after
// exec returns accepted. An empty path may be accepted once the field was
// edited, so that the default editor can be cleared.
class DefaultEditorDialog : public QDialog {
    Q_OBJECT

public:
    DefaultEditorDialog();

    void accept() override;
    QString chosenPath() const { return chosenPath_; }
    PathEdit* pathField() const { return pathField_; }
    QPushButton* okButton() const { return okButton_; }

private:
    void createWidgets();
    void connectSignals();
    void updateOkButton(const QString& text);

    QString chosenPath_;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QLabel* promptLabel_ = nullptr;
    PathEdit* pathField_ = nullptr;
};

// Makes the file views choose their default editor with this dialog.
void installDefaultEditorDialog();
