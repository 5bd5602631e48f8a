#pragma once

#include <QObject>

class QJSEngine;

// Tells the holders of script values that a script engine is about to go, so
// that they drop what it made while it still exists: a value of a deleted
// engine cannot even be copied. Process-wide; GUI thread only.
class EngineRetirement : public QObject {
    Q_OBJECT

public:
    static EngineRetirement* instance();

Q_SIGNALS:
    void retiring(QJSEngine* engine);
};
