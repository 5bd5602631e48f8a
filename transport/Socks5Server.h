#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTcpServer>

#include <map>
#include <memory>

class QTcpSocket;
class QTimer;
class Socks5ServerParser;

// The local listener of one forwarded port. Kind 0 (local forwarding)
// announces every accepted connection at once, without a destination; kind 1
// (dynamic forwarding) first speaks the server side of SOCKS 5 with the client
// and announces the connection with the destination it asked for.
//
// The SOCKS success reply is not sent here: a client must learn whether its
// destination was reached, so a connection announced by kind 1 carries the
// property replyOwedProperty, and whoever opens the channel answers with
// Socks5ServerParser::successReply() or failureReply() and clears it.
//
// A client of kind 1 that has not made its request within the idle timeout
// is closed. A client's unusable messages are reported through proxyError,
// but at most once a minute for the listener: one bad client would otherwise
// fill the log with a line for each message it sends.
//
// Lives in the main thread as a child of the forwarding centre; an accepted
// socket stays its child until the receiver of newTcpSocket takes it over.
// newTcpSocket is never emitted from inside one of the socket's own signals,
// so the receiver may move the socket to another thread and free it there.
class Socks5Server : public QTcpServer {
    Q_OBJECT

public:
    static constexpr const char* replyOwedProperty = "ardvaneSocks5ReplyOwed";
    static constexpr int defaultIdleTimeoutMs = 30000;

    Socks5Server(const QString& serverUuid, int proxyType, bool localHostOnly, QObject* parent = nullptr);
    ~Socks5Server() override;

    int proxyType() const { return proxyType_; }
    const QString& serverUuid() const { return serverUuid_; }
    bool localHostOnly() const { return localHostOnly_; }
    // For connections accepted from now on.
    void setIdleTimeout(int ms) { idleTimeoutMs_ = ms; }

Q_SIGNALS:
    void newTcpSocket(QTcpSocket* tcpSocket, QString remoteHost, ushort remotePort);
    // A client sent a SOCKS message that cannot be used; it got an error
    // reply and its connection was closed. client is its address and port.
    void proxyError(QString error, QString client);

private:
    struct Conversation {
        std::unique_ptr<Socks5ServerParser> parser;
        QTimer* idle = nullptr; // child of the socket
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    // Stops following the socket; it is closed unless handed over.
    void endConversation(QTcpSocket* socket);
    void reportClientError(const QString& error, const QString& client);

    int proxyType_;
    QString serverUuid_;
    bool localHostOnly_;
    int idleTimeoutMs_ = defaultIdleTimeoutMs;
    QElapsedTimer lastError_;
    std::map<QTcpSocket*, Conversation> conversations_;
};
