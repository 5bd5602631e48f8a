// The SSH transport's side of bench/ssh/run_peers: one measure per run,
// against a server the script started. Prints the figure in seconds.
//
//   sshbench bulk PORT KEY BYTES          command output read to its end
//   sshbench echo PORT KEY COUNT          p99 round trip of single bytes
//   sshbench sftp_get PORT KEY REMOTE LOCAL
//   sshbench sftp_put PORT KEY LOCAL REMOTE
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "transport/SftpHandle.h"
#include "transport/SshBridge.h"
#include "transport/SshChannelHandle.h"
#include "transport/SshException.h"
#include "transport/SshSftpException.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <vector>

#include <fcntl.h>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run does not alter a figure.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Does not return, so the code after a failed check can rely on the check having passed. The exit
// status 1 tells the script that there is no figure.
[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "sshbench: %s\n", qPrintable(why));
    std::exit(1);
}

// Tests the condition before the first wait, then again after each batch of events. Between
// batches it sleeps, so done must come true through something that wakes this thread's event loop;
// there is no timeout.
void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A logged-in transport; the known-hosts check is the script's business.
struct Login {
    // Returns only after the server has accepted the key. The other outcomes end the process or
    // throw, so the measures can use the bridge without checking its state.
    Login(quint16 port, const QString& key)
        : bridge(new SshBridge(&session))
    {
        // Connected before start(), so that an error raised while connecting is not missed. The
        // flag is what ends the wait below when no connection comes about.
        QObject::connect(bridge, QOverload<int, QString>::of(&SuperBridge::error), [this](int, const QString& text) {
            std::fprintf(stderr, "sshbench: %s\n", qPrintable(text));
            failed = true;
        });
        bridge->setSshFolder(dir.path() + QLatin1Char('/'));
        bridge->start(QStringLiteral("127.0.0.1"), port);
        runUntil([&] { return bridge->state() == Tovik::Connected || failed; });
        // The wait ends on success and on failure alike, so the state has to be looked at again.
        if (bridge->state() != Tovik::Connected)
            fail(QStringLiteral("no connection"));
        // The login name is USER from the environment, or "root" when that is unset or empty.
        if (bridge->authPublicKey(key, QByteArray(), qgetenv("USER").isEmpty() ? "root" : qgetenv("USER"))
            != Tovik::AuthSuccess)
            fail(QStringLiteral("login refused"));
    }
    QTemporaryDir dir;
    QObject session;
    SshBridge* bridge;
    bool failed = false;
};

double bulk(Login& login, int64_t bytes)
{
    SshBridge& bridge = *login.bridge;
    // The clock starts before the channel is opened, so opening it and starting the command are
    // part of the figure.
    const auto start = Clock::now();
    std::unique_ptr<SshChannelHandle> channel = bridge.newChannel();
    // base64 turns 3 bytes into 4 characters, so 1000000 wanted bytes need 750000 random ones;
    // line ends come on top. Dividing first keeps the input a multiple of 3, which leaves no
    // padding.
    const QByteArray command = "head -c " + QByteArray::number(qlonglong(bytes) / 4 * 3) + " /dev/urandom | base64";
    if (!channel || channel->openSession() != 0 || ssh_channel_request_exec(channel->channel(), command) != SSH_OK)
        fail(QStringLiteral("exec refused"));
    int64_t received = 0;
    // The null emulator: bytes are counted and dropped.
    runUntil([&] {
        received += bridge.readAll(channel.get()).size();
        // The end of the stream can be known while data is still unread, so both conditions are
        // needed; with isEof() alone the tail could be lost.
        return channel->isEof() && !channel->hasData();
    });
    const double seconds = secondsSince(start);
    // A command that was cut short ends as an error, not as a good time.
    if (received < bytes)
        fail(QStringLiteral("short output: %1").arg(received));
    return seconds;
}

double echoP99(Login& login, int count)
{
    SshBridge& bridge = *login.bridge;
    std::unique_ptr<SshChannelHandle> shell = bridge.openShellChannel(false, QString(), QString(), "xterm", 24, 80);
    if (!shell)
        fail(QStringLiteral("no shell"));
    QByteArray seen;
    // The terminal may echo this line before stty takes effect. The quotes keep the word whole
    // only in the output of echo, so the echoed command is not mistaken for the marker. Raw mode
    // without echo then hands single bytes to cat, which sends them back.
    bridge.write(QByteArray("stty raw -echo; echo RE''ADY; exec cat\n"), static_cast<QObject*>(nullptr), shell.get());
    runUntil([&] {
        // Collected over several reads, since the marker may arrive in pieces.
        seen += bridge.readAll(shell.get());
        return seen.contains("READY");
    });
    std::vector<double> trips;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        bridge.write(QByteArray(1, char('a' + i % 26)), static_cast<QObject*>(nullptr), shell.get());
        QByteArray back;
        while (back.isEmpty()) {
            // Waits on the channel itself, up to 1000 ms a turn, and not in the event loop. The
            // next byte is sent only after something has come back, so one trip is under way at a
            // time.
            ssh_channel_poll_timeout(shell->channel(), 1000, 0);
            back = bridge.readAll(shell.get());
        }
        trips.push_back(secondsSince(start));
    }
    std::sort(trips.begin(), trips.end());
    // With 1000 sorted trips the index is 990, the 991st shortest; min() holds the index to the
    // last element.
    return trips[std::min(trips.size() - 1, size_t(double(trips.size()) * 0.99))];
}

