#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class SafeEdit;

// Asks for a password with one hidden field under a prompt. It checks nothing:
// the caller runs it modally and reads password() after acceptance.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    PasswordDialog(QWidget* parent, const QString& prompt);

    QString password() const;
    SafeEdit* passwordField() const { return passwordField_; }

private:
    void createWidgets();
    void connectSignals();

    QLabel* promptLabel_ = nullptr;
    SafeEdit* passwordField_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QString prompt_;
};
