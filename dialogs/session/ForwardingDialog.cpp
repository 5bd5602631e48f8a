/*
 * Builds the form for one port forwarding and converts between its widgets and the texts of a
 * stored record. The untranslated word kept as item data of the type box steers the form: it is
 * what type() returns, it decides whether host and port apply, and it picks the warning text.
 * Signals refresh the warning when the type, the listen port or the local-only tick changes. To
 * load a record, call setType() before setDestination(), because the latter does nothing while the
 * type is dynamic.
 */
#include "dialogs/session/ForwardingDialog.h"

#include "dialogs/session/TunnelRecords.h"
#include "session/TunnelDestination.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>

namespace {

const QLatin1String forwardingLocalMark("(localhost)");
const QLatin1String forwardingDynamicWord("Dynamic");

} // namespace

ForwardingDialog::ForwardingDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Port forwarding"));
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
}

void ForwardingDialog::createWidgets()
{
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton_ = buttonBox_->button(QDialogButtonBox::Ok);
    okButton_->setEnabled(false);
    localOnly_ = new QCheckBox(tr("&Accept local connections only"), this);
    localOnly_->setChecked(true);
    host_ = new QLineEdit(this);
    // "," and ";" separate the fields and records of the stored list: a host
    // holding one would split its record, and the session would drop it.
    host_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,;]*")), host_));
    // A dialog without a parent falls back to the primary screen; with no screen at all the host
    // field keeps its natural width. On a screen 1920 pixels wide the minimum becomes 320.
    QScreen* screen = (parentWidget() ? parentWidget()->screen() : nullptr);
    if (!screen)
        screen = QApplication::primaryScreen();
    if (screen)
        host_->setMinimumWidth(screen->availableGeometry().width() / 6);
    destinationPort_ = new QSpinBox(this);
    destinationPort_->setRange(0, 65535);
    listenPort_ = new QSpinBox(this);
    listenPort_->setRange(0, 65535);
    typeCombo_ = new QComboBox(this);
    // The label is translated but the item data is not: type() returns the data and setType()
    // looks it up, so these words must be the same in every language.
    typeCombo_->addItem(tr("Local forwarding"), QStringLiteral("Local"));
    typeCombo_->addItem(tr("Dynamic forwarding"), QStringLiteral("Dynamic"));
    typeCombo_->addItem(tr("Remote forwarding"), QStringLiteral("Remote"));
    typeCombo_->setCurrentIndex(0);
    networkWarning_ = new QLabel(this);
    networkWarning_->setTextFormat(Qt::PlainText);
    networkWarning_->setWordWrap(true);
    networkWarning_->setProperty("type", QStringLiteral("warning"));
    // Matches the box ticked above; the signals are connected later, so no update has run yet that
    // could hide the label.
    networkWarning_->setVisible(false);

    auto* layout = new QFormLayout(this);
    layout->addRow(tr("&Type:"), typeCombo_);
    layout->addRow(tr("&Listen Port:"), listenPort_);
    layout->addRow(tr("Destination &Host:"), host_);
    layout->addRow(tr("Destination &Port:"), destinationPort_);
    layout->addRow(localOnly_);
    layout->addRow(networkWarning_);
    layout->addRow(buttonBox_);

    typeCombo_->setFocus();
    setTabOrder(typeCombo_, listenPort_);
    setTabOrder(listenPort_, host_);
    setTabOrder(host_, destinationPort_);
}

