#include "dialogs/SearchEngineDialog.h"

#include "widgets/IconSelector.h"
#include "widgets/LineEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

SearchEngineDialog::SearchEngineDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Search Engine"));
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
}

void SearchEngineDialog::createWidgets()
{
    textEdit_ = new LineEdit(this);
    urlEdit_ = new QLineEdit(this);
    iconSelector_ = new IconSelector(QStringLiteral("logo"), this);
    buttonBox_ = new QDialogButtonBox(this);
    textEdit_->addSeparator(true);
    textEdit_->addWidget(iconSelector_, true);

    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int width = screen ? screen->availableGeometry().width() / 3 : 0;
    textEdit_->setMinimumWidth(width);
    urlEdit_->setMinimumWidth(width);

    okButton_ = buttonBox_->addButton(QDialogButtonBox::Ok);
    okButton_->setEnabled(false);
    buttonBox_->addButton(QDialogButtonBox::Cancel);

    auto* layout = new QFormLayout(this);
    layout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    layout->addRow(tr("&Search engine:"), textEdit_);
    layout->addRow(tr("&URL with {q} in place of query:"), urlEdit_);
    layout->addRow(buttonBox_);
    setTabOrder(textEdit_, urlEdit_);
}

void SearchEngineDialog::connectSignals()
{
    connect(textEdit_, &QLineEdit::textChanged, this, &SearchEngineDialog::updateOkButton);
    connect(urlEdit_, &QLineEdit::textChanged, this, &SearchEngineDialog::updateOkButton);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &SearchEngineDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &SearchEngineDialog::reject);
}

QString SearchEngineDialog::text() const
{
    return textEdit_->text().trimmed();
}

void SearchEngineDialog::setText(const QString& text)
{
    textEdit_->setText(text);
}

QString SearchEngineDialog::url() const
{
    return urlEdit_->text().trimmed();
}

void SearchEngineDialog::setUrl(const QString& url)
{
    urlEdit_->setText(url);
}

QString SearchEngineDialog::iconFile() const
{
    return iconSelector_->property("iconFile").toString();
}

void SearchEngineDialog::setIconFile(const QString& iconFile)
{
    iconSelector_->setIconFile(iconFile);
}

bool SearchEngineDialog::isValid() const
{
    return !text().isEmpty() && !url().isEmpty();
}

void SearchEngineDialog::accept()
{
    if (isValid())
        QDialog::accept();
}

void SearchEngineDialog::updateOkButton()
{
    okButton_->setEnabled(isValid());
}
