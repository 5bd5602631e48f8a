#include "dialogs/MasterPasswordDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

MasterPasswordDialog::MasterPasswordDialog(QWidget* parent)
    : QDialog(parent)
{
    // Going without a master password must never look like the safe choice:
    // the key is then one that anyone holding the profile can derive.
    explanationLabel_ = new QLabel(
        tr("The master password encrypts the passwords and passphrases that sessions store.\n\n"
           "If you leave it empty or press Cancel, stored passwords and passphrases are NOT protected: "
           "anyone who can read your profile folder can decrypt them. Choose a master password to "
           "protect them; you will be asked for it once each time the program starts."),
        this);
    explanationLabel_->setWordWrap(true);

    auto* promptLabel = new QLabel(tr("Please input master password, empty or cancel to disable:"), this);
    promptLabel->setWordWrap(true);
    passwordField_ = new QLineEdit(this);
    passwordField_->setEchoMode(QLineEdit::Password);
    confirmationField_ = new QLineEdit(this);
    confirmationField_->setEchoMode(QLineEdit::Password);
    mismatchLabel_ = new QLabel(tr("The two passwords differ."), this);
    mismatchLabel_->setVisible(false);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* fields = new QFormLayout;
    fields->addRow(tr("Password:"), passwordField_);
    fields->addRow(tr("Confirm password:"), confirmationField_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanationLabel_);
    layout->addWidget(promptLabel);
    layout->addLayout(fields);
    layout->addWidget(mismatchLabel_);
    layout->addWidget(buttons_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(passwordField_, &QLineEdit::textChanged, this, &MasterPasswordDialog::updateAcceptance);
    connect(confirmationField_, &QLineEdit::textChanged, this, &MasterPasswordDialog::updateAcceptance);
    passwordField_->setFocus();
    updateAcceptance();
}

QString MasterPasswordDialog::password() const
{
    return passwordField_->text();
}

QString MasterPasswordDialog::explanation() const
{
    return explanationLabel_->text();
}

void MasterPasswordDialog::accept()
{
    if (passwordField_->text() != confirmationField_->text())
        return;
    QDialog::accept();
}

void MasterPasswordDialog::updateAcceptance()
{
    const bool agree = passwordField_->text() == confirmationField_->text();
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(agree);
    mismatchLabel_->setVisible(!agree);
}
