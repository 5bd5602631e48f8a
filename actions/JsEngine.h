#pragma once

#include "kit/ScriptEngine.h"

#include <QJSValue>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class MainWindow;
class QJSEngine;
class QObject;

// The script engine of one main window: every script of its actions, key
// maps, menus, palette providers, variables and status-bar items runs here,
// in strict mode, with the same globals: the frozen `Tovik`, the read-only
// `application` and `window`, and the live getters `editor` and `terminal`.
// Scripts never see this object. A reset replaces the engine; values made by
// the old one stay with it. A script that holds the GUI thread past its
// budget is stopped (ScriptWatchdog); the user sees which one in the window's
// status bar, and the diagnostic log keeps it. Child of its main window; GUI
// thread only.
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
    QJSValue evaluate(const QString& script, Budget budget, const QString& what) override;
    QJSValue call(const QJSValue& function, const QList<QJSValue>& arguments, Budget budget,
                  const QString& what) override;
    bool lastRunStopped() const override { return lastRunStopped_; }
    QJSEngine* jsEngine() const override;
    QJSEngine* engine() const;
    // The object for scripts; the program keeps owning it.
    QJSValue wrapObject(QObject* object);

    // How long a run of the budget may hold the GUI thread.
    static std::chrono::milliseconds budgetOf(Budget budget);

private:
    void defineReadOnlyGlobal(const QString& name, QObject* object);
    QJSValue run(Budget budget, const QString& what, const std::function<QJSValue()>& script);
    void reportStop(Budget budget, const QString& what);
    void retire();

    QPointer<QJSEngine> engine_;
    bool lastRunStopped_ = false;
};
