/*
 * Passes every window size the terminal reports on to the pseudo terminal, provided the transport
 * is a shell bridge and a run is open at that moment.
 */
#include "transport/ShellCommander.h"

#include "transport/ShellBridge.h"
#include "transport/SuperPty.h"

ShellCommander::ShellCommander(CommanderHost* session, TermTransport* bridge, QObject* parent)
    : SuperCommander(session, bridge, parent)
    , shell_(qobject_cast<ShellBridge*>(bridge))
{
    connect(this, &SuperCommander::windowSizeChanged, this, &ShellCommander::onWindowSizeChanged,
        Qt::DirectConnection);
}

void ShellCommander::onWindowSizeChanged(int rows, int columns)
{
    if (shell_ && shell_->pty())
        shell_->pty()->resize(rows, columns);
}
