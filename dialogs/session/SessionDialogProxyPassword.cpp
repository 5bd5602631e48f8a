// The proxy password. It is typed into a SafeEdit and reaches the working
// copy only sealed under the master key, once, when the session is stored:
// sealing on every keystroke would ask for the master password mid-typing.
// A stored password is never rewritten unless the user typed a new one, so
// a load can neither re-seal it under a new salt nor seal its own ciphertext.
// Without the master key nothing is written in clear: the saved password
// stays and the user is told.
#include "dialogs/session/SessionDialog.h"

#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "session/CTerminalConfig.h"
#include "session/SecretCipher.h"
#include "widgets/SafeEdit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <cstring>

namespace {

SessionDialog::MasterKeyRequest& installedDialogKeyRequest()
{
    static SessionDialog::MasterKeyRequest request;
    return request;
}

const char* const kProxyPasswordKey = "session.proxyPassword";

} // namespace

void SessionDialog::setMasterKeyRequest(MasterKeyRequest request) { installedDialogKeyRequest() = std::move(request); }

bool SessionDialog::requestMasterKey(bool create) const
{
    CTerminalConfig* config = store();
    if (!config)
        return false;
    // With create, true only for a key that seals: one that only opens what an
    // earlier version stored without a master password does not.
    bool available = false;
    if (const MasterKeyRequest& request = installedDialogKeyRequest())
        available = request(create);
    else if (auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance()))
        available = application->requestMasterPassword(create);
    return available && !config->masterKey().isEmpty();
}

SafeEdit* SessionDialog::createProxyPasswordEdit()
{
    proxyPasswordEdit_ = new SafeEdit(this, Tovik::EchoRandom);
    proxyPasswordNote_ = new QLabel(this);
    proxyPasswordNote_->setTextFormat(Qt::PlainText);
    proxyPasswordNote_->setWordWrap(true);
    proxyPasswordNote_->hide();
    connect(proxyPasswordEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (loadingProxyPassword_)
            return;
        proxyPasswordEdited_ = true;
        // Once all of it is erased, what the field shows is only what the
        // person typed since.
        if (text.isEmpty())
            proxyPasswordEdit_->setRevealCheck({});
    });
    loadProxyPassword();
    return proxyPasswordEdit_;
}

void SessionDialog::loadProxyPassword()
{
    if (!hasSessionValue(kProxyPasswordKey))
        return;
    Json::Value object;
    const QString stored = sessionText(kProxyPasswordKey);
    if (!stored.isEmpty() && requestMasterKey(false)
        && SecretCipher::decryptJsonObject(stored, store()->masterKey(), &object)) {
        const Json::Value* member = object.find(kProxyPasswordKey, kProxyPasswordKey + std::strlen(kProxyPasswordKey));
        const QString password =
            member && member->isString() ? QString::fromStdString(member->asString()) : QString();
        QTimer::singleShot(0, this, [this, password] {
            loadingProxyPassword_ = true;
            proxyPasswordEdit_->setText(password);
            loadingProxyPassword_ = false;
        });
        // Whoever sits at an unlocked program may open the dialog: showing the
        // stored password takes the master password again.
        proxyPasswordEdit_->setRevealCheck([this] { return SuperApplication::confirmMasterPassword(this); });
        return;
    }
    proxyPasswordLocked_ = true;
    proxyPasswordNote_->setText(
        tr("The saved password cannot be shown without the master password. It is kept unless you type a new one."));
    proxyPasswordNote_->show();
}

void SessionDialog::storeProxyPassword()
{
    if (!proxyPasswordEdit_ || !proxyPasswordEdited_)
        return;
    const QString password = proxyPasswordEdit_->text();
    if (password.isEmpty()) {
        if (!proxyPasswordLocked_)
            removeSessionValue(kProxyPasswordKey);
        return;
    }
    if (requestMasterKey(true)) {
        Json::Value object(Json::objectValue);
        object[kProxyPasswordKey] = password.toStdString();
        const QString sealed = SecretCipher::encryptJsonObject(object, store()->masterKey());
        if (!sealed.isEmpty()) {
            setSessionValue(kProxyPasswordKey, Json::Value(sealed.toStdString()));
            proxyPasswordEdited_ = false;
            return;
        }
    }
    // Without a master password the request has told the user once that
    // passwords are not stored.
    CGlobalConfig* settings = globalConfig();
    if (settings && !settings->value("application.fingerprint").toByteArray().isEmpty()
        && !settings->value("application.masterPassword").toBool())
        return;
    MessagePrompt::warning(this, tr("Proxy Password"),
                           hasSessionValue(kProxyPasswordKey)
                               ? tr("The new proxy password was not saved: the master password is not available. "
                                    "The password saved before is kept.")
                               : tr("The proxy password was not saved: the master password is not available."));
}
