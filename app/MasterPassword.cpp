// The master-password request of the application object: it makes the key
// block of the session store's secrets available, asking the user when needed.

#include "app/SuperApplication.h"

#include "app/AbstractMainWindow.h"
#include "app/CGlobalConfig.h"
#include "app/DebugLog.h"
#include "app/MasterKey.h"
#include "app/MasterKeyStore.h"
#include "app/MessagePrompt.h"
#include "app/PasswordPrompt.h"

#include <QCoreApplication>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("MasterPassword", text);
}

// Only the outcome is logged: never the password, the salt or the key.
void setDerivedKey(MasterKeyStore* store, const QString& password, const QByteArray& salt)
{
    const QByteArray key = deriveMasterKey(password, salt);
    if (key.isEmpty())
        writeDebugLog("Master password: the key derivation failed");
    store->setMasterKey(key);
}

} // namespace

bool SuperApplication::requestMasterPassword(bool create)
{
    MasterKeyStore* store = MasterKeyStore::installed();
    CGlobalConfig* config = globalConfig();
    if (!store || !config)
        return false;
    if (!store->masterKey().isEmpty())
        return true;

    const QByteArray salt = config->value("application.fingerprint").toByteArray();
    QWidget* parent = activeWindow();

    if (!salt.isEmpty()) {
        if (!config->value("application.masterPassword", true).toBool()) {
            setDerivedKey(store, QString(), salt);
            return !store->masterKey().isEmpty();
        }
        PasswordPromptRequest request;
        request.kind = PasswordPromptRequest::EnterPassword;
        request.parent = parent;
        request.title = translated("Password");
        request.prompt = translated("Please input master password:");
        const PasswordPromptAnswer answer = PasswordPrompt::ask(request);
        if (!answer.accepted || answer.password.isEmpty())
            return false;
        if (!store->verifyMasterPassword(answer.password)) {
            writeDebugLog("Master password: the entered password was rejected");
            MessagePromptRequest warning;
            warning.parent = parent;
            warning.level = Tovik::WarningMessage;
            warning.title = translated("Master Password");
            warning.text = translated("Wrong master password.");
            warning.buttons = Tovik::OkButton;
            MessagePrompt::show(warning);
            return false;
        }
        setDerivedKey(store, answer.password, salt);
        return !store->masterKey().isEmpty();
    }

    if (!create)
        return false;

    // First use. Cancelling chooses no master password; the dialog tells the
    // user that the secrets are then not protected.
    PasswordPromptRequest request;
    request.kind = PasswordPromptRequest::ChooseMasterPassword;
    request.parent = parent;
    request.title = translated("Password");
    request.prompt = translated("Please input master password, empty or cancel to disable:");
    const PasswordPromptAnswer answer = PasswordPrompt::ask(request);
    // Without a dialog nobody has read that warning: choosing "no master
    // password" for the user would leave the secrets open behind their back.
    if (!answer.asked)
        return false;
    const QString password = answer.accepted ? answer.password : QString();

    const QVariant oldChoice = config->value("application.masterPassword");
    const QByteArray newSalt = createMasterKeySalt();
    setOption("application.fingerprint", newSalt);
    setOption("application.masterPassword", !password.isEmpty());
    // Secrets encrypted with this key may be stored from now on: the salt must
    // be on disk before they are, not only at quit, or a crash loses them all.
    // When it cannot be written (the failure is reported there) no key is
    // given out, and the salt is taken back so that a later request asks anew.
    if (!config->saveSettings()) {
        writeDebugLog("Master password: the new salt could not be saved; no key was made");
        setOption("application.fingerprint", QVariant());
        setOption("application.masterPassword", oldChoice);
        return false;
    }
    setDerivedKey(store, password, newSalt);
    return !store->masterKey().isEmpty();
}
