/*
 * Defines the serial handler, whose constructor only forwards its arguments to SuperCommander.
 */
#include "transport/SerialCommander.h"

#include "transport/SuperBridge.h"

SerialCommander::SerialCommander(CommanderHost* session, SuperBridge* bridge)
    : SuperCommander(session, bridge)
{
}

SerialCommander::~SerialCommander() = default;
