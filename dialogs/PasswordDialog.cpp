#include "dialogs/PasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(QWidget* parent, const QString& prompt)
    : QDialog(parent)
    , prompt_(prompt)
{
}

void PasswordDialog::createWidgets()
{
    promptLabel_ = new QLabel(prompt_, this);
    promptLabel_->setWordWrap(true);
    passwordField_ = new QLineEdit(this);
    passwordField_->setEchoMode(QLineEdit::Password);
    promptLabel_->setBuddy(passwordField_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(promptLabel_);
    layout->addWidget(passwordField_);
    layout->addWidget(buttons_);
    passwordField_->setFocus();
}

void PasswordDialog::connectSignals()
{
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString PasswordDialog::password() const
{
    return passwordField_ ? passwordField_->text() : QString();
}
