// Copies a file or a folder tree with the transfer engine's SFTP back end,
// the way the file pane does: a download or upload request to the engine,
// timed until its task reports 100 percent. Prints the seconds.
//   transferbench get PORT KEY REMOTE LOCAL_FOLDER
//   transferbench put PORT KEY LOCAL REMOTE_FOLDER
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "transfer/SftpTransfer.h"
#include "transport/SftpHandle.h"
#include "transport/SshBridge.h"

#include <QFileInfo>
#include <QApplication>
#include <QTemporaryDir>
#include <QVariantMap>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

// Ends the process from wherever it is called, signal handlers included, so callers need no return
// after it.
[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "transferbench: %s\n", qPrintable(why));
    std::exit(1);
}

// Tests the condition before each wait, so one that already holds returns at once. The wait sleeps
// until an event arrives, so the condition has to change through something the event loop
// delivers.
void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        fail(QStringLiteral("usage: transferbench get|put PORT KEY SOURCE TARGET_FOLDER"));
    const bool get = args.at(1) == QLatin1String("get");
    // Only an upload has its source on this machine, where it can be checked before connecting.
    if (!get)
        BenchContext::requireReadable("transferbench", args.at(4), QFileInfo(args.at(4)).isDir());
    BenchContext::print(args.at(4), QStringLiteral("sftp, scp (transfer/run_peers)"), stderr);
    // Locals go in reverse order on return: the transfer, which was given the bridge's handle,
    // then the owner, and this folder after both.
    QTemporaryDir sshFolder;
    QObject owner;
    auto* bridge = new SshBridge(&owner);
    bool failed = false;
    // The flag ends the wait for the connection below, which would otherwise go on after an error.
    QObject::connect(bridge, QOverload<int, QString>::of(&SuperBridge::error), [&failed](int, const QString& text) {
        std::fprintf(stderr, "transferbench: %s\n", qPrintable(text));
        failed = true;
    });
    bridge->setSshFolder(sshFolder.path() + QLatin1Char('/'));
    bridge->start(QStringLiteral("127.0.0.1"), quint16(args.at(2).toUInt()));
    runUntil([&] { return bridge->state() == Tovik::Connected || failed; });
    const QByteArray user = qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER");
    // A failed connection skips the login attempt, as the left side of the test already decides.
    if (failed || bridge->authPublicKey(args.at(3), QByteArray(), user) != Tovik::AuthSuccess)
        fail(QStringLiteral("login refused"));
    std::unique_ptr<SftpHandle> sftp = bridge->openSftp();
    if (!sftp)
        fail(QStringLiteral("no SFTP"));
    SftpTransfer transfer(std::move(sftp), *bridge->handle(), nullptr);
    bool done = false;
    QObject::connect(&transfer, &SuperTransfer::taskProgress, [&done](const QVariantMap& map) {
        // A report without a percentage reads as 0 and is passed over like an unfinished one.
        if (map.value(QStringLiteral("transfer.percent")).toInt() < 100)
            return;
        // Reaching 100 percent with failed items ends the run without printing a time.
        if (map.value(QStringLiteral("transfer.failedCount")).toInt() != 0)
            fail(QStringLiteral("%1 items failed").arg(map.value(QStringLiteral("transfer.failedCount")).toInt()));
        done = true;
    });
    QObject::connect(&transfer, &SuperTransfer::error, [](int, const QString& text) { fail(text); });
    // Connecting, login and opening SFTP are already over, so the figure covers the transfer
    // alone. Both handlers are connected before the request goes out, so no early report is
    // missed.
    const auto start = std::chrono::steady_clock::now();
    Q_EMIT transfer.asyncMessage(get ? SuperTransfer::DownloadMessage : SuperTransfer::UploadMessage,
        QStringList{args.at(4)}, args.at(5));
    runUntil([&] { return done; });
    std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
