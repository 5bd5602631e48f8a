#pragma once

#include "app/SpinLock.h"

#include <QObject>
#include <QString>

#include <set>
#include <vector>

class ForwardingHandler;
class QTcpSocket;
class Socks5Server;

// The one owner of the local listening sockets of SSH port forwarding, and
// the keeper of the local X display that X11 forwarding reaches.
//
// Each SSH connection's ForwardingHandler asks for a listener on a local port
// through startForwardingServer (queued); the centre makes the listener, or
// shares one already listening on that port, and hands each accepted
// connection to the handler that owns it through newTcpSocket. A listener that
// cannot listen is reported to the asking handler and thrown away, so a later
// request for that port tries afresh. What a listener's clients get wrong is
// theirs, not the connection's: it goes to the forward's log, never to the
// session as an error.
//
// Lives in the main thread; its slots run there. Handlers live in session
// threads and call only registerHandler, removeHandler and localX11Display,
// which take the lock. Signals are emitted under the lock to queued receivers
// only.
class ForwardingCenter : public QObject {
    Q_OBJECT

public:
    // The process-wide centre, made on first use in the main thread; null once
    // it has been destroyed at exit.
    static ForwardingCenter* instance();

    ForwardingCenter();
    ~ForwardingCenter() override;

    // proxyType 0 local, 1 dynamic (SOCKS 5). A listener binds to 127.0.0.1
    // when localHostOnly is set, to every address otherwise; port 0 lets the
    // system choose, and proxyServerReady tells which.
    void startForwardingServer(ForwardingHandler* forwardingHandler, const QString& serverUuid, int proxyType,
        ushort localPort, const QString& remoteHost, ushort remotePort, bool localHostOnly);

    // A handler is known from its construction to its destruction; requests
    // that arrive for one no longer known are dropped.
    void registerHandler(ForwardingHandler* handler);
    void removeHandler(ForwardingHandler* handler);

    // The X display local X11 clients are forwarded to: the program's own
    // $DISPLAY unless set otherwise. Empty when there is none.
    QString localX11Display() const;
    void setLocalX11Display(const QString& display);

    // Listeners alive now, for tests.
    int serverCount() const;

Q_SIGNALS:
    void newTcpSocket(QTcpSocket* tcpSocket, ForwardingHandler* forwardingHandler, ushort localPort,
        QString remoteAddress, ushort remotePort);
    void proxyServerReady(QString serverUuid, ushort serverPort);
    // The listener of that request could not listen; error is the reason.
    void proxyServerFailed(QString serverUuid, QString error);

private:
    struct Request {
        ForwardingHandler* handler;
        QString remoteHost;
        ushort remotePort;
    };
    struct Server {
        Socks5Server* server;
        std::vector<Request> requests;
    };

    void onNewTcpSocket(Socks5Server* server, QTcpSocket* tcpSocket, const QString& remoteHost, ushort remotePort);
    void reportToOwner(Socks5Server* server, int code, const QString& text);
    void logToOwner(Socks5Server* server, const QString& text);
    Server* find(Socks5Server* server);

    mutable SpinLock lock_;
    std::vector<Server> servers_;
    std::set<ForwardingHandler*> handlers_;
    QString x11Display_;
};