double sftpGet(Login& login, const QString& remote, const QString& local)
{
    const auto start = Clock::now();
    std::unique_ptr<SftpHandle> sftp = login.bridge->openSftp();
    if (!sftp)
        fail(QStringLiteral("no SFTP"));
    QFile out(local);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(out.errorString());
    sftp_file file = sftp->openSftpFile(remote, O_RDONLY, 0);
    // The disk write of one piece runs beside the reading of the next, as a
    // transfer does; done in turn, the link would idle through every write.
    std::vector<char> buffers[2] = {std::vector<char>(8 * 1024 * 1024), std::vector<char>(8 * 1024 * 1024)};
    // Declared after the file and the buffers, so it is destroyed before them. The destructor of a
    // future from std::async waits for its task, so an exception from the transport cannot pull
    // them away from a running write.
    std::future<bool> written;
    for (int turn = 0;; turn ^= 1) {
        std::vector<char>& buffer = buffers[turn];
        const int64_t n = sftp->readSftpPipelined(file, buffer.data(), int64_t(buffer.size()));
        // Waits for the previous write before starting another, so one thread at a time uses the
        // file. Buffer 0 is written while buffer 1 fills; once that write is done, buffer 0 is
        // free for the next turn. Standing ahead of the end test, this also checks the last write.
        if (written.valid() && !written.get())
            fail(out.errorString());
        if (n <= 0)
            break;
        // The launch policy forces a thread of its own; a deferred task would run only inside
        // get(), with nothing gained. n is copied because it ends with this turn, while the buffer
        // outlives the loop.
        written = std::async(std::launch::async, [&out, &buffer, n] { return out.write(buffer.data(), n) == n; });
    }
    sftp->closeSftpFile(file);
    // QFile may still hold data in its own buffer, so a write error can show up only here. The
    // flush is part of the figure.
    if (!out.flush())
        fail(out.errorString());
    out.close();
    return secondsSince(start);
}

double sftpPut(Login& login, const QString& local, const QString& remote)
{
    const auto start = Clock::now();
    std::unique_ptr<SftpHandle> sftp = login.bridge->openSftp();
    if (!sftp)
        fail(QStringLiteral("no SFTP"));
    QFile in(local);
    if (!in.open(QIODevice::ReadOnly))
        fail(in.errorString());
    // The mode 0644 matters only when the file is created; an existing one is emptied.
    sftp_file file = sftp->openSftpFile(remote, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The next piece is read from disk while this one goes out.
    std::vector<char> buffers[2] = {std::vector<char>(8 * 1024 * 1024), std::vector<char>(8 * 1024 * 1024)};
    const auto readInto = [&in](std::vector<char>& buffer) { return in.read(buffer.data(), int64_t(buffer.size())); };
    // std::async copies its arguments, and std::ref makes it fill the buffer itself.
    auto next = std::async(std::launch::async, readInto, std::ref(buffers[0]));
    for (int turn = 0;; turn ^= 1) {
        const int64_t n = next.get();
        if (n < 0)
            fail(in.errorString());
        if (n == 0)
            break;
        // Started before the send, into the other buffer: while buffer 0 goes out, buffer 1 fills,
        // and the next turn swaps them. get() above has already finished the last read, so the
        // input file has one reader at a time.
        next = std::async(std::launch::async, readInto, std::ref(buffers[turn ^ 1]));
        // A short count is a failure too, as the rest of the piece is not sent again.
        if (sftp->writeSftpPipelined(file, buffers[turn].data(), n) != n)
            fail(QStringLiteral("write failed"));
    }
    sftp->closeSftpFile(file);
    return secondsSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's name counts, so 5 means mode, port, key and one argument. The two sftp
    // measures need a sixth and otherwise end at the unknown measure below.
    if (args.size() < 5)
        fail(QStringLiteral("usage: sshbench bulk|echo|sftp_get|sftp_put PORT KEY ARG..."));
    const QString mode = args.at(1);
    // The standard output is the one figure run_peers reads.
    BenchContext::print(QStringLiteral("%1 through a private sshd").arg(mode),
                        QStringLiteral("ssh, sftp (ssh/run_peers)"), stderr);
    // Login and the measures run inside the try block, so an exception from the transport becomes
    // a message and exit status 1, with no figure printed.
    try {
        Login login(quint16(args.at(2).toUInt()), args.at(3));
        double seconds = 0;
        if (mode == QLatin1String("bulk"))
            seconds = bulk(login, args.at(4).toLongLong());
        else if (mode == QLatin1String("echo"))
            seconds = echoP99(login, args.at(4).toInt());
        else if (mode == QLatin1String("sftp_get") && args.size() > 5)
            seconds = sftpGet(login, args.at(4), args.at(5));
        else if (mode == QLatin1String("sftp_put") && args.size() > 5)
            seconds = sftpPut(login, args.at(4), args.at(5));
        else
            fail(QStringLiteral("unknown measure ") + mode);
        std::printf("%.6f\n", seconds);
    } catch (const Ssh::Exception& e) {
        fail(QString::fromUtf8(e.message()));
    } catch (const Ssh::SftpException& e) {
        fail(QString::fromUtf8(e.message()));
    }
    return 0;
}
