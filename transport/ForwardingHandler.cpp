#include "transport/ForwardingHandler.h"

#include "transport/ForwardingCenter.h"
#include "transport/Socks5Server.h"
#include "transport/Socks5ServerParser.h"
#include "transport/SshChannelHandle.h"
#include "transport/SshException.h"
#include "transport/SshForward.h"
#include "transport/SshForwardSocket.h"
#include "transport/SshHandle.h"
#include "transport/X11AuthRewriter.h"
#include "transport/X11Display.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <algorithm>

Q_LOGGING_CATEGORY(forwardingLog, "ardvane.transport.forwarding")

ForwardingHandler::ForwardingHandler(const SshHandle& ssh, QObject* parent)
    : QObject(parent)
    , ssh_(ssh)
{
    if (ForwardingCenter* center = ForwardingCenter::instance())
        center->registerHandler(this);
}

ForwardingHandler::~ForwardingHandler()
{
    if (ForwardingCenter* center = ForwardingCenter::instance())
        center->removeHandler(this);
    forwards_.clear();
    listener_.reset();
}

void ForwardingHandler::reportError(int code, const QString& text)
{
    emit errorReported(code, text);
}

void ForwardingHandler::logForward(const QString& text)
{
    // Host names come from SOCKS clients: one line each, whatever they hold.
    QString line = text;
    for (QChar& c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    qCInfo(forwardingLog).noquote() << line;
    emit forwardLogged(line);
}

void ForwardingHandler::requestForwardingServer(const QString& serverUuid, int proxyType, ushort localPort,
    const QString& remoteHost, ushort remotePort, bool localHostOnly)
{
    ForwardingCenter* center = ForwardingCenter::instance();
    if (!center)
        return;
    if (!connected_) {
        connected_ = true;
        connect(this, &ForwardingHandler::startForwardingServer, center, &ForwardingCenter::startForwardingServer,
            Qt::QueuedConnection);
        connect(center, &ForwardingCenter::newTcpSocket, this, &ForwardingHandler::openForward, Qt::QueuedConnection);
    }
    emit startForwardingServer(this, serverUuid, proxyType, localPort, remoteHost, remotePort, localHostOnly);
}

void ForwardingHandler::openForward(QTcpSocket* tcpSocket, ForwardingHandler* forwardingHandler, ushort localPort,
    const QString& remoteAddress, ushort remotePort)
{
    Q_UNUSED(localPort);
    if (forwardingHandler != this)
        return;
    const bool owesReply = tcpSocket->property(Socks5Server::replyOwedProperty).toBool();
    SshForwardSocket* socket = SshForwardSocket::adopt(tcpSocket);
    if (!socket)
        return;
    auto channel = std::make_unique<SshChannelHandle>(ssh_);
    bool opened = false;
    try {
        channel->newSshChannel();
    } catch (const Ssh::Exception& failure) {
        // No channel at all: the connection is in trouble, not this forward.
        reportError(failure.code(), QString::fromUtf8(failure.message()));
    }
    if (channel->channel()) {
        try {
            const QByteArray host = remoteAddress.toUtf8();
            if (channel->openForward(host.constData(), remotePort) != 0)
                throw Ssh::Exception(-1, "Channel open failed.");
            opened = true;
        } catch (const Ssh::Exception& failure) {
            // The destination is the client's (or the rule's), and so is the
            // refusal: the session stays as it is.
            logForward(tr("Forward to %1:%2: %3")
                           .arg(remoteAddress)
                           .arg(remotePort)
                           .arg(QString::fromUtf8(failure.message())));
        }
    }
    if (!opened) {
        // The SOCKS client learns the refusal instead of a silent close.
        if (owesReply)
            socket->write(Socks5ServerParser::failureReply(5));
        socket->shutdownWrite();
        socket->deleteLater();
        return;
    }
    if (owesReply)
        socket->write(Socks5ServerParser::successReply());
    SshForward* forward = addForward(std::move(channel));
    forward->attach(socket);
    service(forward);
}

SshForward* ForwardingHandler::addForward(std::unique_ptr<SshChannelHandle> channel)
{
    forwards_.push_back(std::make_unique<SshForward>(std::move(channel), this));
    SshForward* forward = forwards_.back().get();
    connect(forward, &SshForward::activity, this, [this](SshForward* active) {
        service(active);
        emit servicedAlone();
    });
    return forward;
}

void ForwardingHandler::service(SshForward* forward)
{
    try {
        forward->service();
    } catch (const Ssh::Exception& failure) {
        forward->abandon();
        reportError(failure.code(), QString::fromUtf8(failure.message()));
    }
    if (forward->isDone() && !sweepQueued_) {
        // Not freed here: this may run inside the forward's own socket signal.
        sweepQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { sweep(); }, Qt::QueuedConnection);
    }
}

