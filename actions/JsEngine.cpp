#include "actions/JsEngine.h"

#include "app/SuperApplication.h"

#include <QJSEngine>
#include <QQmlEngine>

JsEngine::JsEngine(QObject* parent)
    : QObject(parent)
    , engine_(new QJSEngine(this))
{
    engine_->installExtensions(QJSEngine::ConsoleExtension);
    if (SuperApplication* app = superApp()) {
        // The application object has no parent: without this the engine would
        // take it over and delete it with its garbage.
        QQmlEngine::setObjectOwnership(app, QQmlEngine::CppOwnership);
        engine_->globalObject().setProperty(QStringLiteral("application"), engine_->newQObject(app));
    }
}

JsEngine::~JsEngine() = default;

QVariant JsEngine::evaluate(const QString& script, const QString& fileName)
{
    QJSValue result = engine_->evaluate(script, fileName);
    if (result.isCallable())
        result = result.call();
    hasError_ = result.isError();
    if (hasError_)
        return result.toString();
    return result.toVariant();
}
