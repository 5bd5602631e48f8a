/*
 * Keeps a table of listening sockets, each with the requests it serves in order of arrival.
 * startForwardingServer adds a request to a listener, making one if needed; a connection accepted
 * there passes through onNewTcpSocket, which picks the first fitting request and announces socket,
 * handler and destination by signal. removeHandler takes a handler's requests out again, and a
 * listener goes with its last request. One spin lock guards the table, the set of known handlers
 * and the display string, because handlers call in from other threads.
 */
#include "transport/ForwardingCenter.h"

#include "transport/ForwardingHandler.h"
#include "transport/Socks5Server.h"

#include <QCoreApplication>
#include <QGlobalStatic>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>

namespace {

// The first caller of instance() may be in any thread, and a QObject belongs to the thread that
// creates it. Moving the object to the application's thread makes queued slots run there; without
// an application object it stays where it was made.
ForwardingCenter* makeCenter()
{
    auto* center = new ForwardingCenter;
    if (QCoreApplication::instance() && center->thread() != QCoreApplication::instance()->thread())
        center->moveToThread(QCoreApplication::instance()->thread());
    return center;
}

struct CenterHolder {
    ForwardingCenter* center = makeCenter();
    ~CenterHolder() { delete center; }
};

Q_GLOBAL_STATIC(CenterHolder, centerHolder)

} // namespace

ForwardingCenter* ForwardingCenter::instance()
{
    // Q_GLOBAL_STATIC yields null once the holder is destroyed, so callers that run late in the
    // exit must test the result.
    CenterHolder* holder = centerHolder();
    return holder ? holder->center : nullptr;
}

ForwardingCenter::ForwardingCenter()
    : x11Display_(QString::fromLocal8Bit(qgetenv("DISPLAY")))
{
}

ForwardingCenter::~ForwardingCenter()
{
    // The listeners are also QObject children of this object. Deleting them here detaches them
    // from it, so the base destructor does not delete them a second time.
    SpinLockGuard guard(lock_);
    for (Server& entry : servers_)
        delete entry.server;
    servers_.clear();
}

// The caller must hold the lock, and may use the result only until servers_ changes, since the
// vector can move its entries. Null means the listener has already been dropped from the table.
ForwardingCenter::Server* ForwardingCenter::find(Socks5Server* server)
{
    for (Server& entry : servers_)
        if (entry.server == server)
            return &entry;
    return nullptr;
}

void ForwardingCenter::registerHandler(ForwardingHandler* handler)
{
    SpinLockGuard guard(lock_);
    handlers_.insert(handler);
}

void ForwardingCenter::startForwardingServer(ForwardingHandler* forwardingHandler, const QString& serverUuid,
    int proxyType, ushort localPort, const QString& remoteHost, ushort remotePort, bool localHostOnly)
{
    Q_ASSERT(QThread::currentThread() == thread());
    SpinLockGuard guard(lock_);
    // The handler may have gone while its request was queued.
    if (!handlers_.count(forwardingHandler))
        return;
    Server* entry = nullptr;
    // Port 0 skips the search, so each such request gets a listener of its own. If the system then
    // picks 40001, a later request that names 40001 finds that listener here and shares it.
    if (localPort != 0) {
        for (Server& candidate : servers_)
            if (candidate.server->serverPort() == localPort) {
                entry = &candidate;
                break;
            }
    }
    if (!entry) {
        auto* server = new Socks5Server(serverUuid, proxyType, localHostOnly, this);
        const QHostAddress address(localHostOnly ? QHostAddress::LocalHost : QHostAddress::Any);
        if (!server->listen(address, localPort)) {
            // Never kept: a later rule for the port must get a fresh try, not
            // this dead listener that reports port 0.
            const QString text = tr("Forwarding port %1 failed: %2").arg(localPort).arg(server->errorString());
            delete server;
            forwardingHandler->reportError(-1, text);
            emit proxyServerFailed(serverUuid, text);
            return;
        }
        connect(server, &Socks5Server::newTcpSocket, this,
            [this, server](QTcpSocket* socket, const QString& host, ushort port) {
                onNewTcpSocket(server, socket, host, port);
            });
        connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError code) {
            reportToOwner(server, int(code), server->errorString());
        });
        connect(server, &Socks5Server::proxyError, this, [this, server](const QString& text, const QString& client) {
            logToOwner(server, tr("Forwarding port %1, client %2: %3").arg(server->serverPort()).arg(client, text));
        });
        emit proxyServerReady(serverUuid, server->serverPort());
        // The entry pointer is taken after the insertion, as push_back may reallocate the vector.
        servers_.push_back(Server{server, {}});
        entry = &servers_.back();
    }
    entry->requests.push_back(Request{forwardingHandler, remoteHost, remotePort});
}

// The oldest remaining request stands for the listener. The handler is called under the lock, so
// its destructor, which goes through removeHandler first, cannot finish in the middle of the call.
void ForwardingCenter::reportToOwner(Socks5Server* server, int code, const QString& text)
{
    SpinLockGuard guard(lock_);
    Server* entry = find(server);
    if (entry && !entry->requests.empty())
        entry->requests.front().handler->reportError(code, text);
}

void ForwardingCenter::logToOwner(Socks5Server* server, const QString& text)
{
    SpinLockGuard guard(lock_);
    Server* entry = find(server);
    if (entry && !entry->requests.empty())
        entry->requests.front().handler->logForward(text);
}

void ForwardingCenter::onNewTcpSocket(
    Socks5Server* server, QTcpSocket* tcpSocket, const QString& remoteHost, ushort remotePort)
{
    SpinLockGuard guard(lock_);
    Server* entry = find(server);
    if (!entry)
        return;
    for (const Request& request : entry->requests) {
        // A local rule takes plain connections, a dynamic one those that came
        // with a SOCKS destination.
        const bool fits = request.remotePort != 0 ? remotePort == 0 : remotePort != 0;
        if (!fits)
            continue;
        // Qt refuses to move an object that has a parent, so the socket leaves the listener first.
        // The move has to happen here, in the socket's present thread, before the handler's thread
        // touches it.
        if (tcpSocket->parent() == server) {
            tcpSocket->setParent(nullptr);
            tcpSocket->moveToThread(request.handler->thread());
        }
        // A rule for web:80 gets a plain connection with port 0 and sends it to web:80; a dynamic
        // request gets one that named host:443 and keeps that destination.
        const QString host = remotePort == 0 ? request.remoteHost : remoteHost;
        const ushort port = remotePort == 0 ? request.remotePort : remotePort;
        emit newTcpSocket(tcpSocket, request.handler, server->serverPort(), host, port);
        return;
    }
}

void ForwardingCenter::removeHandler(ForwardingHandler* handler)
{
    SpinLockGuard guard(lock_);
    handlers_.erase(handler);
    for (auto it = servers_.begin(); it != servers_.end();) {
        auto& requests = it->requests;
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                           [handler](const Request& request) { return request.handler == handler; }),
            requests.end());
        if (requests.empty()) {
            // The listener lives in another thread than the calling handler, so its deletion is
            // left to its own event loop. Its entry goes at once, and a signal it still sends
            // finds nothing in find().
            it->server->deleteLater();
            it = servers_.erase(it);
        } else {
            ++it;
        }
    }
}

QString ForwardingCenter::localX11Display() const
{
    SpinLockGuard guard(lock_);
    return x11Display_;
}

void ForwardingCenter::setLocalX11Display(const QString& display)
{
    SpinLockGuard guard(lock_);
    x11Display_ = display;
}

int ForwardingCenter::serverCount() const
{
    SpinLockGuard guard(lock_);
    return int(servers_.size());
}
