#pragma once

#include "transport/SuperBridge.h"

class ConfigDocument;
class QSerialPort;

// The transport of serial sessions: one serial port (a device node such as
// /dev/ttyS0, /dev/ttyUSB0 or a pseudo-terminal), opened read-write with the
// line settings of the session's settings document. The port lives and dies
// with the bridge; a later open reopens it.
class SerialBridge : public SuperBridge {
    Q_OBJECT

public:
    explicit SerialBridge(QObject* session);
    ~SerialBridge() override;

    // The "serial.*" line settings; nothing without a document.
    void applySettings(const ConfigDocument* settings);

    QString peerAddress() const override;
    QString peerName() const override;
    using SuperBridge::error; // keeps the signal visible beside the override
    int error() const override;
    QByteArray errorString() const override;
    QByteArray readAll(void* channel) override;
    // The line settings come through applySettings only.
    void applyOption(const QByteArray& key, const QVariant& value) override;
    using SuperBridge::write;
    int64_t write(const QByteArray& data, QObject* sender, void* channel) override;
    int64_t waitingBytes(void* channel) const override;
    // host is the port name; the port number is ignored.
    void open(const QString& host, quint16 port) override;
    void close() override;

    QSerialPort* port() const { return port_; }

private:
    QSerialPort* port_;
    // Set while the bridge closes its own port: that close is no news from the
    // port, and a reopen must not be followed by a stop that closes it again.
    bool closingPort_ = false;
    void closePort();
};
