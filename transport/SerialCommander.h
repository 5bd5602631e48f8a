#pragma once

#include "terminal/emulator/SuperCommander.h"

class SuperBridge;

// The handler of serial sessions: the base handler's behaviour, unchanged.
class SerialCommander : public SuperCommander {
    Q_OBJECT

public:
    SerialCommander(CommanderHost* session, SuperBridge* bridge);
    ~SerialCommander() override;
};
