#pragma once

#include "terminal/emulator/SuperCommander.h"

class SuperBridge;

// The handler of raw TCP sessions: every received byte goes to the terminal,
// every written byte to the socket, unchanged.
class TcpCommander : public SuperCommander {
    Q_OBJECT

public:
    TcpCommander(CommanderHost* session, SuperBridge* bridge);
    ~TcpCommander() override;
};
