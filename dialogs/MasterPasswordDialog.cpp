/*
 * Asks for a new master password twice and lets the dialog be accepted while both entries are
 * equal. Every change of either field runs updateAcceptance(), which switches the OK button, and
 * accept() makes the same comparison again for calls that do not come from that button. Two empty
 * fields count as equal, so an empty password can be accepted, which the prompt offers as a way to
 * disable it. The constructor creates the widgets first because connectSignals() uses them.
 */
#include "dialogs/MasterPasswordDialog.h"

#include "app/WidgetUtils.h"
#include "widgets/LineEdit.h"
#include "widgets/PasswordMeter.h"
#include "widgets/SafeEdit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MasterPasswordDialog::MasterPasswordDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Password"));
    createWidgets();
    connectSignals();
}

void MasterPasswordDialog::createWidgets()
{
    explanationLabel_ = new QLabel(this);
    explanationLabel_->setWordWrap(true);
    // arg() with several strings fills the places in one pass, so a percent sign in a translated
    // text is not taken for a place.
    explanationLabel_->setText(
        QStringLiteral("%1 %2")
            .arg(tr("A Master Password is used to protect sensitive information like SSH passwords."),
                tr("If you create a Master Password you will be asked to enter it when Ardvane retrieves "
                   "saved information protected by the Master Password.")));
    // What going without a master password means, plainly: the desktop's
    // keyring keeps the key where one runs, else passwords are not stored.
    warningLabel_ = new QLabel(this);
    warningLabel_->setWordWrap(true);
    // Set explicitly so that the font tag colours the text; explanation() returns this label's
    // text with the tag still in it.
    warningLabel_->setTextFormat(Qt::RichText);
    warningLabel_->setText(QStringLiteral("<font color=\"darkorange\">%1 %2 %3</font>")
                               .arg(tr("Please make sure you remember the Master Password you have set."),
                                   tr("If you forget your Master Password, you will be unable to access any of "
                                      "the information protected by it."),
                                   tr("Without a Master Password, passwords are stored only where the desktop's "
                                      "keyring (a Secret Service) keeps their key; without one they are NOT "
                                      "stored.")));
    promptLabel_ = new QLabel(tr("Please input master password, empty or cancel to disable:"), this);
    promptLabel_->setWordWrap(true);
    passwordField_ = new SafeEdit(this, Tovik::EchoRandom);
    passwordField_->setPlaceholderText(tr("Password"));
    updatePlaceholderProperty(passwordField_);
    confirmationField_ = new SafeEdit(this, Tovik::EchoRandom);
    confirmationField_->setPlaceholderText(tr("Confirm Password"));
    updatePlaceholderProperty(confirmationField_);
    promptLabel_->setBuddy(passwordField_);
    meter_ = new PasswordMeter(this);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanationLabel_);
    layout->addWidget(warningLabel_);
    layout->addStretch(0);
    layout->addWidget(promptLabel_);
    layout->addWidget(passwordField_);
    layout->addWidget(confirmationField_);
    layout->addWidget(meter_);
    layout->addWidget(buttons_);
    setMinimumSizeByScreen(this, 0.5, 0);
    passwordField_->setFocus();
}

void MasterPasswordDialog::connectSignals()
{
    // accept() is virtual, so this connection reaches the override below with its comparison, not
    // QDialog's version.
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(passwordField_, &QLineEdit::textChanged, this, &MasterPasswordDialog::updateAcceptance);
    connect(confirmationField_, &QLineEdit::textChanged, this, &MasterPasswordDialog::updateAcceptance);
    // The meter follows the first field alone; typing the confirmation does not change it.
    connect(passwordField_, &QLineEdit::textChanged, meter_, &PasswordMeter::setPassword);
    // No textChanged has come yet, so the button's first state is set here: both fields are empty,
    // hence equal, and OK starts enabled.
    updateAcceptance();
}

QString MasterPasswordDialog::password() const
{
    return passwordField_->text();
}

QString MasterPasswordDialog::explanation() const
{
    return explanationLabel_->text() + QLatin1Char('\n') + warningLabel_->text();
}

void MasterPasswordDialog::accept()
{
    // The comparison is exact, including case and spaces: with "abc" against "Abc" it returns here
    // and the dialog stays open.
    if (passwordField_->text() != confirmationField_->text())
        return;
    QDialog::accept();
}

void MasterPasswordDialog::updateAcceptance()
{
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(passwordField_->text() == confirmationField_->text());
}
