#include "session/TelnetSession.h"

#include "transport/TcpBridge.h"
#include "transport/TelnetCommander.h"

#include <QTcpSocket>

void TelnetSession::open()
{
    openBridge<TcpBridge>(true);
}

void TelnetSession::sendKeepAlive()
{
    // Straight to the socket: a keep-alive is no data for the protocol
    // handler to escape, and no news for the logs.
    auto* tcp = qobject_cast<TcpBridge*>(bridge());
    if (tcp && tcp->socket() && tcp->socket()->state() == QAbstractSocket::ConnectedState)
        tcp->socket()->write(TelnetCommander::keepAliveBytes());
}
