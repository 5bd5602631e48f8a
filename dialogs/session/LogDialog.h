#pragma once

#include <QDialog>
#include <QPointer>

class PathEdit;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
class SuperSession;

// Asks for the user log of a terminal tab: its file, line pattern, type and
// option, filled from the session's "session.userLog*" settings. Accepting it
// with a file and a pattern keeps the choice on the live session and in the
// stored session of the tab (its parent, when that is a terminal widget).
// The session may end while the dialog is open; the stored one is written
// all the same. Deletes itself when closed.
class LogDialog : public QDialog {
public:
    LogDialog(SuperSession* session, QWidget* parent);

    void accept() override;

    QString logFilePath() const;
    QString logPattern() const;
    int logOption() const; // Tovik::LogOption: overwrite or append
    int logType() const;   // Tovik::LogType: printable or everything

    PathEdit* fileEdit() const { return fileEdit_; }
    QLineEdit* patternEdit() const { return patternEdit_; }
    QRadioButton* printableButton() const { return printable_; }
    QRadioButton* everythingButton() const { return everything_; }
    QRadioButton* appendButton() const { return append_; }
    QRadioButton* overwriteButton() const { return overwrite_; }
    QDialogButtonBox* buttonBox() const { return buttonBox_; }

private:
    void createWidgets();
    void connectSignals();
    void updateAcceptButton();
    void browseLogFile();

    QPointer<SuperSession> session_;
    PathEdit* fileEdit_ = nullptr;
    QLineEdit* patternEdit_ = nullptr;
    QRadioButton* printable_ = nullptr;
    QRadioButton* everything_ = nullptr;
    QRadioButton* append_ = nullptr;
    QRadioButton* overwrite_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
};

// Makes a terminal tab's user log ask with this dialog. Called once at
// start-up by installSessionDialogs.
void installLogDialog();
