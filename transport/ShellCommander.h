#pragma once

#include "terminal/emulator/SuperCommander.h"

#include <QPointer>

class ShellBridge;
class TermTransport;

// The protocol handler of "Shell" sessions: the terminal command set as it
// is, plus keeping the pseudo terminal as large as the terminal. Lives in the
// session's thread.
class ShellCommander : public SuperCommander {
    Q_OBJECT

public:
    ShellCommander(CommanderHost* session, TermTransport* bridge, QObject* parent = nullptr);

private:
    void onWindowSizeChanged(int rows, int columns);

    // The base keeps the transport to itself; this is the same one, when it
    // is a shell transport.
    QPointer<ShellBridge> shell_;
};
