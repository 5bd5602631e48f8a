// The "Session" page of SSH, Telnet and raw TCP, and the group, data type and
// label pieces that the serial and shell session pages share with it.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"
#include "session/CTerminalConfig.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolTip>

namespace {

// Builds the session page for SSH, Telnet and raw TCP, with the group, data type and label helpers
// that other pages call too. The default port stands for the protocol: it selects the value keys,
// the host hint and whether there is a data type row. Raw TCP without a stored data type starts as
// binary, and that choice is sent through the same signals as a user's, so the handlers have to be
// connected first.
struct SessionPageKeys {
    const char* target;
    const char* port;
};

SessionPageKeys sessionPageKeys(int defaultPort)
{
    if (defaultPort == 22)
        return {"ssh.target", "ssh.port"};
    if (defaultPort == 23)
        return {"telnet.target", "telnet.port"};
    // Not just 42: a number other than 22 and 23 gets the tcp keys, though createSessionPage adds
    // the data type row for 42 alone.
    return {"tcp.target", "tcp.port"};
}

// %1 is filled with ">" for the message. The list has to name the same characters as the pattern
// in installLabelValidator.
const char* const kLabelForbidden = "\\ / : \" %1";

} // namespace

CategoryPage* SessionDialog::createSessionPage(int defaultPort)
{
    auto* page = new CategoryPage(this);
    const SessionPageKeys keys = sessionPageKeys(defaultPort);
    const bool rawTcp = defaultPort == 42;

    LineEdit* host = createLineEdit(keys.target);
    QSpinBox* port = createSpinBox(keys.port, 0, 65535);
    LineEdit* label = createLineEdit("session.label");
    ComboBox* group = createGroupCombo();
    ComboBox* dataType = rawTcp ? createDataTypeCombo() : nullptr;
    ComboBox* charset = createCharsetCombo();
    ComboBox* system = createSystemCombo();
    ComboBox* term = createTermCombo();

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(tr("&Host:"), host);
    form->addRow(tr("&Port:"), port);
    form->addRow(tr("&Label:"), label);
    form->addRow(tr("&Group:"), group);
    if (dataType)
        form->addRow(tr("&Data:"), dataType);
    form->addRow(tr("&Term:"), term);
    form->addRow(tr("&System:"), system);
    form->addRow(tr("&Charset:"), charset);
    if (defaultPort == 22)
        host->setPlaceholderText(QStringLiteral("[user@]hostname"));

    // Queued, so the button is updated after the slots connected directly to the signal have run.
    connect(host, &QLineEdit::textChanged, this, &SessionDialog::updateAcceptButton, Qt::QueuedConnection);
    connect(port, qOverload<const QString&>(&QSpinBox::valueChanged), this, &SessionDialog::updateAcceptButton,
            Qt::QueuedConnection);
    // Zero counts as no port: a Telnet page reading 0 here shows 23.
    if (port->value() == 0)
        port->setValue(defaultPort);

    if (dataType) {
        connect(dataType, &QComboBox::currentTextChanged, this, [term, system, charset](const QString& text) {
            const bool enabled = text != QLatin1String("binary");
            term->setEnabled(enabled);
            system->setEnabled(enabled);
            charset->setEnabled(enabled);
            // Set for text as well as binary, so a change of type drops the set shown before. This
            // changes the display; the activated handler below stores it.
            charset->setCurrentText(QStringLiteral("ISO-8859-1"));
        });
        // The character set follows a chosen data type into the copy, since
        // it is shown (and for text in use) from then on.
        connect(dataType, qOverload<int>(&QComboBox::activated), this, [this, charset] {
            if (charset->currentIndex() >= 0)
                setSessionValue("session.charset", Json::Value(charset->currentText().toStdString()));
        });
        if (!hasSessionValue("session.dataType")) {
            // setCurrentText emits no activated, so it is emitted by hand, after the character set
            // has been updated. The 1 is the place of "binary" in createDataTypeCombo.
            dataType->setCurrentText(QStringLiteral("binary"));
            Q_EMIT dataType->activated(1);
        }
    }

    installLabelValidator(label);
    bindWidget(label, QStringLiteral("session.label"));

    // The form was made without a parent; the page takes it over here, along with the widgets in
    // its rows.
    page->setLayout(form);
    page->setInitialFocusWidget(host);
    QList<QWidget*> order{host, port, label, group};
    if (dataType)
        order << dataType;
    order << term << system << charset;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    return page;
}

ComboBox* SessionDialog::createGroupCombo()
{
    ComboBox* combo = createComboBox("session.group");
    if (CTerminalConfig* config = store())
        combo->addItems(config->sessionGroups());
    // lineEdit() is null until the combo is editable, so this comes before the placeholder, which
    // reads "[nesting groups] a>b>c" when untranslated.
    combo->setEditable(true);
    combo->lineEdit()->setPlaceholderText(QStringLiteral("[%1] a%2b%2c").arg(tr("nesting groups"), QStringLiteral(">")));
    bindWidget(combo, QStringLiteral("session.group"));
    return combo;
}

ComboBox* SessionDialog::createDataTypeCombo()
{
    ComboBox* combo = createComboBox("session.dataType");
    combo->addItem(QStringLiteral("text"), QStringLiteral("text"));
    combo->addItem(QStringLiteral("binary"), QStringLiteral("binary"));
    return combo;
}

void SessionDialog::installLabelValidator(QLineEdit* edit)
{
    if (!labelValidator) {
        const QString pattern = QStringLiteral("[^/\\\\:\"%1]++").arg(QRegularExpression::escape(QStringLiteral(">")));
        labelValidator = new QRegularExpressionValidator(QRegularExpression(pattern), this);
    }
    edit->setValidator(labelValidator);
    connect(edit, &QLineEdit::textChanged, this, [] { QToolTip::hideText(); });
    connect(
        edit, &QLineEdit::inputRejected, this,
        [this, edit] {
            const QString forbidden = QString::fromLatin1(kLabelForbidden).arg(QStringLiteral(">"));
            QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->contentsRect().height())),
                               tr("A label cannot contain any of the following characters: %1").arg(forbidden), edit);
        },
        Qt::QueuedConnection);
}
