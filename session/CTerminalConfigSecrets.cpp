// The master password of the stored secrets: checking a candidate and
// changing it with every secret re-encrypted.

#include "session/CTerminalConfig.h"

#include "app/CGlobalConfig.h"
#include "app/MasterKey.h"
#include "app/SuperApplication.h"
#include "session/SecretCipher.h"
#include "session/SessionFields.h"
#include "session/SessionList.h"

#include <json/value.h>

#include <openssl/crypto.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {

const char* const secretKeys[] = {"session.autoLogin", "session.proxyPassword"};
const char verifierSetting[] = "application.masterPasswordVerifier";

// The derivation blocks the GUI thread for a noticeable moment.
class WaitCursor {
public:
    WaitCursor()
        : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (active_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool active_;
};

QByteArray setting(const char* key)
{
    CGlobalConfig* config = globalConfig();
    return config ? config->value(key).toByteArray() : QByteArray();
}

void setSetting(const char* key, const QVariant& value)
{
    if (SuperApplication* application = superApp())
        application->setOption(key, value);
    else if (CGlobalConfig* config = globalConfig())
        config->setValue(key, value);
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

QString translated(const char* text)
{
    return QCoreApplication::translate("CTerminalConfig", text);
}

} // namespace

void CTerminalConfig::setMasterKey(const QByteArray& key)
{
    keepSecretsOutOfCoreDumps();
    masterKeyBlock_ = key;
    masterKeyReadOnly_ = false;
    // Only accepted keys arrive here (a verified or newly chosen password), so
    // the verifier follows them; it lets a wrong password be refused even
    // while no secret is stored to try it on.
    if (!key.isEmpty() && !SecretCipher::verifierMatches(key, setting(verifierSetting)))
        storeVerifier(key);
}

void CTerminalConfig::setReadOnlyMasterKey(const QByteArray& key)
{
    // No verifier: nothing is to be kept of that key.
    keepSecretsOutOfCoreDumps();
    masterKeyBlock_ = key;
    masterKeyReadOnly_ = true;
}

bool CTerminalConfig::replaceMasterKey(const QByteArray& oldKey, const QByteArray& newKey)
{
    return changeMasterKey(oldKey, newKey, true, true, nullptr);
}

void CTerminalConfig::storeVerifier(const QByteArray& keyBlock)
{
    CGlobalConfig* config = globalConfig();
    if (!config)
        return;
    setSetting(verifierSetting, SecretCipher::passwordVerifier(keyBlock));
    config->saveSettings();
}

bool CTerminalConfig::storedSecretsDecrypt(const QByteArray& keyBlock, bool* anySecret) const
{
    *anySecret = false;
    if (!userSessions_)
        return false;
    for (int i = 0; i < userSessions_->size(); ++i) {
        for (const char* key : secretKeys) {
            const QString text = userSessions_->text(i, key);
            if (text.isEmpty())
                continue;
            *anySecret = true;
            // The cipher authenticates: decrypting at all proves the key.
            if (SecretCipher::decryptJsonObject(text, keyBlock, nullptr))
                return true;
        }
    }
    return false;
}

bool CTerminalConfig::verifyMasterPassword(const QString& password) const
{
    WaitCursor wait;
    QByteArray candidate = deriveMasterKey(password, setting("application.fingerprint"));
    const bool accepted = verifyMasterKey(candidate, password.isEmpty());
    wipe(candidate);
    return accepted;
}

bool CTerminalConfig::verifyMasterKey(const QByteArray& candidate, bool emptyPassword) const
{
    if (candidate.isEmpty())
        return false;
    bool anySecret = false;
    bool accepted = storedSecretsDecrypt(candidate, &anySecret);
    if (!anySecret) {
        const QByteArray verifier = setting(verifierSetting);
        if (!verifier.isEmpty()) {
            accepted = SecretCipher::verifierMatches(candidate, verifier);
        } else if (CGlobalConfig::setting("application.masterPassword").toBool()) {
            // Nothing to check a master password on (a settings file that lost
            // its verifier): any password would do, so none is let in, but the
            // key that was accepted earlier in this run.
            accepted = !emptyPassword && masterKeyBlock_ == candidate;
        } else {
            accepted = emptyPassword && (masterKeyBlock_.isEmpty() || masterKeyBlock_ == candidate);
        }
    }
    return accepted;
}

bool CTerminalConfig::hasStoredSecrets() const
{
    if (!userSessions_)
        return false;
    for (int i = 0; i < userSessions_->size(); ++i) {
        for (const char* key : secretKeys) {
            if (!userSessions_->text(i, key).isEmpty())
                return true;
        }
    }
    return false;
}

bool CTerminalConfig::changeMasterPassword(const QString& oldPassword, const QString& newPassword, QString* failure)
{
    WaitCursor wait;
    const QByteArray salt = setting("application.fingerprint");
    return changeMasterKey(deriveMasterKey(oldPassword, salt), deriveMasterKey(newPassword, salt),
                           oldPassword.isEmpty(), newPassword.isEmpty(), failure);
}

bool CTerminalConfig::changeMasterKey(QByteArray oldKey, const QByteArray& newKey, bool oldEmpty, bool newEmpty,
                                      QString* failure)
{
    auto fail = [failure, &oldKey](const QString& message) {
        wipe(oldKey);
        if (failure)
            *failure = message;
        return false;
    };
    if (!verifyMasterKey(oldKey, oldEmpty)) {
        const bool checkable = oldEmpty || !setting(verifierSetting).isEmpty() || hasStoredSecrets()
            || !masterKeyBlock_.isEmpty();
        // The secrets to check it on may be in a sessions file that did not read.
        if (!checkable && !sessionsFileProblem().isEmpty())
            return fail(sessionsFileProblem());
        return fail(checkable ? translated("Wrong master password.")
                              : translated("The master password cannot be checked: the settings lost its check "
                                           "value and no stored password is there to try it on."));
    }
    if (newKey.isEmpty())
        return fail(translated("The master key could not be derived."));
    if (oldKey == newKey) {
        wipe(oldKey);
        return true;
    }
    // The secrets in a file that did not read are under the old password:
    // changing it now would leave them unreadable once the file is mended.
    if (!sessionsFileProblem().isEmpty())
        return fail(sessionsFileProblem());

    if (userSessions_) {
        // Work on a copy: until the file is written, nothing in memory changes.
        SessionList sessions = *userSessions_;
        for (int i = 0; i < sessions.size(); ++i) {
            bool holdsSecret = false;
            for (const char* key : secretKeys)
                holdsSecret = holdsSecret || sessions.has(i, key);
            if (!holdsSecret)
                continue;
            Json::Value session = sessions.copy(i);
            for (const char* key : secretKeys) {
                if (!SessionFields::has(session, key))
                    continue;
                Json::Value secret;
                const QString text = SessionFields::text(session, key);
                if (text.isEmpty() || !SecretCipher::decryptJsonObject(text, oldKey, &secret)) {
                    session.removeMember(key);
                    continue;
                }
                const QString sealed = SecretCipher::encryptJsonObject(secret, newKey);
                if (sealed.isEmpty())
                    return fail(translated("A stored secret could not be encrypted."));
                SessionFields::setText(session, key, sealed);
            }
            sessions.replace(i, session);
        }
        QString message;
        if (!writeSessions(sessions, &message))
            return fail(message);
        *userSessions_ = std::move(sessions);
        sessionsChanged();
    }
    wipe(oldKey);

    masterKeyBlock_ = newKey;
    masterKeyReadOnly_ = false;
    setSetting("application.masterPassword", !newEmpty);
    setSetting(verifierSetting, SecretCipher::passwordVerifier(newKey));
    CGlobalConfig* config = globalConfig();
    if (config && !config->saveSettings())
        return fail(translated("The new master password is in force, but the settings could not be saved."));
    return true;
}
