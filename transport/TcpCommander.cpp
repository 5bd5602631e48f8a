/*
 * Passes session and bridge to SuperCommander, which does the work.
 */
#include "transport/TcpCommander.h"

#include "transport/SuperBridge.h"

TcpCommander::TcpCommander(CommanderHost* session, SuperBridge* bridge)
    : SuperCommander(session, bridge)
{
}

TcpCommander::~TcpCommander() = default;
