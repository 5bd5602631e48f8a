#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

// The login pane as the connector drives it: by invokable names.
class FakeLoginPane : public QWidget {
    Q_OBJECT

public:
    Q_INVOKABLE void showPrompt(int kind, const QVariant& data)
    {
        calls.append(QStringLiteral("prompt %1 %2").arg(kind).arg(data.toStringList().join(',')));
    }
    Q_INVOKABLE void showError(const QString& text) { calls.append("error " + text); }
    Q_INVOKABLE void showMessage(const QString& text, const QString& color)
    {
        calls.append("message " + color + " " + text);
    }
    Q_INVOKABLE void keepCredentials(const QString& method) { calls.append("keep " + method); }
    Q_INVOKABLE void setJumpServerName(const QString& name) { calls.append("jump " + name); }
    Q_INVOKABLE bool isAutoLoginChecked() const { return autoLogin; }
    Q_INVOKABLE QJsonObject credentials() const { return entered; }
    Q_INVOKABLE void setSessionValue(const QByteArray& key, const QVariant& value)
    {
        stored.insert(QString::fromUtf8(key), value);
    }

    QStringList calls;
    bool autoLogin = false;
    QJsonObject entered;
    QVariantMap stored;

Q_SIGNALS:
    void canceled();
};
