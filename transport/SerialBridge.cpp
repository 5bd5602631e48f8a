/*
 * Carries a session's bytes over one QSerialPort and passes the port's signals on as the bridge's
 * own. Both open and close shut the port through closePort, whose flag tells the aboutToClose
 * handler that the bridge itself is closing; any other close of the port queues a stop. Signals
 * bracket the state: detaching comes before the port closes, detached after the state is
 * Unconnected, attached just before Connected.
 */
#include "transport/SerialBridge.h"

#include "app/ConfigDocument.h"

#include <QSerialPort>

SerialBridge::SerialBridge(QObject* session)
    : SuperBridge(session)
    , port_(new QSerialPort(this))
{
    // Arrival is announced from the event loop, never from inside a port call.
    connect(port_, &QSerialPort::readyRead, this, &SerialBridge::readyRead, Qt::QueuedConnection);
    connect(port_, &QSerialPort::errorOccurred, port_, [this](QSerialPort::SerialPortError code) {
        // QSerialPort also emits errorOccurred with NoError when its error is cleared, which is no
        // failure to report.
        if (code != QSerialPort::NoError)
            Q_EMIT error(int(code), port_->errorString());
    });
    connect(port_, &QSerialPort::aboutToClose, this, [this] {
        // Queued, so that stop runs after the port's own close has returned, not from inside it.
        if (!closingPort_)
            QMetaObject::invokeMethod(this, &SuperBridge::stop, Qt::QueuedConnection);
    });
}

SerialBridge::~SerialBridge()
{
    // port_ is a child object, deleted only later by the QObject destructor, so it is still valid
    // here.
    closeIfStarted();
}

void SerialBridge::applySettings(const ConfigDocument* settings)
{
    if (!settings)
        return;
    port_->setBaudRate(settings->value("serial.baudRate", 9600).toInt());

    const int dataBits = settings->value("serial.dataBits", 8).toInt();
    // A value outside 5 to 8, or text that toInt turns into 0, keeps the port's current setting;
    // an unknown parity or flow control becomes none instead.
    if (dataBits >= 5 && dataBits <= 8)
        port_->setDataBits(QSerialPort::DataBits(dataBits));

    const QString parity = settings->value("serial.parity").toString();
    if (parity.compare("Even", Qt::CaseInsensitive) == 0)
        port_->setParity(QSerialPort::EvenParity);
    else if (parity.compare("Odd", Qt::CaseInsensitive) == 0)
        port_->setParity(QSerialPort::OddParity);
    else if (parity.compare("Mark", Qt::CaseInsensitive) == 0)
        port_->setParity(QSerialPort::MarkParity);
    else if (parity.compare("Space", Qt::CaseInsensitive) == 0)
        port_->setParity(QSerialPort::SpaceParity);
    else
        port_->setParity(QSerialPort::NoParity);

    // QSerialPort numbers one and a half stop bits 3.
    const int stopBits = settings->value("serial.stopBits", 1).toInt();
    if (stopBits >= 1 && stopBits <= 3)
        port_->setStopBits(QSerialPort::StopBits(stopBits));

    const QString flow = settings->value("serial.flowControl").toString();
    if (flow.compare("RTS/CTS", Qt::CaseInsensitive) == 0)
        port_->setFlowControl(QSerialPort::HardwareControl);
    else if (flow.compare("XON/XOFF", Qt::CaseInsensitive) == 0)
        port_->setFlowControl(QSerialPort::SoftwareControl);
    else
        port_->setFlowControl(QSerialPort::NoFlowControl);
}

QString SerialBridge::peerAddress() const
{
    return port_->portName();
}

QString SerialBridge::peerName() const
{
    return port_->portName();
}

int SerialBridge::error() const
{
    return int(port_->error());
}

QByteArray SerialBridge::errorString() const
{
    return port_->errorString().toUtf8();
}

QByteArray SerialBridge::readAll(void*)
{
    return port_->readAll();
}

void SerialBridge::applyOption(const QByteArray&, const QVariant&)
{
}

int64_t SerialBridge::write(const QByteArray& data, QObject*, void*)
{
    // The port buffers the data, so the result counts bytes accepted, not sent; waitingBytes tells
    // what is still queued.
    return port_->write(data);
}

int64_t SerialBridge::waitingBytes(void*) const
{
    return port_->bytesToWrite();
}

void SerialBridge::open(const QString& host, quint16)
{
    port_->setPortName(host);
    // Remembered because isOpen is false after closePort, and detached must follow only where
    // detaching went out.
    const bool wasOpen = port_->isOpen();
    if (wasOpen) {
        Q_EMIT detaching();
        closePort();
    }
    setState(Tovik::Unconnected);
    if (wasOpen)
        Q_EMIT detached();
    // A failure has already been reported through errorOccurred.
    if (!port_->open(QIODevice::ReadWrite))
        return;
    Q_EMIT attached();
    setState(Tovik::Connected);
}

void SerialBridge::closePort()
{
    // aboutToClose is emitted inside close and handled directly, so the flag need only span that
    // call.
    closingPort_ = true;
    port_->close();
    closingPort_ = false;
}

void SerialBridge::close()
{
    const bool wasOpen = port_->isOpen();
    if (wasOpen) {
        Q_EMIT detaching();
        closePort();
    }
    setState(Tovik::Unconnected);
    if (wasOpen)
        Q_EMIT detached();
}
