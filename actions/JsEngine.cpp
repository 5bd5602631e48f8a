#include "actions/JsEngine.h"

#include "actions/EngineRetirement.h"
#include "app/AbstractMainWindow.h"
#include "app/SuperApplication.h"
#include "app/Tovik.h"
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

JsEngine::JsEngine(QObject* parent)
    : ScriptEngine(parent)
{
    registerScriptTypesOfJsEngine();
}

JsEngine::~JsEngine()
{
    if (engine_)
        Q_EMIT EngineRetirement::instance()->retiring(engine_);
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
        Q_EMIT EngineRetirement::instance()->retiring(engine_);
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
    evaluate(QStringLiteral("Object.defineProperties(this, {"
                            "  'editor'\t: { get : function() { return window.editor; }, configurable: false },"
                            "  'terminal'\t: { get : function() { return window.terminal; }, configurable: false }});"));
}

void JsEngine::defineReadOnlyGlobal(const QString& name, QObject* object)
{
    engine_->globalObject().setProperty(name, wrapObject(object));
    engine_->evaluate(
        QStringLiteral("Object.defineProperty(this, '%1', { writable: false, configurable: false });").arg(name),
        QString(), 1);
}

QJSValue JsEngine::evaluate(const QString& script)
{
    if (!engine_)
        return QJSValue();
    return engine_->evaluate(QStringLiteral("'use strict';") + script, QString(), 1);
}

QJSValue JsEngine::wrapObject(QObject* object)
{
    if (!engine_ || !object)
        return QJSValue();
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return engine_->newQObject(object);
}
