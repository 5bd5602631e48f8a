#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>

class QJSEngine;

// The script engine of a main window, made by the actions layer above this
// one (through KitHooks) so that the window framework runs scripts without
// knowing that layer. An engine holds the globals of its window: the frozen
// `Tovik`, `application`, the read-only `window` and the getters `editor` and
// `terminal`. Owned by its main window, which replaces it with a new one on
// reset and deletes the old one later. GUI thread only.
//
// Scripts run on the GUI thread, so one that never ends would freeze the
// program: each run has a time budget, past which the script is stopped, the
// user told which script it was, and the run gives an error value.
class ScriptEngine : public QObject {
    Q_OBJECT

public:
    // A command the user gave (an action, a key, a timer, a variable) may
    // take a while; a refresh (a state script, a dynamic list, a key's
    // condition, a palette provider) runs again and again while the user
    // works, and gets a short budget.
    enum class Budget { Command, Refresh };

    using QObject::QObject;

    // Makes a fresh engine with the window's globals.
    virtual void reset() = 0;
    // Evaluates a script in strict mode; an error comes back as an error
    // value. `what` names the script in the message of a stop. An engine
    // without budgets runs every script to its end.
    virtual QJSValue evaluate(const QString& script) = 0;
    virtual QJSValue evaluate(const QString& script, Budget budget, const QString& what)
    {
        Q_UNUSED(budget);
        Q_UNUSED(what);
        return evaluate(script);
    }
    // Calls a function with an undefined this.
    virtual QJSValue call(const QJSValue& function, const QList<QJSValue>& arguments, Budget budget,
                          const QString& what)
    {
        Q_UNUSED(budget);
        Q_UNUSED(what);
        QJSValue callee = function;
        return callee.callWithInstance(QJSValue(QJSValue::UndefinedValue), arguments);
    }
    // Whether the last run that ended was stopped for running past its budget.
    virtual bool lastRunStopped() const { return false; }
    virtual QJSEngine* jsEngine() const = 0;
};
