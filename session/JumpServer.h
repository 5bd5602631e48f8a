#pragma once

#include <QObject>
#include <QString>

class SessionThread;

// One jump hop of a connection chain. Once the hop's SSH session has logged
// in, start asks it for a SOCKS5 forwarding on a free loopback port; the
// forwarding centre reports the port under the uuid given here, and
// serverPortReady announces it, so that the next hop connects through it.
//
// Lives in the GUI thread as a child of its connector and owns the hop's
// SessionThread (and with it the hop's session).
class JumpServer : public QObject {
    Q_OBJECT

public:
    explicit JumpServer(QObject* parent = nullptr);

    // Takes the hop's thread as a child.
    void setThread(SessionThread* thread);
    SessionThread* thread() const { return thread_; }

    // A new uuid each time, so a late report for an earlier start is ignored.
    void start();
    // Slot of the forwarding centre's report.
    void onProxyServerReady(const QString& serverUuid, ushort serverPort);

    ushort port() const { return port_; }
    QString serverUuid() const { return serverUuid_; }

Q_SIGNALS:
    void serverPortReady(ushort port);

private:
    SessionThread* thread_ = nullptr;
    ushort port_ = 0;
    QString serverUuid_;
};
