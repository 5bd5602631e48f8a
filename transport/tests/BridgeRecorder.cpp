/*
 * Turns a bridge's session signals into short texts appended to one list, so that a test can
 * compare a whole sequence at once; each error also adds its text to a second list, in the same
 * order.
 */
#include "BridgeRecorder.h"

BridgeRecorder::BridgeRecorder(SuperBridge* bridge)
{
    QObject::connect(bridge, &SuperBridge::attached, &context_, [this] { events << "attached"; });
    QObject::connect(bridge, &SuperBridge::detached, &context_, [this] { events << "detached"; });
    QObject::connect(bridge, &SuperBridge::detaching, &context_, [this] { events << "detaching"; });
    QObject::connect(bridge, &SuperBridge::stateChanged, &context_,
        [this](Tovik::SessionState state, const QVariant&) { events << QString("state %1").arg(int(state)); });
    QObject::connect(bridge, QOverload<int, QString>::of(&SuperBridge::error), &context_, [this](int code, const QString& text) {
        events << QString("error %1").arg(code);
        errorTexts << text;
    });
}
