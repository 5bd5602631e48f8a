/*
 * Opens the session by handing the work to openBridge with ShellBridge.
 */
#include "session/ShellSession.h"

#include "transport/ShellBridge.h"

void ShellSession::open()
{
    openBridge<ShellBridge>(true);
}
