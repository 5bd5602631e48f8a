/*
 * Runs a window's scripts under a time budget and swaps in a fresh engine on request. evaluate and
 * call both go through run, which sets the watchdog around the script, keeps whether it was
 * stopped, and has reportStop tell the user. Both reset and the destructor call retire before the
 * engine goes, so that holders of its values can let go first.
 */
#include "actions/JsEngine.h"

#include "actions/EngineRetirement.h"
#include "actions/ScriptWatchdog.h"
#include "app/AbstractMainWindow.h"
#include "app/DebugLog.h"
#include "app/SuperApplication.h"
#include "app/Tovik.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"

#include <QJSEngine>
#include <QList>
#include <QMetaType>
#include <QQmlEngine>

namespace {

// The application hands its windows to scripts by their base class; an
// engine refuses to call an operation whose result type it cannot name.
void registerScriptTypesOfJsEngine()
{
    static const bool registered = [] {
        qRegisterMetaType<AbstractMainWindow*>("AbstractMainWindow*");
        qRegisterMetaType<QList<AbstractMainWindow*>>("QList<AbstractMainWindow*>");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// Makes no engine: until the first reset, evaluate gives an undefined value and runs nothing.
JsEngine::JsEngine(QObject* parent)
    : ScriptEngine(parent)
{
    registerScriptTypesOfJsEngine();
}

JsEngine::~JsEngine()
{
    // The engine is a child of this object and is deleted after this body, so it still exists
    // while the signal goes out.
    retire();
}

void JsEngine::retire()
{
    if (!engine_)
        return;
    ScriptWatchdog::instance().forget(engine_);
    Q_EMIT EngineRetirement::instance()->retiring(engine_);
}

std::chrono::milliseconds JsEngine::budgetOf(Budget budget)
{
    return budget == Budget::Refresh ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(5000);
}

QJSEngine* JsEngine::jsEngine() const
{
    return engine_;
}

QJSEngine* JsEngine::engine() const
{
    return engine_;
}

void JsEngine::reset()
{
    if (engine_) {
        retire();
        // Deleted later, so that a reset asked for by a script does not destroy the engine it is
        // running in.
        engine_->deleteLater();
    }
    engine_ = new QJSEngine(this);
    engine_->installExtensions(QJSEngine::AllExtensions);

    engine_->globalObject().setProperty(QStringLiteral("Tovik"), engine_->newQMetaObject(&Tovik::staticMetaObject));
    evaluate(QStringLiteral("Object.freeze(Tovik)"));
    if (SuperApplication* app = superApp())
        defineReadOnlyGlobal(QStringLiteral("application"), app);
    if (auto* window = qobject_cast<MainWindow*>(parent()))
        defineReadOnlyGlobal(QStringLiteral("window"), window);
    // The getters look at window on each read, so they follow it instead of keeping one value.
    evaluate(QStringLiteral("Object.defineProperties(this, {"
                            "  'editor'\t: { get : function() { return window.editor; }, configurable: false },"
                            "  'terminal'\t: { get : function() { return window.terminal; }, configurable: false }});"));
}

void JsEngine::defineReadOnlyGlobal(const QString& name, QObject* object)
{
    // Set first as an ordinary property, then locked by the script, which takes the name as it
    // stands: it must contain no quote.
    engine_->globalObject().setProperty(name, wrapObject(object));
    engine_->evaluate(
        QStringLiteral("Object.defineProperty(this, '%1', { writable: false, configurable: false });").arg(name),
        QString(), 1);
}

QJSValue JsEngine::evaluate(const QString& script)
{
    return evaluate(script, Budget::Command, QString());
}

QJSValue JsEngine::evaluate(const QString& script, Budget budget, const QString& what)
{
    if (!engine_)
        return QJSValue();
    QJSEngine* engine = engine_;
    // The directive shares the script's first line, so line numbers in errors stay true.
    return run(budget, what,
               [engine, &script] { return engine->evaluate(QStringLiteral("'use strict';") + script, QString(), 1); });
}

QJSValue JsEngine::call(const QJSValue& function, const QList<QJSValue>& arguments, Budget budget, const QString& what)
{
    return run(budget, what, [&function, &arguments] {
        QJSValue callee = function;
        return callee.callWithInstance(QJSValue(QJSValue::UndefinedValue), arguments);
    });
}

// end() stands first in the test below so that it follows each begin(), whatever the script
// returned.
QJSValue JsEngine::run(Budget budget, const QString& what, const std::function<QJSValue()>& script)
{
    ScriptWatchdog& watchdog = ScriptWatchdog::instance();
    watchdog.begin(engine_, budgetOf(budget));
    const QJSValue result = script();
    // A script that ended just as the watchdog struck gives its own value:
    // it was not stopped.
    const bool stopped = watchdog.end() && result.isError();
    // Speaks of the latest run only, so it must be read before the next one.
    lastRunStopped_ = stopped;
    if (stopped)
        reportStop(budget, what);
    return result;
}

void JsEngine::reportStop(Budget budget, const QString& what)
{
    const QString text = tr("Stopped %1: it ran longer than %2 s.")
                             .arg(what.isEmpty() ? tr("a script") : what)
                             .arg(double(budgetOf(budget).count()) / 1000.0);
    writeDebugLog(QStringLiteral("Scripts: %1").arg(text).toStdString());
    auto* window = qobject_cast<MainWindow*>(parent());
    if (KitWindow* kit = window ? window->activeKit() : nullptr)
        kit->showStatusMessage(kit, text, Tovik::ErrorMessage, 0, 15000);
}

QJSValue JsEngine::wrapObject(QObject* object)
{
    if (!engine_ || !object)
        return QJSValue();
    // Without this the garbage collector could delete a wrapped object that has no parent.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return engine_->newQObject(object);
}
