#include "transport/Socks5Server.h"

#include "transport/Socks5ServerParser.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// One report of a bad client stands for what it sends within this time.
constexpr qint64 kErrorQuietMs = 60000;

} // namespace

Socks5Server::Socks5Server(const QString& serverUuid, int proxyType, bool localHostOnly, QObject* parent)
    : QTcpServer(parent)
    , proxyType_(proxyType)
    , serverUuid_(serverUuid)
    , localHostOnly_(localHostOnly)
{
    connect(this, &QTcpServer::newConnection, this, &Socks5Server::onNewConnection);
}

Socks5Server::~Socks5Server() = default;

void Socks5Server::onNewConnection()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        if (localHostOnly_ && !socket->localAddress().isLoopback()) {
            delete socket;
            continue;
        }
        if (proxyType_ == 0) {
            emit newTcpSocket(socket, QString(), 0);
        } else if (proxyType_ == 1) {
            auto* idle = new QTimer(socket);
            idle->setSingleShot(true);
            connect(idle, &QTimer::timeout, this, [this, socket] {
                endConversation(socket);
                socket->disconnectFromHost();
            });
            idle->start(idleTimeoutMs_);
            conversations_[socket] = Conversation{std::make_unique<Socks5ServerParser>(), idle};
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QObject::destroyed, this, [this, socket] { conversations_.erase(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
}

void Socks5Server::onReadyRead(QTcpSocket* socket)
{
    auto it = conversations_.find(socket);
    if (it == conversations_.end())
        return;
    Socks5ServerParser& parser = *it->second.parser;
    // Messages are taken off the socket only once whole; what follows one stays
    // in the socket for the next message or for the forward.
    for (;;) {
        const Socks5ServerParser::Step step = parser.parse(socket->peek(Socks5ServerParser::maxMessage));
        if (step.consumed > 0)
            socket->read(step.consumed);
        if (!step.reply.isEmpty()) {
            socket->write(step.reply);
            socket->flush();
        }
        if (step.close) {
            const QString error = step.error;
            const QString client =
                QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
            endConversation(socket);
            // Deleted by its disconnected signal, once the reply is out.
            socket->disconnectFromHost();
            if (!error.isEmpty())
                reportClientError(error, client);
            return;
        }
        if (parser.state() == Socks5ServerParser::State::Requested) {
            const QString host = parser.host();
            const quint16 port = parser.port();
            endConversation(socket);
            disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->setProperty(replyOwedProperty, true);
            // Not from inside the socket's own readyRead: the receiver takes
            // it to its thread and may free it there while this thread would
            // still be returning through the socket's code.
            QMetaObject::invokeMethod(this, [this, socket = QPointer<QTcpSocket>(socket), host, port] {
                if (socket)
                    emit newTcpSocket(socket, host, port);
            }, Qt::QueuedConnection);
            return;
        }
        if (step.consumed == 0)
            return;
    }
}

void Socks5Server::endConversation(QTcpSocket* socket)
{
    const auto it = conversations_.find(socket);
    if (it == conversations_.end())
        return;
    // Possibly inside the timer's own signal: it goes once that has returned.
    it->second.idle->stop();
    it->second.idle->deleteLater();
    conversations_.erase(it);
    disconnect(socket, nullptr, this, nullptr);
}

void Socks5Server::reportClientError(const QString& error, const QString& client)
{
    if (lastError_.isValid() && lastError_.elapsed() < kErrorQuietMs)
        return;
    lastError_.start();
    emit proxyError(error, client);
}
