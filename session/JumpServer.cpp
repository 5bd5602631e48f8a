/*
 * Asks the hop's session for a forwarding and picks the matching answer out of the centre's
 * reports. The constructor subscribes, start stores a new uuid and sends it with the request, and
 * onProxyServerReady drops reports that carry another one. setThread has to come before start,
 * which does nothing without a session.
 */
#include "session/JumpServer.h"

#include "session/SessionThread.h"
#include "session/SuperSession.h"
#include "transport/ForwardingCenter.h"

#include <QUuid>
#include <QVariantList>

JumpServer::JumpServer(QObject* parent)
    : QObject(parent)
{
    // Queued, so the slot runs later from this object's event loop, whichever thread emits the
    // report.
    if (ForwardingCenter* center = ForwardingCenter::instance())
        connect(center, &ForwardingCenter::proxyServerReady, this, &JumpServer::onProxyServerReady,
            Qt::QueuedConnection);
}

void JumpServer::setThread(SessionThread* thread)
{
    thread_ = thread;
    if (thread)
        thread->setParent(this);
}

void JumpServer::start()
{
    SuperSession* session = thread_ ? thread_->worker() : nullptr;
    if (!session)
        return;
    serverUuid_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Port 0: the centre picks a free one; the listener is this machine's only.
    session->asyncRequest(SuperSession::OpenDynamicForwarding, QVariantList{serverUuid_, 0, true});
}

void JumpServer::onProxyServerReady(const QString& serverUuid, ushort serverPort)
{
    if (serverUuid_.isEmpty() || serverUuid != serverUuid_)
        return;
    // Port 0 is stored but not announced, so no next hop is built on it.
    port_ = serverPort;
    if (port_ != 0)
        Q_EMIT serverPortReady(port_);
}
