// One modem transfer between the program's modem engines and an lrzsz peer
// on a socat pseudo-terminal, the way a terminal session drives them: the
// peer's output is handed to the engine, the engine writes to the peer.
// Prints the seconds from the start until the engine reports success; a
// Y-modem send also prints its blocks, the median time from a block to its
// ACK, the NAKs it met, the blocks it sent again unasked, the time lost in
// stalls and the echoed ACKs of blocks sent twice (and the latest of them
// after the first ACK), on stderr
// ("blocks N median_ms M naks K resends R stalled_ms S echoes E latest_echo_ms L").
//   modembench zput|yput FILE PEER_FOLDER      (the peer receives there)
//   modembench zget|yget NAME PEER_FOLDER OUT  (the peer sends NAME)
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermTransport.h"
#include "transfer/XYModem.h"
#include "transfer/ZModem.h"

#include <QApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// With MODEMBENCH_TRACE set, every chunk each way goes to stderr with its
// time, size and first bytes, to find where a transfer stalls.
void traceChunk(const char* way, const QByteArray& bytes)
{
    static const bool on = qEnvironmentVariableIsSet("MODEMBENCH_TRACE");
    static const auto start = std::chrono::steady_clock::now();
    if (!on)
        return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%10.3f %s %5d %s\n", ms, way, int(bytes.size()), bytes.left(4).toHex(' ').constData());
}

// The X/Y-modem sender's blocks: the time from writing one to the peer's
// ACK, how many the peer asked again with a NAK, how many went again
// unasked, and the time lost in stalls: an answer or a next block that took
// longer than kStallMs. With MODEMBENCH_STALLS set each stall goes to
// stderr: which block, what was waited for, how long.
class BlockClock {
public:
    void sent(const QByteArray& bytes)
    {
        const auto now = std::chrono::steady_clock::now();
        if (bytes.size() < 133 || (bytes.at(0) != 0x01 && bytes.at(0) != 0x02)) {
            answeredAt_.reset(); // the end of a file: its answer is no echo
            return;
        }
        const int block = int(uint8_t(bytes.at(1)));
        const bool again = pending_ && block == block_;
        block_ = block;
        if (again) {
            ++resends_;
            stall(now - sentAt_, "an answer, then sent again");
        } else if (!pending_ && answeredAt_) {
            stall(now - *answeredAt_, "the sender after the last answer");
        }
        pending_ = true;
        sentAt_ = now;
    }
    void received(const QByteArray& bytes)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!pending_) {
            // A second answer before the next block: the echo of a block
            // sent twice.
            if (answeredAt_ && bytes.contains(char(0x06))) {
                ++echoes_;
                const double ms = std::chrono::duration<double, std::milli>(now - *answeredAt_).count();
                longestEchoMs_ = std::max(longestEchoMs_, ms);
                if (showStalls())
                    std::fprintf(stderr, "echo: block %d answered again %.1f ms after its ACK\n", block_, ms);
            }
            return;
        }
        if (bytes.contains(char(0x06))) {
            pending_ = false;
            answeredAt_ = now;
            roundTrips_.push_back(std::chrono::duration<double, std::milli>(now - sentAt_).count());
            stall(now - sentAt_, "the ACK");
        } else if (bytes.contains(char(0x15))) {
            pending_ = false;
            answeredAt_ = now;
            ++naks_;
            stall(now - sentAt_, "a NAK");
        }
    }
    // "blocks N median_ms M naks K resends R stalled_ms S echoes E latest_echo_ms L"
    void print() const
    {
        std::vector<double> sorted = roundTrips_;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
        std::fprintf(stderr, "blocks %d median_ms %.3f naks %d resends %d stalled_ms %.0f echoes %d latest_echo_ms %.1f\n",
            int(sorted.size()), median, naks_, resends_, stalledMs_, echoes_, longestEchoMs_);
    }

private:
    static constexpr double kStallMs = 5.0;
    static bool showStalls()
    {
        static const bool show = qEnvironmentVariableIsSet("MODEMBENCH_STALLS");
        return show;
    }
    void stall(std::chrono::steady_clock::duration took, const char* what)
    {
        const double ms = std::chrono::duration<double, std::milli>(took).count();
        if (ms < kStallMs)
            return;
        stalledMs_ += ms;
        if (showStalls())
            std::fprintf(stderr, "stall: block %d waited %.1f ms for %s\n", block_, ms, what);
    }

    bool pending_ = false;
    int block_ = -1;
    int naks_ = 0;
    int resends_ = 0;
    int echoes_ = 0;
    double stalledMs_ = 0.0;
    double longestEchoMs_ = 0.0;
    std::chrono::steady_clock::time_point sentAt_;
    std::optional<std::chrono::steady_clock::time_point> answeredAt_;
    std::vector<double> roundTrips_;
};

class PeerLine : public TermTransport {
public:
    PeerLine(QProcess& peer, BlockClock& clock)
        : peer_(peer)
        , clock_(clock)
    {
    }
    QByteArray read(void*) override { return QByteArray(); }
    int64_t write(const QByteArray& bytes, SuperCommander*, void*) override
    {
        traceChunk(">", bytes);
        clock_.sent(bytes);
        return peer_.write(bytes);
    }

private:
    QProcess& peer_;
    BlockClock& clock_;
};

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "modembench: %s\n", qPrintable(why));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        fail(QStringLiteral("usage: modembench zput|yput|zget|yget FILE PEER_FOLDER [OUT]"));
    const QString mode = args.at(1);
    const bool zmodem = mode.startsWith(QLatin1Char('z'));
    const bool put = mode.endsWith(QLatin1String("put"));
    if (put)
        BenchContext::requireReadable("modembench", args.at(2));
    BenchContext::print(args.at(2), QStringLiteral("lrzsz (transfer/run_modem_peers)"), stderr);
    if (!put && args.size() < 5)
        fail(QStringLiteral("a download needs an output folder"));
    QString program;
    if (put)
        program = zmodem ? QStringLiteral("rz -b -y") : QStringLiteral("rb -b -y");
    else
        program = (zmodem ? QStringLiteral("sz -b ") : QStringLiteral("sb -k -b ")) + args.at(2);
    QProcess peer;
    peer.setWorkingDirectory(args.at(3));
    peer.start(QStringLiteral("socat"),
        {QStringLiteral("STDIO"), QStringLiteral("SYSTEM:'%1; sleep 1',pty,raw,echo=0").arg(program)});
    if (!peer.waitForStarted(5000))
        fail(QStringLiteral("socat did not start"));
    OptionsHost host;
    BlockClock clock;
    PeerLine line(peer, clock);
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
    QObject::connect(&peer, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray bytes = peer.readAllStandardOutput();
        traceChunk("<", bytes);
        clock.received(bytes);
        modem->write(bytes);
    });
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
    if (!zmodem && put)
        clock.print();
    std::printf("%.6f\n", seconds);
    return 0;
}
