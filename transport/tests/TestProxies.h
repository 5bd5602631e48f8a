#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// Small proxies for tests of the client paths: each listens on a loopback port
// the system picks, runs in the thread that made it (the test's event loop
// drives it), records every request it was asked for, then connects to the
// target and relays the bytes both ways until either side closes.
class TestProxy : public QObject {
    Q_OBJECT

public:
    struct Request {
        QString host;      // the target as the client sent it: a name or an address
        quint16 port = 0;
        int addressType = 0; // SOCKS5: 1 IPv4, 3 domain name, 4 IPv6; 0 for HTTP
        QByteArray user;
        QByteArray password;
        QByteArray header; // HTTP: the request head as received
    };

    // Listens on address at a free port; port() is 0 when that failed.
    explicit TestProxy(const QHostAddress& address = QHostAddress::LocalHost, QObject* parent = nullptr);
    ~TestProxy() override;

    quint16 port() const;
    const QList<Request>& requests() const { return requests_; }
    // Connections accepted so far.
    int accepted() const { return accepted_; }

protected:
    // Called with each new client's buffered bytes whenever more arrive, until
    // the subclass has started relaying; consumes what it understood.
    virtual void handshake(QTcpSocket* client, QByteArray& buffer) = 0;
    // Connects to the target, then calls onOpen (true once connected, false on
    // failure); from then on the bytes flow both ways. Extra bytes that came
    // after the request are sent on first.
    void connectTarget(QTcpSocket* client, const QString& host, quint16 port, const QByteArray& extra,
        void (*onOpen)(QTcpSocket* client, bool ok));
    void record(const Request& request) { requests_.append(request); }

private:
    void onNewConnection();

    QTcpServer* server_;
    QList<Request> requests_;
    int accepted_ = 0;
};

// HTTP CONNECT proxy: "CONNECT host:port HTTP/1.1", answered "200" once the
// target is connected, "502" when it cannot be.
class TestHttpProxy : public TestProxy {
    Q_OBJECT

public:
    using TestProxy::TestProxy;

protected:
    void handshake(QTcpSocket* client, QByteArray& buffer) override;
};

// SOCKS5 proxy: CONNECT only, address types IPv4, domain name and IPv6; no
// authentication unless requireLogin is given, then user name and password
// (RFC 1929) are required. A client that offers only the login gets it and
// any credentials pass; the ones sent are recorded either way.
class TestSocks5Proxy : public TestProxy {
    Q_OBJECT

public:
    explicit TestSocks5Proxy(const QHostAddress& address = QHostAddress::LocalHost, QObject* parent = nullptr);
    void requireLogin(const QByteArray& user, const QByteArray& password);

protected:
    void handshake(QTcpSocket* client, QByteArray& buffer) override;

private:
    QByteArray user_;
    QByteArray password_;
    bool login_ = false;
};
