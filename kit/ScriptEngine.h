#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

class QJSEngine;

// The script engine of a main window, made by the actions layer above this
// one (through KitHooks) so that the window framework runs scripts without
// knowing that layer. An engine holds the globals of its window: the frozen
// `Tovik`, `application`, the read-only `window` and the getters `editor` and
// `terminal`. Owned by its main window, which replaces it with a new one on
// reset and deletes the old one later. GUI thread only.
class ScriptEngine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Makes a fresh engine with the window's globals.
    virtual void reset() = 0;
    // Evaluates a script in strict mode; an error comes back as an error value.
    virtual QJSValue evaluate(const QString& script) = 0;
    virtual QJSEngine* jsEngine() const = 0;
};
