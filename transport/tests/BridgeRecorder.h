#pragma once

#include "transport/SuperBridge.h"

#include <QList>
#include <QObject>
#include <QString>

// Records a bridge's signals in the order they came, as short names
// ("attached", "state 3", "error 1") and the bytes announced by readyRead.
class BridgeRecorder {
public:
    explicit BridgeRecorder(SuperBridge* bridge);

    int count(const QString& event) const { return int(events.count(event)); }
    QStringList events;
    QList<QString> errorTexts;

private:
    // Ends the connections with the recorder, which may die before the bridge.
    QObject context_;
};
