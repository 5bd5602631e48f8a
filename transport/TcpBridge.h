#pragma once

#include "transport/SuperBridge.h"

class QTcpSocket;

// The transport of raw TCP and Telnet sessions: one TCP socket, reached
// directly or through an HTTP or SOCKS5 proxy, carrying the bytes unchanged
// (Telnet's framing lives in its commander). The socket is kept for the
// bridge's whole life; a later open reconnects it.
class TcpBridge : public SuperBridge {
    Q_OBJECT

public:
    explicit TcpBridge(QObject* session);
    ~TcpBridge() override;

    QString peerAddress() const override;
    QString peerName() const override;
    using SuperBridge::error; // keeps the signal visible beside the override
    int error() const override;
    QByteArray errorString() const override;
    QByteArray readAll(void* channel) override;
    // "session.tcpLowDelay" and "session.tcpKeepAlive" (read as integers);
    // every other key is ignored.
    void applyOption(const QByteArray& key, const QVariant& value) override;
    void setProxy(int type, bool proxyDns, const QString& host, quint16 port, const QString& user,
        const QString& password) override;
    using SuperBridge::write;
    int64_t write(const QByteArray& data, QObject* sender, void* channel) override;
    int64_t waitingBytes(void* channel) const override;
    void open(const QString& host, quint16 port) override;
    void close() override;

    QTcpSocket* socket() const { return socket_; }

private:
    void onConnected();
    void onSocketError(int code);
    void applySocketOptions();

    QTcpSocket* socket_;
    // The socket keeps options only while it has a connection, so the wanted
    // values are held here and put on each new connection; -1: leave as is.
    int lowDelay_ = 1;
    int keepAlive_ = -1;
};
