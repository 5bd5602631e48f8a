// One modem transfer between the program's modem engines and an lrzsz peer
// on a socat pseudo-terminal, the way a terminal session drives them: the
// peer's output is handed to the engine, the engine writes to the peer.
// Prints the seconds from the start until the engine reports success.
//   modembench zput|yput FILE PEER_FOLDER      (the peer receives there)
//   modembench zget|yget NAME PEER_FOLDER OUT  (the peer sends NAME)
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermTransport.h"
#include "transfer/XYModem.h"
#include "transfer/ZModem.h"

#include <QApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

class PeerLine : public TermTransport {
public:
    explicit PeerLine(QProcess& peer)
        : peer_(peer)
    {
    }
    QByteArray read(void*) override { return QByteArray(); }
    int64_t write(const QByteArray& bytes, SuperCommander*, void*) override { return peer_.write(bytes); }

private:
    QProcess& peer_;
};

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "modembench: %s\n", qPrintable(why));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        fail(QStringLiteral("usage: modembench zput|yput|zget|yget FILE PEER_FOLDER [OUT]"));
    const QString mode = args.at(1);
    const bool zmodem = mode.startsWith(QLatin1Char('z'));
    const bool put = mode.endsWith(QLatin1String("put"));
    if (!put && args.size() < 5)
        fail(QStringLiteral("a download needs an output folder"));
    QString program;
    if (put)
        program = zmodem ? QStringLiteral("rz -b -y") : QStringLiteral("rb -b -y");
    else
        program = (zmodem ? QStringLiteral("sz -b ") : QStringLiteral("sb -b ")) + args.at(2);
    QProcess peer;
    peer.setWorkingDirectory(args.at(3));
    peer.start(QStringLiteral("socat"),
        {QStringLiteral("STDIO"), QStringLiteral("SYSTEM:'%1; sleep 1',pty,raw,echo=0").arg(program)});
    if (!peer.waitForStarted(5000))
        fail(QStringLiteral("socat did not start"));
    OptionsHost host;
    PeerLine line(peer);
    SuperCommander commander(&host, &line);
    bool done = false;
    bool succeeded = false;
    QString why;
    QObject::connect(&commander, &SuperCommander::modemFinished, [&](bool success) {
        done = true;
        succeeded = success;
    });
    QObject::connect(&commander, &SuperCommander::modemError, [&why](int, const QString& text) { why = text; });
    QObject::connect(&commander, &SuperCommander::modemProgress, [](const QStringList& lines) {
        if (qEnvironmentVariableIsSet("MODEMBENCH_VERBOSE"))
            std::fprintf(stderr, "%s\n", qPrintable(lines.join(QLatin1Char('\n'))));
    });
    std::unique_ptr<Modem> modem;
    if (zmodem)
        modem = std::make_unique<ZModem>(commander);
    else
        modem = std::make_unique<XYModem>(commander, true);
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] { modem->write(peer.readAllStandardOutput()); });
    const auto start = std::chrono::steady_clock::now();
    if (put)
        modem->files = QStringList{args.at(2)};
    modem->start(put ? Tovik::Upload : Tovik::Download, {QStringLiteral("-y")}, put ? QString() : args.at(4));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The error follows the finish; let it arrive.
    QCoreApplication::processEvents();
    if (!succeeded)
        fail(why.isEmpty() ? QStringLiteral("the transfer failed") : why);
    peer.waitForFinished(10000);
    std::printf("%.6f\n", seconds);
    return 0;
}
