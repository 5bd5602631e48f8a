/*
 * Opens a raw TCP session over a TcpBridge.
 */
#include "session/TcpSession.h"

#include "transport/TcpBridge.h"

void TcpSession::open()
{
    openBridge<TcpBridge>(true);
}
