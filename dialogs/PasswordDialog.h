#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks for a password with one hidden field under a prompt. The caller sets
// the title, builds the widgets and connections, runs it modally and reads
// password() after acceptance.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    PasswordDialog(QWidget* parent, const QString& prompt);

    void createWidgets();
    void connectSignals();

    QString password() const;
    QLineEdit* passwordField() const { return passwordField_; }

private:
    QString prompt_;
    QLabel* promptLabel_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
