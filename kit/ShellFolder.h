#pragma once

#include <QString>
#include <QStringList>

// The desktop's own programs opened on a path of the user's: a terminal
// emulator in a folder, the file manager showing a file. Each is started with
// the path as an argument or a working folder, never through a shell, so no
// path can run anything. Outcomes are not followed.
namespace ShellFolder {

// The folder itself, or the folder that holds a file; canonical, native separators.
QString promptFolder(const QString& path);
// The terminal emulators tried in order: x-terminal-emulator, $TERMINAL, xterm.
QStringList terminalPrograms();
// Starts the first terminal emulator that starts, detached, in the folder of
// the path. False when none started.
bool openCommandPrompt(const QString& path);
// Asks the desktop's file manager to show the item selected (FileManager1
// over D-Bus); when it cannot, opens the folder that holds it.
void showInFileManager(const QString& path);

} // namespace ShellFolder
