#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <libssh/libssh.h>

#include <memory>
#include <vector>

class QTcpSocket;
class SshChannelHandle;
class SshForward;
class SshHandle;

// Joins the forwarding channels of one SSH connection to local sockets:
// local and dynamic forwards (listeners in the ForwardingCenter, channels
// opened here), remote forwards (the server listens, its channels come back
// here) and X11 (the server's X11 channels, reaching the local display).
//
// Made by the SSH transport on first need, with the connection's SshHandle,
// in the session's thread; every call in that thread except reportError. The
// transport calls pollForwards each time it has read the connection; the
// handler services a forward on its own when the local socket has news.
// Failures of the forwarding itself arrive as errorReported (code, text);
// what one forwarded connection meets (a client's unusable SOCKS message, a
// destination the server will not open) is a line of the forward's log,
// forwardLogged, and leaves the session alone. None of them touches the SSH
// connection or the other forwards.
class ForwardingHandler : public QObject {
    Q_OBJECT

public:
    // The handle must outlive the handler.
    explicit ForwardingHandler(const SshHandle& ssh, QObject* parent = nullptr);
    ~ForwardingHandler() override;

    // Asks the centre for a listener: proxyType 0 local (remoteHost:remotePort),
    // 1 dynamic (SOCKS 5; remoteHost "" and remotePort 0).
    void requestForwardingServer(const QString& serverUuid, int proxyType, ushort localPort,
        const QString& remoteHost, ushort remotePort, bool localHostOnly);
    // Slot of the centre's newTcpSocket; acts only on connections meant for this handler.
    void openForward(QTcpSocket* tcpSocket, ForwardingHandler* forwardingHandler, ushort localPort,
        const QString& remoteAddress, ushort remotePort);

    // Remote forwarding: asks the server to listen on listenPort (0: a free
    // port the handler picks), on its loopback interface when localHostOnly, and
    // joins each connection it sends back to remoteHost:remotePort. Returns
    // the port the server listens on, or 0 after reporting a failure.
    int listenForward(ushort listenPort, const QString& remoteHost, ushort remotePort, bool localHostOnly);
    // Joins a channel the server opened to a new connection to host:port.
    void connectTcpForward(std::unique_ptr<SshChannelHandle> channel, const QString& host, ushort port);

    // The session's X11 display setting ("ssh.x11Display"); empty, ":N",
    // "unix:N", localhost or a loopback address mean the program's own display.
    void setX11Display(const QString& display) { x11Display_ = display; }
    // The fake cookie (hex) to send with the shell channel's X11 request;
    // the same for the handler's whole life.
    QByteArray x11FakeCookie();
    // Body of the library's X11 channel-open callback: a new channel joined
    // to the X display, or null to refuse.
    ssh_channel openX11Channel();
    void openX11Forward(std::unique_ptr<SshChannelHandle> channel, const QString& display);

    // Takes every connection the server has sent for remote forwards, then
    // moves the data of every forward and frees those that finished.
    void pollForwards();

    // Thread-safe: any thread may report or log.
    void reportError(int code, const QString& text);
    void logForward(const QString& text);

    int forwardCount() const { return int(forwards_.size()); }

Q_SIGNALS:
    void startForwardingServer(ForwardingHandler* forwardingHandler, QString serverUuid, int proxyType,
        ushort localPort, QString remoteHost, ushort remotePort, bool localHostOnly);
    void errorReported(int code, QString text);
    void forwardLogged(QString text);
    // A forward was serviced on its local socket's news, outside the
    // transport's read pass: the library may have left input unread.
    void servicedAlone();

private:
    SshForward* addForward(std::unique_ptr<SshChannelHandle> channel);
    void connectSocket(SshForward* forward, const QString& host, ushort port);
    void service(SshForward* forward);
    int listenOn(const char* address, int port);
    int listenOnAFreePort(const char* address);
    void acceptRemoteForwards();
    void sweep();

    const SshHandle& ssh_;
    std::vector<std::unique_ptr<SshForward>> forwards_;
    std::unique_ptr<SshChannelHandle> listener_;
    QMap<int, QString> remoteForwards_; // server's listen port -> "host:port"
    QString x11Display_;
    QByteArray x11Cookie_;
    bool connected_ = false;
    bool sweepQueued_ = false;
};
