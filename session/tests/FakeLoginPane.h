/*
 * Lets tests run a login without a real pane. Prompts, errors and other notices become lines of
 * text in one list, in the order they came, while session values go to a map. The answers to the
 * connector's questions are public fields that a test sets beforehand.
 */
#pragma once

#include "session/LoginPane.h"

#include <QJsonObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

// The login pane as the connector drives it, noting every call.
class FakeLoginPane : public QWidget, public LoginPane {
    Q_OBJECT

public:
    QWidget* widget() override { return this; }
    void showPrompt(int kind, const QVariant& data) override
    {
        // Kind 2 with the list a, b is noted as "prompt 2 a,b".
        calls.append(QStringLiteral("prompt %1 %2").arg(kind).arg(data.toStringList().join(',')));
    }
    void showError(const QString& text) override { calls.append("error " + text); }
    void showMessage(const QString& text, const QString& color) override
    {
        calls.append("message " + color + " " + text);
    }
    void keepCredentials(const QString& method) override { calls.append("keep " + method); }
    void setJumpServerName(const QString& name) override { calls.append("jump " + name); }
    bool isAutoLoginChecked() const override { return autoLogin; }
    QJsonObject credentials() const override { return entered; }
    void setSessionValue(const QByteArray& key, const QVariant& value) override
    {
        // Not noted in calls; a later value for the same key replaces the earlier one.
        stored.insert(QString::fromUtf8(key), value);
    }
    void onCanceled(QObject* context, std::function<void()> handler) override
    {
        // With context as the receiver, the connection ends when context is destroyed.
        connect(this, &FakeLoginPane::canceled, context, std::move(handler));
    }

    QStringList calls;
    bool autoLogin = false;
    QJsonObject entered;
    QVariantMap stored;

Q_SIGNALS:
    void canceled();
};
