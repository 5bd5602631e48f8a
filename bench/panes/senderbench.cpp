// See CMakeLists.txt for what this measures and prints.
#include "PaneBenchWindow.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"

#include "kit/KitPane.h"
#include "panes/SenderPane.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "text/widgets/TextEdit.h"
#include "widgets/TabGroup.h"

#include <QAbstractSpinBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void senderBenchFail(const char* why)
{
    std::fprintf(stderr, "senderbench: %s\n", why);
    std::exit(1);
}

// Two pseudo-terminals joined by socat: what goes into one end comes out of
// the other, where the bench reads it with the time each unit ends.
class PtyPair {
public:
    explicit PtyPair(const QString& folder)
        : in(folder + QStringLiteral("/in"))
        , out(folder + QStringLiteral("/out"))
    {
        // Raw mode without echo passes bytes through unchanged, so the '\n' from cat and the '\r'
        // from the sender arrive as written and can be counted as unit ends.
        socat_.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + in,
                                               QStringLiteral("pty,raw,echo=0,link=") + out});
        if (!socat_.waitForStarted(5000)
            || !spinUntil([this] { return QFileInfo::exists(in) && QFileInfo::exists(out); }, 5000))
            senderBenchFail("socat made no pseudo-terminals");
        // Non-blocking, so drain can read until nothing is left without holding up the GUI thread;
        // O_NOCTTY keeps the pseudo-terminal from becoming the bench's controlling terminal.
        fd_ = ::open(QFile::encodeName(out).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            senderBenchFail("the far end does not open");
        clock_.start();
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~PtyPair()
    {
        // The notifier goes first, so that it never watches a closed descriptor.
        notifier_.reset();
        ::close(fd_);
        socat_.terminate();
        socat_.waitForFinished(5000);
    }

    // Forgets what came so far; units end with `end`, or every byte is one.
    void reset(int end)
    {
        // Bytes already waiting are read now and cleared below with the rest; left in the
        // pseudo-terminal, they would count as the next run's first units.
        drain();
        end_ = end;
        bytes = 0;
        arrivals.clear();
    }

    double now() const { return double(clock_.nsecsElapsed()) / 1e6; }

    QString in;
    QString out;
    qint64 bytes = 0;
    QVector<double> arrivals; // ms since the pair was made, one per unit

private:
    void drain()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return;
            // One time serves the whole read: a chunk with three line ends adds three equal
            // arrivals, so gaps are only as fine as the reads.
            const double at = now();
            bytes += got;
            for (ssize_t i = 0; i < got; ++i) {
                if (end_ < 0 || buffer[i] == char(end_))
                    arrivals.append(at);
            }
        }
    }

    QProcess socat_;
    int fd_ = -1;
    int end_ = -1;
    QElapsedTimer clock_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

QString numberedLines(int count)
{
    QString text;
    text.reserve(count * 24);
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("line %1 of the job\n").arg(i);
    return text;
}

// Units per second between the first and the last arrival.
double unitsPerSecond(const QVector<double>& arrivals)
{
    if (arrivals.size() < 2)
        return 0;
    // n arrivals span n - 1 gaps: 11 arrivals over 500 ms give 10 * 1000 / 500 = 20 units per
    // second.
    return double(arrivals.size() - 1) * 1000.0 / (arrivals.last() - arrivals.first());
}

// A new sender tab with the text, sent once by line or by character at the
// interval, started through the pane as its Start action does.
void startJob(SenderPane* pane, const QString& text, bool byChar, double interval)
{
    pane->addSender(text, 1);
    if (byChar)
        pane->findChild<QRadioButton*>(QStringLiteral("CharRadio"))->setChecked(true);
    // Set by property name, since QAbstractSpinBox itself has no value setter. The unit is
    // seconds: 0.3 here is measured against 300 ms.
    pane->findChild<QAbstractSpinBox*>(QStringLiteral("IntervalSpinbox"))->setProperty("value", interval);
    pane->startSender();
}