void ForwardingDialog::connectSignals()
{
    connect(host_, &QLineEdit::textChanged, this,
            [this](const QString& text) { okButton_->setEnabled(!text.trimmed().isEmpty()); });
    connect(typeCombo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ForwardingDialog::onTypeChanged);
    connect(localOnly_, &QCheckBox::toggled, this, &ForwardingDialog::updateNetworkWarning);
    connect(listenPort_, QOverload<int>::of(&QSpinBox::valueChanged), this, &ForwardingDialog::updateNetworkWarning);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &ForwardingDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ForwardingDialog::accept()
{
    // Repeats the test behind the Ok button, since accept() is public and can be called without a
    // click; the dialog then stays open.
    if (host_->text().trimmed().isEmpty())
        return;
    QDialog::accept();
}

QString ForwardingDialog::currentTypeWord() const { return typeCombo_->currentData().toString(); }

QString ForwardingDialog::type(bool withLocalMark) const
{
    QString word = currentTypeWord();
    if (withLocalMark && localOnly_->isChecked())
        word += forwardingLocalMark;
    return word;
}

void ForwardingDialog::setType(const QString& type)
{
    // For "Remote(localhost)" the box is ticked, the mark cut off and "Remote" looked up. A word
    // without the mark unticks the box, which shows the warning. An unknown word leaves the chosen
    // type as it was.
    QString word = type;
    const bool localOnly = word.endsWith(forwardingLocalMark);
    localOnly_->setChecked(localOnly);
    if (localOnly)
        word.remove(forwardingLocalMark);
    const int index = typeCombo_->findData(word, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        typeCombo_->setCurrentIndex(index);
}

QString ForwardingDialog::listenPort() const { return QString::number(listenPort_->value()); }

// toUShort() returns 0 for text that is no number and for one above 65535, so "abc" and "70000"
// both set port 0.
void ForwardingDialog::setListenPort(const QString& port) { listenPort_->setValue(port.toUShort()); }

QString ForwardingDialog::destination() const
{
    if (currentTypeWord() == forwardingDynamicWord)
        return tr("Any");
    return TunnelDestination::join(host_->text(), quint16(destinationPort_->value()));
}

void ForwardingDialog::setDestination(const QString& destination)
{
    if (currentTypeWord() == forwardingDynamicWord)
        return;
    QString host;
    quint16 port = 0;
    // Text that cannot be split leaves both fields untouched.
    if (!TunnelDestination::split(destination, &host, &port))
        return;
    host_->setText(host);
    destinationPort_->setValue(port);
}

void ForwardingDialog::onTypeChanged(int index)
{
    if (typeCombo_->itemData(index).toString() == forwardingDynamicWord) {
        // The filler text keeps Ok enabled while the field is locked. It replaces a host typed
        // earlier, which a later change of type does not bring back.
        host_->setText(tr("Any"));
        destinationPort_->setValue(0);
        host_->setEnabled(false);
        destinationPort_->setEnabled(false);
    } else {
        // Only the filler is cleared, which disables Ok until a host is typed; a switch between
        // local and remote keeps the host.
        if (host_->text() == tr("Any"))
            host_->clear();
        host_->setEnabled(true);
        destinationPort_->setEnabled(true);
    }
    updateNetworkWarning();
}

void ForwardingDialog::updateNetworkWarning()
{
    const bool open = !localOnly_->isChecked();
    // The label must be visible before growToFit() measures, as layouts leave hidden widgets out.
    networkWarning_->setVisible(open);
    if (!open)
        return;
    updateWarningText();
    growToFit();
}

void ForwardingDialog::updateWarningText()
{
    const QString port = listenPort();
    const QString word = currentTypeWord();
    if (word == forwardingDynamicWord)
        networkWarning_->setText(tr("Port %1 of this machine will be a SOCKS5 proxy open to the network: anyone who "
                                    "can reach it can connect anywhere the server can.").arg(port));
    else if (word == QLatin1String("Remote"))
        networkWarning_->setText(tr("Port %1 of the server will be open to the server's network: anyone who can "
                                    "reach it reaches the destination.").arg(port));
    else
        networkWarning_->setText(tr("Port %1 of this machine will be open to the network: anyone who can reach it "
                                    "reaches the destination through the server.").arg(port));
}

// The layout asks a shown window for no more height when a wrapped label
// appears: the warning would be cut and run under the buttons. Before the
// first show there is nothing to do, as showing sizes the dialog to fit.
void ForwardingDialog::growToFit()
{
    if (!isVisible())
        return;
    // Recomputes the layout now instead of at a later event, so the heights below include the
    // label. heightForWidth() is -1 when the layout has no such height, and then the minimum hint
    // wins. The window only grows: needing 300 at a height of 260 resizes it to 300, and hiding
    // the warning later leaves it there.
    layout()->activate();
    const int needed = std::max(heightForWidth(width()), minimumSizeHint().height());
    if (needed > height())
        resize(width(), needed);
}
