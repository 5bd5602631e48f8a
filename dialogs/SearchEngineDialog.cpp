/*
 * Collects a search engine's name, address and icon, and checks them in two stages. Each text
 * change, typed or made by a setter, runs updateOkButton, which enables Ok while isValid() holds;
 * accept() repeats that check and then also requires an http or https address. The widgets are
 * created before the signals are connected, as the connections need them.
 */
#include "dialogs/SearchEngineDialog.h"

#include "app/MessagePrompt.h"
#include "widgets/IconSelector.h"
#include "widgets/LineEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {

// http or https, letter case aside (the address keeps its scheme lower case).
bool isWebAddress(const QString& url)
{
    // The query placeholder is no part of the address the user means.
    QString address = url;
    address.replace(QLatin1String("{q}"), QLatin1String("q"));
    // An address typed without a scheme yields an empty one and is refused like any other kind.
    const QString scheme = QUrl(address, QUrl::TolerantMode).scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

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

    // Inside its own initializer the name screen already means the local variable, so the method
    // has to be called through this.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int width = screen ? screen->availableGeometry().width() / 3 : 0;
    textEdit_->setMinimumWidth(width);
    urlEdit_->setMinimumWidth(width);

    okButton_ = buttonBox_->addButton(QDialogButtonBox::Ok);
    // Both fields start empty, so Ok starts disabled and waits for the first text change.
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
    // textChanged rather than textEdited, so that an engine filled in through setText and setUrl
    // enables Ok too.
    connect(textEdit_, &QLineEdit::textChanged, this, &SearchEngineDialog::updateOkButton);
    connect(urlEdit_, &QLineEdit::textChanged, this, &SearchEngineDialog::updateOkButton);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &SearchEngineDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &SearchEngineDialog::reject);
}

QString SearchEngineDialog::text() const
{
    // Blanks around the name are dropped on reading, not in the field, so a name of blanks alone
    // counts as empty in isValid().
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
    // Read by property name; if the selector had no such property, the result would be an empty
    // string.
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
    // The disabled Ok button already covers this case; the check is for calls that do not come
    // through the button.
    if (!isValid())
        return;
    // A search opens its address in the desktop's handler: a file or script
    // address there would run or show something else than a web search.
    if (!isWebAddress(url())) {
        MessagePrompt::warning(this, windowTitle(),
                               tr("The address \"%1\" is no web address: it must begin with http:// or https://.")
                                   .arg(url()));
        // The dialog stays open with both texts kept, ready for the address to be corrected.
        urlEdit_->setFocus();
        return;
    }
    QDialog::accept();
}

void SearchEngineDialog::updateOkButton()
{
    okButton_->setEnabled(isValid());
}
