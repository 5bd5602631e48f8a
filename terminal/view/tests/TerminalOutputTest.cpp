// Output shows as it arrives, whatever carries it: a host that prints after
// a quiet spell is on screen without more output or a key to follow it.
#include "TermViewFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace test_TerminalOutputTest {

namespace {

// socat running an interactive bash on a pseudo-terminal, with the other
// side of the line where the session connects: a serial device node, or a
// TCP port on the loopback.
class SocatHost {
public:
    explicit SocatHost(const QString& line)
    {
        socat.start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"), line,
                                                 QStringLiteral("exec:bash --norc -i,pty,stderr,setsid,sigint,sane")});
    }
    // socat's log tells when it listens.
    bool listens()
    {
        log += socat.readAllStandardError();
        return log.contains("listening on");
    }
    ~SocatHost()
    {
        socat.terminate();
        if (!socat.waitForFinished(5000))
            socat.kill();
        socat.waitForFinished(5000);
    }
    QProcess socat;
    QByteArray log;
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TerminalOutputTest : public TermViewFixture {};

TEST_F(TerminalOutputTest, PeerOutputAfterAQuietSpellShowsAsItArrives)
{
    QTemporaryDir folder;
    const QString device = folder.filePath(QStringLiteral("line"));
    const quint16 port = freePort();
    struct Case {
        const char* name;
        QString line; // socat's address for the session's end
        std::function<void(Json::Value&)> session;
    };
    const Case cases[] = {
        {"serial", QStringLiteral("pty,raw,echo=0,link=") + device,
            [&](Json::Value& s) {
                s["session.protocol"] = "Serial";
                s["session.target"] = device.toStdString();
            }},
        {"raw TCP", QStringLiteral("tcp-listen:%1,bind=127.0.0.1,reuseaddr").arg(port),
            [&](Json::Value& s) {
                s["session.protocol"] = "Tcp";
                s["session.target"] = "127.0.0.1";
                s["session.port"] = int(port);
            }},
        // Like the hosts' bash --norc, a shell that reads none of the runner's
        // start-up files, which may wait on the machine's locks for a minute.
        {"local shell", QString(), [](Json::Value& s) { s["session.target"] = "/bin/sh"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SocatHost> host;
        if (!c.line.isEmpty()) {
            host = std::make_unique<SocatHost>(c.line);
            ASSERT_TRUE(host->socat.waitForStarted(10000))
                << "socat did not start: " << host->socat.errorString().toStdString();
            // The line is there once socat made the device or listens.
            ASSERT_TRUE(TestSupport::waitUntil(
                [&] { return c.line.startsWith(QLatin1String("pty")) ? QFileInfo::exists(device) : host->listens(); },
                10000));
        }
        TerminalWidget* view = newWidget();
        ASSERT_TRUE(view->openSession(addShellSession(c.session)));
        ASSERT_TRUE(TestSupport::waitUntil([view] { return view->boundCommander() && view->canWrite(); }, 10000));
        // The host prints a line after a quiet spell of its own, and then
        // nothing (no prompt) until the line is on screen: output that waited
        // for more output or for the next key would never show.
        for (int round = 0; round < 2; ++round) {
            const QString mark = QStringLiteral("late%1").arg(round);
            const QString seen = folder.filePath(QStringLiteral("seen%1").arg(round));
            view->write(QStringLiteral("sleep 2; echo %1''shown; until [ -e %2 ]; do sleep 1; done\r").arg(mark, seen));
            const bool shown = TestSupport::waitUntil(
                [&] { return text(view).contains(QLatin1Char('\n') + mark + QStringLiteral("shown\n")); }, 30000);
            ASSERT_TRUE(TestSupport::writeFile(seen, QByteArray()));
            ASSERT_TRUE(shown) << text(view).right(400).toStdString();
        }
        views_.clear();
        SessionConnector::closeAll();
    }
}

} // namespace test_TerminalOutputTest
