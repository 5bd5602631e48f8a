// The serial protocol's "Session" page (port, label, group, data type,
// terminal) and its "Protocol" page (the line parameters).
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"
#include "dialogs/session/IntValidator.h"
#include "dialogs/session/SerialPorts.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

// The item a combo shows first is what a session without the key gets:
// written at once, as if chosen, so that what is shown is what is stored.
// "Custom" stands for no value and writes nothing.
void storeShownSerialChoice(SessionDialog* dialog, ComboBox* combo, const char* key)
{
    if (dialog->hasSessionValue(key) || combo->currentIndex() < 0)
        return;
    if (combo->currentText() == SessionDialog::tr("Custom"))
        return;
    dialog->storeComboBoxItem(combo, key, combo->currentIndex());
}

void setSerialCurrentData(ComboBox* combo, const QVariant& value, int fallback)
{
    const int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly);
    combo->setCurrentIndex(index >= 0 ? index : fallback);
}

} // namespace

ComboBox* SessionDialog::createSerialPortCombo()
{
    ComboBox* combo = createComboBox("serial.target");
    {
        // Filling the list is no choice of the user's: nothing is written.
        const QSignalBlocker quiet(combo);
        // A device path that is not listed (a USB adapter plugged in later, a
        // pseudo-terminal) is typed straight into the field.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        for (const QString& port : SerialPorts::available())
            combo->addItem(port, port);
        combo->addItem(tr("Custom"));
        combo->setCurrentIndex(-1);
    }
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), combo, [combo](int index) {
        if (index >= 0 && !combo->itemData(index, Qt::UserRole).isValid() && combo->currentText() == tr("Custom"))
            combo->setEditText(QString());
    });
    return combo;
}

ComboBox* SessionDialog::createBaudRateCombo()
{
    ComboBox* combo = createComboBox("serial.baudRate");
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        combo->addItem(QString::number(rate), rate);
    combo->addItem(tr("Custom"));
    const int fallback = sessionDefault("serial.baudRate").toInt();
    const int index = combo->findData(fallback, Qt::UserRole, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        combo->setCurrentIndex(fallback <= 0 ? combo->findData(9600) : combo->count() - 1);
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), combo, [this, combo](int index) {
        if (index < 0)
            return;
        const bool custom = !combo->itemData(index, Qt::UserRole).isValid();
        combo->setEditable(custom);
        if (custom) {
            setComboValidator(combo, integerValidator);
            combo->setEditText(QString());
        }
    });
    return combo;
}

ComboBox* SessionDialog::createDataBitsCombo()
{
    ComboBox* combo = createComboBox("serial.dataBits");
    combo->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    const int index = combo->findText(QString::number(sessionDefault("serial.dataBits").toInt()));
    combo->setCurrentIndex(index >= 0 ? index : combo->findText(QStringLiteral("8")));
    return combo;
}

ComboBox* SessionDialog::createParityCombo()
{
    ComboBox* combo = createComboBox("serial.parity");
    combo->addItem(tr("None"), QStringLiteral("None"));
    combo->addItem(tr("Even"), QStringLiteral("Even"));
    combo->addItem(tr("Odd"), QStringLiteral("Odd"));
    combo->addItem(tr("Mark"), QStringLiteral("Mark"));
    combo->addItem(tr("Space"), QStringLiteral("Space"));
    setSerialCurrentData(combo, sessionDefault("serial.parity").toString(), 0);
    return combo;
}

ComboBox* SessionDialog::createStopBitsCombo()
{
    ComboBox* combo = createComboBox("serial.stopBits");
    // The numbers of the serial port library's stop bits: one and a half is 3.
    combo->addItem(QStringLiteral("1"), 1);
    combo->addItem(QStringLiteral("1.5"), 3);
    combo->addItem(QStringLiteral("2"), 2);
    setSerialCurrentData(combo, sessionDefault("serial.stopBits").toInt(), 0);
    return combo;
}

