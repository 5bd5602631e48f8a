/*
 * Opens a terminal in the folder of a path, or shows the path in the desktop's file manager.
 * Terminals are tried in turn until one starts. The file manager is asked over D-Bus without
 * waiting for the answer, and openFolderOf() steps in when there is no session bus or the call
 * fails.
 */
#include "kit/ShellFolder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

void openFolderOf(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

// A folder stands for itself, and another path for the folder that holds it. canonicalFilePath()
// is empty for a folder that does not exist, which openCommandPrompt() takes as failure.
QString ShellFolder::promptFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.canonicalFilePath() : QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::toNativeSeparators(folder);
}

// The order is the order of trial: with TERMINAL set to "foo" the list is x-terminal-emulator,
// foo, xterm.
QStringList ShellFolder::terminalPrograms()
{
    QStringList programs{QStringLiteral("x-terminal-emulator")};
    const QString chosen = qEnvironmentVariable("TERMINAL").trimmed();
    if (!chosen.isEmpty())
        programs.append(chosen);
    programs.append(QStringLiteral("xterm"));
    return programs;
}

bool ShellFolder::openCommandPrompt(const QString& path)
{
    const QString folder = promptFolder(path);
    if (folder.isEmpty())
        return false;
    for (const QString& program : terminalPrograms()) {
        if (QProcess::startDetached(program, QStringList(), folder))
            return true;
    }
    return false;
}

void ShellFolder::showInFileManager(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(absolute);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000));
    // Runs after this function has returned, hence the path captured by value. The watcher has no
    // parent and so must delete itself.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [absolute](QDBusPendingCallWatcher* call) {
        if (call->isError())
            openFolderOf(absolute);
        call->deleteLater();
    });
}
