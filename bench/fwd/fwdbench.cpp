// The program's side of bench/fwd/run_peers: a forward as a person has it,
// the terminal window with an SSH tab of a saved session whose "ssh.tunnels"
// holds the forward, the shipped settings. Once the tab is logged in and the
// forward listens, curl fetches the URL through it; prints curl's own measure
// of the transfer (time_total, in seconds), as the script measures the
// peer's, and the CPU time this process (every thread, curl not counted)
// spent meanwhile; on standard error, that time thread by thread. A dynamic
// forward is reached as a SOCKS 5 proxy; a local forward leads to the URL's
// own host and port, and curl asks the forward's port for the URL's path.
//
//   fwdbench dynamic|local PORT KEY URL LISTEN_PORT
#include "BenchContext.h"
#include "SshTabProgram.h"

#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "transport/ForwardingCenter.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU seconds of each thread of this process so far, by thread id.
QMap<QString, double> threadCpuSeconds()
{
    QMap<QString, double> seconds;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(id + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            seconds[id] = stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    SshTabProgram program("fwdbench", argc, argv);
    const QStringList args = program.app().arguments();
    if (args.size() < 6 || (args.at(1) != QLatin1String("dynamic") && args.at(1) != QLatin1String("local")))
        program.fail(QStringLiteral("usage: fwdbench dynamic|local PORT KEY URL LISTEN_PORT"));
    const bool dynamic = args.at(1) == QLatin1String("dynamic");
    const QUrl url(args.at(4));
    const ushort listenPort = ushort(args.at(5).toUInt());
    BenchContext::print(url.toString(), QStringLiteral("ssh -L, ssh -D (fwd/run_peers)"), stderr);

    bool listening = false;
    QObject::connect(ForwardingCenter::instance(), &ForwardingCenter::proxyServerReady, &program.app(),
        [&](const QString&, ushort port) { listening = listening || port == listenPort; });
    Json::Value session(Json::objectValue);
    const QString rule = dynamic
        ? QStringLiteral("Dynamic(localhost),%1,").arg(listenPort)
        : QStringLiteral("Local(localhost),%1,%2:%3").arg(listenPort).arg(url.host()).arg(url.port());
    session["ssh.tunnels"] = rule.toStdString();
    program.openTab(args.at(2).toInt(), args.at(3), session);
    if (!waitUntil([&] { return listening; }, 30000))
        program.fail(QStringLiteral("the forward does not listen"));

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
    const QMap<QString, double> threadsBefore = threadCpuSeconds();
    const double cpuBefore = processCpuSeconds();
    curl.start(QStringLiteral("curl"), curlArgs);
    waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 600000);
    const double cpu = processCpuSeconds() - cpuBefore;
    if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
        program.fail(QStringLiteral("curl failed"));
    // Which side of the forward took the time: the session's thread (the
    // SSH library), the relay's (the server's connection) or the window's.
    const QMap<QString, double> threadsAfter = threadCpuSeconds();
    std::vector<double> spent;
    for (auto it = threadsAfter.cbegin(); it != threadsAfter.cend(); ++it)
        spent.push_back(it.value() - threadsBefore.value(it.key()));
    std::sort(spent.begin(), spent.end(), std::greater<double>());
    std::fprintf(stderr, "threads");
    for (double seconds : spent) {
        if (seconds >= 0.001)
            std::fprintf(stderr, " %.3f", seconds);
    }
    std::fprintf(stderr, "\n");
    std::printf("%s %.6f\n", curl.readAllStandardOutput().trimmed().constData(), cpu);
    program.finish();
}
