#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class QJSEngine;
class QJSValue;

// The script engine of actions, key maps and tools: a JavaScript engine whose
// global object holds the application object as `application`. One per owner
// (a main window); GUI thread only.
class JsEngine : public QObject {
    Q_OBJECT

public:
    explicit JsEngine(QObject* parent = nullptr);
    ~JsEngine() override;

    // Runs a script; a function result is called with no arguments. A script
    // error gives its message as the value, so callers always get text back.
    QVariant evaluate(const QString& script, const QString& fileName = QString());
    // The last evaluate() raised an error.
    bool hasError() const { return hasError_; }

    QJSEngine* engine() const { return engine_; }

private:
    QJSEngine* engine_;
    bool hasError_ = false;
};
