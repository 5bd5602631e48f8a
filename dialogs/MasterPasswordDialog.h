#pragma once

#include <QDialog>
#include <QString>

class PasswordMeter;
class QDialogButtonBox;
class QLabel;
class SafeEdit;

// The first-use choice of the master password: what it protects, what going
// without one means, a password field, its confirmation and a quality meter.
// Accepting is only possible while both fields agree, so a typing slip cannot
// lock the user out. It stores nothing: the caller reads password().
class MasterPasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit MasterPasswordDialog(QWidget* parent);

    QString password() const;
    QString explanation() const;

    SafeEdit* passwordField() const { return passwordField_; }
    SafeEdit* confirmationField() const { return confirmationField_; }
    PasswordMeter* meter() const { return meter_; }
    QDialogButtonBox* buttons() const { return buttons_; }

    // Refused while the two fields differ (Return in a field comes here too).
    void accept() override;

private:
    void createWidgets();
    void connectSignals();
    void updateAcceptance();

    QLabel* explanationLabel_ = nullptr;
    QLabel* warningLabel_ = nullptr;
    QLabel* promptLabel_ = nullptr;
    SafeEdit* passwordField_ = nullptr;
    SafeEdit* confirmationField_ = nullptr;
    PasswordMeter* meter_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
