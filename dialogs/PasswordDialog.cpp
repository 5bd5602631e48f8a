/*
 * Builds a small password box, a prompt label over a password field with Ok and Cancel, and hands
 * out what was typed through password(). The constructor sets prompt_ before createWidgets shows
 * it, and connectSignals comes last because it needs the button box.
 */
#include "dialogs/PasswordDialog.h"

#include "widgets/LineEdit.h"
#include "widgets/SafeEdit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(QWidget* parent, const QString& prompt)
    : QDialog(parent)
    , prompt_(prompt)
{
    setWindowTitle(tr("Password"));
    createWidgets();
    connectSignals();
}

void PasswordDialog::createWidgets()
{
    promptLabel_ = new QLabel(this);
    // Plain text, so a prompt with angle brackets is shown as written and not read as markup.
    promptLabel_->setTextFormat(Qt::PlainText);
    promptLabel_->setWordWrap(true);
    promptLabel_->setText(prompt_);
    passwordField_ = new SafeEdit(this, Tovik::EchoRandom);
    passwordField_->setPlaceholderText(tr("Password"));
    updatePlaceholderProperty(passwordField_);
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
    return passwordField_->text();
}
