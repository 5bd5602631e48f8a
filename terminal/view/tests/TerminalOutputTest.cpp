// Output shows as it arrives, whatever carries it: a host that prints after
// a quiet spell is on screen at once, not when the next key or a retry comes.
#include "TermViewFixture.h"

#include <QDateTime>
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
            ASSERT_TRUE(host->socat.waitForStarted(10000));
            // The line is there once socat made the device or listens.
            ASSERT_TRUE(TestSupport::waitUntil(
                [&] { return c.line.startsWith(QLatin1String("pty")) ? QFileInfo::exists(device) : host->listens(); },
                10000));
        }
        TerminalWidget* view = newWidget();
        ASSERT_TRUE(view->openSession(addShellSession(c.session)));
        ASSERT_TRUE(TestSupport::waitUntil([view] { return view->boundCommander() && view->canWrite(); }, 10000));
        // The host stamps the moment it prints, after a quiet spell of its own.
        for (int round = 0; round < 2; ++round) {
            const QString mark = QStringLiteral("late%1").arg(round);
            view->write(QStringLiteral("sleep 2; echo %1''at $(date +%s%3N) ''end\r").arg(mark));
            QString line;
            const bool shown = TestSupport::waitUntil(
                [&] {
                    const QString all = text(view);
                    const int at = all.indexOf(QLatin1Char('\n') + mark + QStringLiteral("at "));
                    if (at < 0)
                        return false;
                    line = all.mid(at + 1, all.indexOf(QLatin1Char('\n'), at + 1) - at - 1);
                    return line.endsWith(QLatin1String(" end"));
                },
                30000);
            const qint64 seen = QDateTime::currentMSecsSinceEpoch();
            ASSERT_TRUE(shown) << text(view).right(400).toStdString();
            const qint64 printed = line.section(QLatin1Char(' '), 1, 1).toLongLong();
            ASSERT_GT(printed, 0) << line.toStdString();
            // Generous for a loaded machine: shown late, output waited for a
            // retry of the read or for the next key seconds after.
            EXPECT_LT(seen - printed, 1000) << line.toStdString();
        }
        views_.clear();
        SessionConnector::closeAll();
    }
}

} // namespace test_TerminalOutputTest