// The error is the distance from the wanted gap in either direction. Arrivals at 0, 310 and 590
// with 300 wanted have gaps of 310 and 280: mean 295, worst error 20.
void printPacing(const char* name, const QVector<double>& arrivals, double wantedMs)
{
    double sum = 0;
    double worst = 0;
    for (int i = 1; i < arrivals.size(); ++i) {
        const double gap = arrivals[i] - arrivals[i - 1];
        sum += gap;
        worst = std::max(worst, std::fabs(gap - wantedMs));
    }
    // With fewer than two arrivals the sum is 0, and a divisor of 1 prints a mean of 0.0.
    const int gaps = std::max(1, int(arrivals.size()) - 1);
    std::printf("%s_mean_gap_ms %.1f\n", name, sum / gaps);
    std::printf("%s_worst_error_ms %.1f\n", name, worst);
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    PaneBenchWindow bench(argc, argv);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    BenchContext::print(QStringLiteral("%1 generated numbered lines").arg(lines), QStringLiteral("cat"));
    // Declared before the pair, so the folder that holds its links is removed only after the pair
    // is destroyed.
    QTemporaryDir folder;
    PtyPair pty(folder.path());

    // The peer: cat writes the same lines into the same pseudo-terminal.
    const QString text = numberedLines(lines);
    const QString file = folder.filePath(QStringLiteral("lines.txt"));
    {
        // The inner scope closes the file, which flushes it before cat opens it.
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            senderBenchFail("the line file could not be written");
    }
    pty.reset('\n');
    QProcess cat;
    cat.setStandardOutputFile(pty.in);
    cat.start(QStringLiteral("cat"), {file});
    // Waiting in the event loop is what lets the notifier drain the far end; unread, the
    // pseudo-terminals would fill and cat would block.
    spinUntil([&] { return pty.arrivals.size() >= lines; }, 120000);
    std::printf("peer_cat_lines_per_s %.0f\n", unitsPerSecond(pty.arrivals));
    cat.waitForFinished(5000);

    Json::Value serial(Json::objectValue);
    serial["session.protocol"] = "Serial";
    serial["session.target"] = pty.in.toStdString();
    serial["serial.baudRate"] = 115200;
    if (!bench.openSession(serial))
        senderBenchFail("the serial tab did not open");
    bench.kit()->setPaneVisible(QStringLiteral("SenderPane"), true);
    auto* pane = qobject_cast<SenderPane*>(bench.kit()->findPane(QStringLiteral("SenderPane")));
    if (!pane)
        senderBenchFail("no sender pane");
    pane->loadIfPending();

    // A million lines queued: what the GUI thread spends, then how it keeps
    // up while they go out at the shortest interval.
    const qint64 textBytes = text.toUtf8().size();
    Heartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    pane->addSender(text, 1);
    // Covers the call alone. The clock runs on, so sender_fill_lines_ms below includes this time.
    std::printf("sender_add_lines_ms %lld\n", static_cast<long long>(clock.elapsed()));
    auto* edit = qobject_cast<TextEdit*>(pane->tabs()->currentWidget());
    heartbeat.restart();
    // Full length, counted in UTF-8 bytes, is not enough: the editor must also have stopped being
    // read-only.
    if (!edit || !spinUntil([&] { return edit->length() == textBytes && !edit->isReadOnly(); }, 60000))
        senderBenchFail("the text did not fill the sender");
    std::printf("sender_fill_lines_ms %lld\n", static_cast<long long>(clock.elapsed()));
    std::printf("sender_fill_worst_stall_ms %lld\n", static_cast<long long>(heartbeat.worstMs()));
    pane->findChild<QAbstractSpinBox*>(QStringLiteral("IntervalSpinbox"))->setProperty("value", 0.0);
    // The sender's lines are counted by '\r', where those of cat were counted by '\n'.
    pty.reset('\r');
    clock.restart();
    pane->startSender();
    std::printf("sender_start_lines_ms %lld\n", static_cast<long long>(clock.elapsed()));
    heartbeat.restart();
    // The predicate never holds, so the loop runs for the full 3 seconds; the rate below still
    // comes from the first and last arrival, not from that span.
    spinUntil([] { return false; }, 3000);
    std::printf("sender_gui_worst_stall_ms %lld\n", static_cast<long long>(heartbeat.worstMs()));
    std::printf("sender_lines_per_s %.1f\n", unitsPerSecond(pty.arrivals));
    pane->stopSender();
    // Gives the job up to 5 seconds to stop, so that its lines do not run into the next count.
    spinUntil([pane] { return !pane->isSending(); }, 5000);

    // No unit end: each character that arrives is a unit, as the text has no line ends.
    pty.reset(-1);
    startJob(pane, QString(400, QLatin1Char('x')), true, 0);
    spinUntil([] { return false; }, 3000);
    std::printf("sender_chars_per_s %.1f\n", unitsPerSecond(pty.arrivals));
    pane->stopSender();
    spinUntil([pane] { return !pane->isSending(); }, 5000);

    pty.reset('\r');
    startJob(pane, numberedLines(9), false, 0.3);
    spinUntil([&] { return pty.arrivals.size() >= 9; }, 10000);
    printPacing("pacing_300ms", pty.arrivals, 300);

    pty.reset('\r');
    // Taken before startJob, so the first-unit figure includes making the tab and setting the
    // interval.
    const double started = pty.now();
    startJob(pane, numberedLines(4), false, 1.0);
    spinUntil([&] { return pty.arrivals.size() >= 4; }, 10000);
    if (!pty.arrivals.isEmpty())
        std::printf("pacing_1s_first_unit_ms %.1f\n", pty.arrivals.first() - started);
    printPacing("pacing_1s", pty.arrivals, 1000);
    return 0;
}