void ForwardingHandler::sweep()
{
    sweepQueued_ = false;
    forwards_.erase(std::remove_if(forwards_.begin(), forwards_.end(),
                        [](const std::unique_ptr<SshForward>& forward) { return forward->isDone(); }),
        forwards_.end());
}

void ForwardingHandler::connectTcpForward(std::unique_ptr<SshChannelHandle> channel, const QString& host, ushort port)
{
    connectSocket(addForward(std::move(channel)), host, port);
}

void ForwardingHandler::connectSocket(SshForward* forward, const QString& host, ushort port)
{
    auto* tcpSocket = new QTcpSocket(this);
    QPointer<SshForward> guard(forward);
    connect(tcpSocket, &QTcpSocket::connected, this, [this, guard, tcpSocket] {
        disconnect(tcpSocket, nullptr, this, nullptr);
        if (!guard) {
            tcpSocket->deleteLater();
            return;
        }
        guard->attach(SshForwardSocket::adopt(tcpSocket));
        service(guard);
    });
    connect(tcpSocket, &QAbstractSocket::errorOccurred, this,
        [this, guard, tcpSocket](QAbstractSocket::SocketError) {
            // A refused or unknown destination frees the forward, which closes
            // the server's channel; nothing to report.
            disconnect(tcpSocket, nullptr, this, nullptr);
            tcpSocket->deleteLater();
            if (guard && !guard->socket()) {
                guard->abandon();
                service(guard);
            }
        });
    tcpSocket->connectToHost(host, port);
}

int ForwardingHandler::listenForward(ushort listenPort, const QString& remoteHost, ushort remotePort, bool localHostOnly)
{
    try {
        if (!listener_) {
            auto listener = std::make_unique<SshChannelHandle>(ssh_);
            listener->newSshChannel();
            listener_ = std::move(listener);
        }
        const char* address = localHostOnly ? "localhost" : "";
        const int key = listenPort != 0 ? listenOn(address, listenPort) : listenOnAFreePort(address);
        remoteForwards_.insert(key, QStringLiteral("%1:%2").arg(remoteHost).arg(remotePort));
        return key;
    } catch (const Ssh::Exception& failure) {
        reportError(failure.code(), QString::fromUtf8(failure.message()));
        return 0;
    }
}

int ForwardingHandler::listenOn(const char* address, int port)
{
    if (listener_->listenForward(address, port, nullptr) != 0)
        throw Ssh::Exception(listener_->session());
    return port;
}

int ForwardingHandler::listenOnAFreePort(const char* address)
{
    // The library reads a port of the server's choosing out of the last
    // packet it received, and with a talking shell that is as often the
    // shell's output as the server's answer: the listener would be lost or
    // filed under a wrong port. So the port is chosen here, and another is
    // tried where the server refuses it. The range lies above the ports a
    // Linux server hands out to its own programs' connections and unnamed
    // listeners: on a loopback where one family's port is taken the server
    // listens on the other alone, and says yes.
    constexpr int tries = 8;
    for (int attempt = 1;; ++attempt) {
        const int port = int(QRandomGenerator::global()->bounded(61000, 65536));
        try {
            return listenOn(address, port);
        } catch (const Ssh::Exception& refused) {
            if (refused.code() != SSH_REQUEST_DENIED || attempt == tries || !listener_->live())
                throw;
        }
    }
}

