#pragma once

#include "kit/ScriptEngine.h"

#include <QJSValue>
#include <QPointer>
#include <QString>

class MainWindow;
class QJSEngine;
class QObject;

// The script engine of one main window: every script of its actions, key
// maps, menus, palette providers, variables and status-bar items runs here,
// in strict mode, with the same globals: the frozen `Tovik`, the read-only
// `application` and `window`, and the live getters `editor` and `terminal`.
// Scripts never see this object. A reset replaces the engine; values made by
// the old one stay with it. Child of its main window; GUI thread only.
class JsEngine : public ScriptEngine {
    Q_OBJECT

public:
    explicit JsEngine(QObject* parent = nullptr);
    ~JsEngine() override;

    // Drops the current engine (deleted later) and builds a fresh one.
    void reset() override;
    // "'use strict';" then the script, from line 1 of no file. A script that
    // throws or does not compile gives an error value; nothing is reported.
    QJSValue evaluate(const QString& script) override;
    QJSEngine* jsEngine() const override;
    QJSEngine* engine() const;
    // The object for scripts; the program keeps owning it.
    QJSValue wrapObject(QObject* object);

private:
    void defineReadOnlyGlobal(const QString& name, QObject* object);

    QPointer<QJSEngine> engine_;
};
