#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;
class QWidget;

// The login pane a view shows while its connection needs the user, as the
// connection set-up drives it. The pane lives in a layer above; the view
// hands it down through SessionWatcher::createLoginWizard. GUI thread only.
class LoginPane {
public:
    virtual ~LoginPane() = default;

    // The pane itself: the set-up follows its lifetime and deletes it.
    virtual QWidget* widget() = 0;
    // kind 0: the host and user page for a Tovik::ServerKnownState; kind 1:
    // the authentication page for a list of method names.
    virtual void showPrompt(int kind, const QVariant& value) = 0;
    virtual void showMessage(const QString& text, const QString& color) = 0;
    virtual void showError(const QString& text) = 0;
    // The method succeeded, or partly: its answers go into the record.
    virtual void keepCredentials(const QString& method) = 0;
    virtual void setJumpServerName(const QString& name) = 0;
    virtual bool isAutoLoginChecked() const = 0;
    // The answers the server accepted, for the stored automatic login.
    virtual QJsonObject credentials() const = 0;
    // Writes one key of the stored session (an invalid value removes it).
    virtual void setSessionValue(const QByteArray& key, const QVariant& value) = 0;
    // Runs the handler, in the context's thread, each time the user cancels.
    virtual void onCanceled(QObject* context, std::function<void()> handler) = 0;
};