void ForwardingHandler::acceptRemoteForwards()
{
    if (!listener_ || !listener_->session())
        return;
    // Every connection waiting now, not one per poll: a burst of clients
    // must not queue behind the poll rate.
    for (;;) {
        int port = 0;
        ssh_channel accepted = ssh_channel_accept_forward(listener_->session(), 0, &port);
        if (!accepted)
            return;
        auto channel = listener_->wrapChannel(accepted);
        const QString destination = remoteForwards_.value(port);
        const int colon = destination.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const ushort destinationPort = colon > 0 ? destination.mid(colon + 1).toUShort(&ok) : 0;
        // A connection for a port we never asked for is closed with its channel.
        if (ok && destinationPort != 0)
            connectTcpForward(std::move(channel), destination.left(colon), destinationPort);
    }
}

void ForwardingHandler::pollForwards()
{
    try {
        acceptRemoteForwards();
    } catch (const Ssh::Exception& failure) {
        reportError(failure.code(), QString::fromUtf8(failure.message()));
    }
    for (size_t i = forwards_.size(); i-- > 0;) {
        SshForward* forward = forwards_[i].get();
        try {
            forward->service();
        } catch (const Ssh::Exception& failure) {
            forward->abandon();
            reportError(failure.code(), QString::fromUtf8(failure.message()));
        }
    }
    if (!sweepQueued_)
        sweep();
}

QByteArray ForwardingHandler::x11FakeCookie()
{
    if (x11Cookie_.isEmpty()) {
        QByteArray cookie(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(cookie.data()), 4);
        x11Cookie_ = cookie;
    }
    return x11Cookie_.toHex();
}

ssh_channel ForwardingHandler::openX11Channel()
{
    auto channel = std::make_unique<SshChannelHandle>(ssh_);
    try {
        channel->newSshChannel();
    } catch (const Ssh::Exception& failure) {
        reportError(failure.code(), QString::fromUtf8(failure.message()));
        return nullptr;
    }
    ssh_channel raw = channel->channel();
    openX11Forward(std::move(channel), x11Display_);
    return raw;
}

void ForwardingHandler::openX11Forward(std::unique_ptr<SshChannelHandle> channel, const QString& display)
{
    const X11Display setting = X11Display::parse(display);
    const QHostAddress hostAddress(setting.host());
    const bool local = display.trimmed().isEmpty() || !setting.isValid() || setting.isUnixSocket()
        || setting.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || hostAddress.isLoopback();
    QString target = display;
    if (local) {
        ForwardingCenter* center = ForwardingCenter::instance();
        target = center ? center->localX11Display() : QString();
    }
    const X11Display x = X11Display::parse(target);
    SshForward* forward = addForward(std::move(channel));
    // This runs inside the library's channel-open callback, while it is
    // still handling the packet: the forward is first serviced once the
    // library has returned, never from within it.
    const QPointer<SshForward> guard(forward);
    const auto serviceLater = [this, guard] {
        QMetaObject::invokeMethod(this, [this, guard] { if (guard) service(guard); }, Qt::QueuedConnection);
    };
    if (!x.isValid()) {
        reportError(-1, tr("X11 forwarding: no X display to forward to."));
        forward->abandon();
        serviceLater();
        return;
    }
    // Runs the xauth child on the session's thread, never the GUI's.
    const X11Display::Cookie cookie = X11Display::cookie(target);
    forward->setRewriter(
        std::make_unique<X11AuthRewriter>(QByteArray::fromHex(x11FakeCookie()), cookie.name, cookie.data));
    if (x.isUnixSocket()) {
        const int fd = SshForwardSocket::connectUnix(x.socketPath());
        forward->attach(fd >= 0 ? new SshForwardSocket(fd) : nullptr);
        serviceLater();
        return;
    }
    connectSocket(forward, x.host(), x.tcpPort());
}
