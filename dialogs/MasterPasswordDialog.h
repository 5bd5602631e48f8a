#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// The first-use choice of the master password: what it protects, what going
// without one means, a password field and its confirmation. Accepting is only
// possible while both fields agree, so a typing slip cannot lock the user out.
class MasterPasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit MasterPasswordDialog(QWidget* parent);

    QString password() const;
    QString explanation() const;

    QLineEdit* passwordField() const { return passwordField_; }
    QLineEdit* confirmationField() const { return confirmationField_; }
    QDialogButtonBox* buttons() const { return buttons_; }

    // Refused while the two fields differ (Return in a field comes here too).
    void accept() override;

private:
    void updateAcceptance();

    QLabel* explanationLabel_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QLineEdit* confirmationField_ = nullptr;
    QLabel* mismatchLabel_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};
