// The transport's side of bench/fwd/run_peers: logs in to the server the
// script started, opens a forward on a loopback port, runs curl through it
// and prints curl's own measure of the transfer (time_total, in seconds), as
// the script measures the peer's, and the CPU time this process (every
// thread, curl not counted) spent meanwhile. A dynamic forward is reached as a SOCKS 5
// proxy; a local forward leads to the URL's own host and port, and curl asks
// the forward's port for the URL's path.
//
//   fwdbench dynamic|local PORT KEY URL
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "transport/ForwardingCenter.h"
#include "transport/ForwardingHandler.h"
#include "transport/SshBridge.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "fwdbench: %s\n", qPrintable(why));
    std::exit(1);
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || (args.at(1) != QLatin1String("dynamic") && args.at(1) != QLatin1String("local")))
        fail(QStringLiteral("usage: fwdbench dynamic|local PORT KEY URL"));
    const bool dynamic = args.at(1) == QLatin1String("dynamic");
    const QUrl url(args.at(4));
    BenchContext::print(url.toString(), QStringLiteral("ssh -L, ssh -D (fwd/run_peers)"), stderr);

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
    bridge->start(QStringLiteral("127.0.0.1"), quint16(args.at(2).toUInt()));
    runUntil([&] { return bridge->state() == Tovik::Connected || failed; });
    if (bridge->state() != Tovik::Connected)
        fail(QStringLiteral("no connection"));
    const QByteArray user = qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER");
    if (bridge->authPublicKey(args.at(3), QByteArray(), user) != Tovik::AuthSuccess)
        fail(QStringLiteral("login refused"));

    ushort listenPort = 0;
    QObject::connect(ForwardingCenter::instance(), &ForwardingCenter::proxyServerReady,
        [&](const QString&, ushort port) { listenPort = port; });
    if (dynamic)
        bridge->forwardingHandler()->requestForwardingServer(QStringLiteral("bench"), 1, 0, QString(), 0, true);
    else
        bridge->forwardingHandler()->requestForwardingServer(
            QStringLiteral("bench"), 0, 0, url.host(), ushort(url.port()), true);
    runUntil([&] { return listenPort != 0 || failed; });
    if (listenPort == 0)
        fail(QStringLiteral("no forwarding listener"));

    QStringList curlArgs{QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
        QStringLiteral("-w"), QStringLiteral("%{time_total}"), QStringLiteral("--max-time"), QStringLiteral("300")};
    if (dynamic) {
        curlArgs << QStringLiteral("--socks5-hostname") << QStringLiteral("127.0.0.1:%1").arg(listenPort)
                 << url.toString();
    } else {
        QUrl through(url);
        through.setHost(QStringLiteral("127.0.0.1"));
        through.setPort(listenPort);
        curlArgs << through.toString();
    }
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double cpuBefore = processCpuSeconds();
    curl.start(QStringLiteral("curl"), curlArgs);
    runUntil([&] { return curl.state() == QProcess::NotRunning; });
    const double cpu = processCpuSeconds() - cpuBefore;
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        fail(QStringLiteral("curl failed"));
    std::printf("%s %.6f\n", curl.readAllStandardOutput().trimmed().constData(), cpu);
    bridge->stop();
    return 0;
}
