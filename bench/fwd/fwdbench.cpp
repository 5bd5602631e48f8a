// The transport's side of bench/fwd/run_peers: logs in to the server the
// script started, opens a dynamic forward on a loopback port, runs curl
// through it and prints curl's time in seconds.
//
//   fwdbench PORT KEY URL
#include "transport/ForwardingCenter.h"
#include "transport/ForwardingHandler.h"
#include "transport/SshBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "fwdbench: %s\n", qPrintable(why));
    std::exit(1);
}

void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        fail(QStringLiteral("usage: fwdbench PORT KEY URL"));

    QTemporaryDir dir;
    QObject session;
    auto* bridge = new SshBridge(&session);
    bool failed = false;
    QObject::connect(bridge, QOverload<int, QString>::of(&SuperBridge::error), [&](int, const QString& text) {
        std::fprintf(stderr, "fwdbench: %s\n", qPrintable(text));
        failed = true;
    });
    // As the session does: each announced read is followed by the forwards' turn.
    QObject::connect(bridge, &TermTransport::readyRead, bridge, [bridge] { bridge->pollChannels(); });
    bridge->setSshFolder(dir.path() + QLatin1Char('/'));
    bridge->start(QStringLiteral("127.0.0.1"), quint16(args.at(1).toUInt()));
    runUntil([&] { return bridge->state() == Tovik::Connected || failed; });
    if (bridge->state() != Tovik::Connected)
        fail(QStringLiteral("no connection"));
    const QByteArray user = qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER");
    if (bridge->authPublicKey(args.at(2), QByteArray(), user) != Tovik::AuthSuccess)
        fail(QStringLiteral("login refused"));

    ushort socksPort = 0;
    QObject::connect(ForwardingCenter::instance(), &ForwardingCenter::proxyServerReady,
        [&](const QString&, ushort port) { socksPort = port; });
    bridge->forwardingHandler()->requestForwardingServer(QStringLiteral("bench"), 1, 0, QString(), 0, true);
    runUntil([&] { return socksPort != 0 || failed; });
    if (socksPort == 0)
        fail(QStringLiteral("no forwarding listener"));

    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("--max-time"),
            QStringLiteral("300"), QStringLiteral("--socks5-hostname"),
            QStringLiteral("127.0.0.1:%1").arg(socksPort), args.at(3)});
    runUntil([&] { return curl.state() == QProcess::NotRunning; });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        fail(QStringLiteral("curl failed"));
    std::printf("%.6f\n", seconds);
    bridge->stop();
    return 0;
}
