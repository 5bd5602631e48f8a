#pragma once

#include <QDialog>

class ComboBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Edits one environment variable of a shell session: a name (offered from
// this process's environment, whose value it then proposes) and a value.
// Opened window-modal over the session dialog; deletes itself when closed.
//
// Each variable is one line of the stored list, so neither part may hold a
// line break, nor the name an "="; Ok stays disabled, with a note, until they
// do not.
class EnvironmentDialog : public QDialog {
    Q_OBJECT

public:
    explicit EnvironmentDialog(QWidget* parent);

    void accept() override;

    // Both trimmed.
    QString name() const;
    QString value() const;
    void setName(const QString& name);
    void setValue(const QString& value);

    ComboBox* nameCombo() const { return nameCombo_; }
    QPlainTextEdit* valueEdit() const { return valueEdit_; }
    QPushButton* okButton() const { return okButton_; }
    QLabel* problemLabel() const { return problem_; }

private:
    void createWidgets();
    void connectSignals();
    void fillSystemValue(const QString& name);
    // Why the texts cannot be stored; empty when they can.
    QString problem() const;
    void updateAcceptButton();

    ComboBox* nameCombo_ = nullptr;
    QPlainTextEdit* valueEdit_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QLabel* problem_ = nullptr;
};
