#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class ComboBox;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;

// Runs a command line once as an external tool: the command with its
// arguments, what its standard input gets, where its standard output goes and
// a beep at the end. Accepting it makes the JSON text of a tool definition
// (config), which the window starts. GUI thread only.
class RunToolDialog : public QDialog {
    Q_OBJECT

public:
    struct Choice {
        const char* value;
        const char* label;
    };
    static const QList<Choice>& stdinChoices();
    static const QList<Choice>& stdoutChoices();

    explicit RunToolDialog(QWidget* parent = nullptr);

    QString config() const { return config_; }
    void accept() override;
    void retranslateUi();

    // Replaces the file dialog of the browse button (tests); empty restores it.
    using FileChooser = std::function<QString(QWidget* parent, const QString& start)>;
    static void setFileChooser(FileChooser chooser);

    ComboBox* commandBox() const { return commandBox_; }
    QCheckBox* beepBox() const { return beepBox_; }
    QDialogButtonBox* buttonBox() const { return buttonBox_; }
    QList<QRadioButton*> stdinButtons() const { return stdinButtons_; }
    QList<QRadioButton*> stdoutButtons() const { return stdoutButtons_; }

private:
    QGroupBox* createGroup(const QList<Choice>& choices, QList<QRadioButton*>& buttons);
    void retranslateChoices(const QList<Choice>& choices, const QList<QRadioButton*>& buttons);
    void updateOkButton();
    void browse();
    static QString checkedValue(const QList<QRadioButton*>& buttons);

    QLabel* commandLabel_ = nullptr;
    ComboBox* commandBox_ = nullptr;
    QToolButton* browseButton_ = nullptr;
    QGroupBox* stdinGroup_ = nullptr;
    QGroupBox* stdoutGroup_ = nullptr;
    QList<QRadioButton*> stdinButtons_;
    QList<QRadioButton*> stdoutButtons_;
    QCheckBox* beepBox_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
    QString config_;
};
