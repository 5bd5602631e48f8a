/*
 * Applies the line settings before starting the bridge on the configured port, and starts nothing
 * when createBridge gives no serial bridge.
 */
#include "session/SerialSession.h"

#include "transport/SerialBridge.h"

void SerialSession::open()
{
    auto* serial = qobject_cast<SerialBridge*>(createBridge());
    if (!serial)
        return;
    serial->applySettings(configDocument());
    serial->start(option("session.target").toString(), 0);
}