ComboBox* SessionDialog::createFlowControlCombo()
{
    ComboBox* combo = createComboBox("serial.flowControl");
    combo->addItem(tr("None"), QStringLiteral("None"));
    combo->addItem(tr("RTS/CTS"), QStringLiteral("RTS/CTS"));
    combo->addItem(tr("XON/XOFF"), QStringLiteral("XON/XOFF"));
    setSerialCurrentData(combo, sessionDefault("serial.flowControl").toString(), 0);
    return combo;
}

CategoryPage* SessionDialog::createSerialSessionPage()
{
    auto* page = new CategoryPage(this);
    ComboBox* port = createSerialPortCombo();
    LineEdit* label = createLineEdit("session.label");
    ComboBox* group = createGroupCombo();
    ComboBox* dataType = createDataTypeCombo();
    ComboBox* term = createTermCombo();
    ComboBox* system = createSystemCombo();
    ComboBox* charset = createCharsetCombo();

    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(tr("&Serial:"), port);
    form->addRow(tr("&Label:"), label);
    form->addRow(tr("&Group:"), group);
    form->addRow(tr("&Data:"), dataType);
    form->addRow(tr("&Term:"), term);
    form->addRow(tr("&System:"), system);
    form->addRow(tr("&Charset:"), charset);
    page->setInitialFocusWidget(port);
    const QList<QWidget*> order{port, label, group, dataType, term, system, charset};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    connect(port, &QComboBox::currentTextChanged, this, &SessionDialog::updateAcceptButton, Qt::QueuedConnection);
    // Text is read in the session's own character set, or in the default
    // that SSH and Telnet sessions get too; binary data is shown byte for
    // byte whatever the set.
    connect(dataType, &QComboBox::currentTextChanged, this, [this, term, system, charset](const QString& text) {
        const bool enabled = text != QLatin1String("binary");
        term->setEnabled(enabled);
        system->setEnabled(enabled);
        charset->setEnabled(enabled);
        charset->setCurrentText(hasSessionValue("session.charset") ? sessionText("session.charset")
                                                                   : sessionDefault("session.charset").toString());
    });
    // The character set the data type shows goes into the copy with a chosen
    // data type, as on the raw TCP session page.
    connect(dataType, qOverload<int>(&QComboBox::activated), this, [this, charset] {
        if (charset->currentIndex() >= 0)
            setSessionValue("session.charset", Json::Value(charset->currentText().toStdString()));
    });
    installLabelValidator(label);
    bindWidget(label, QStringLiteral("session.label"));

    if (port->count() > 1 && !hasSessionValue("serial.target")) {
        port->setCurrentIndex(0);
        Q_EMIT port->activated(0);
    }
    if (!hasSessionValue("session.dataType")) {
        dataType->setCurrentIndex(dataType->findData(QStringLiteral("binary")));
        Q_EMIT dataType->activated(dataType->currentIndex());
    }
    return page;
}

CategoryPage* SessionDialog::createSerialProtocolPage()
{
    auto* page = new CategoryPage(this);
    const struct {
        QString label;
        const char* key;
        ComboBox* combo;
    } rows[] = {
        {tr("&Baud Rate:"), "serial.baudRate", createBaudRateCombo()},
        {tr("&Data Bits:"), "serial.dataBits", createDataBitsCombo()},
        {tr("&Parity:"), "serial.parity", createParityCombo()},
        {tr("&Stop Bits:"), "serial.stopBits", createStopBitsCombo()},
        {tr("&Flow Control:"), "serial.flowControl", createFlowControlCombo()},
    };
    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignRight);
    QWidget* previous = nullptr;
    for (const auto& row : rows) {
        form->addRow(row.label, row.combo);
        storeShownSerialChoice(this, row.combo, row.key);
        if (previous)
            setTabOrder(previous, row.combo);
        previous = row.combo;
    }
    page->setInitialFocusWidget(rows[0].combo);
    return page;
}
