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

#include <openssl/crypto.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("MasterPassword", text);
}

// A derivation takes a second or more, so it runs on a worker thread while
// the GUI thread goes on painting and running its timers. Input waits until
// it is done, so that nothing starts a second request meanwhile; after a
// moment a busy bar tells why. The bar has no parent: a timer may close the
// active window meanwhile. Only the outcome is logged: never the password,
// the salt or the key.
QByteArray masterPasswordDerivedKey(const QString& password, const QByteArray& salt)
{
    QByteArray key;
    std::unique_ptr<QThread> worker(QThread::create([&key, password, salt] { key = deriveMasterKey(password, salt); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);

    QProgressDialog busy;
    busy.setWindowTitle(translated("Master Password"));
    busy.setLabelText(translated("Deriving the master key..."));
    busy.setCancelButton(nullptr);
    busy.setRange(0, 0);
    busy.setWindowModality(Qt::ApplicationModal);
    QTimer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout, &busy, &QWidget::show);

    slow.start(100);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    if (key.isEmpty())
        writeDebugLog("Master password: the key derivation failed");
    return key;
}

PasswordPromptAnswer askMasterPassword(QWidget* parent)
{
    PasswordPromptRequest request;
    request.kind = PasswordPromptRequest::EnterPassword;
    request.parent = parent;
    request.title = translated("Password");
    request.prompt = translated("Please input master password:");
    return PasswordPrompt::ask(request);
}

void warnWrongMasterPassword(QWidget* parent)
{
    writeDebugLog("Master password: the entered password was rejected");
    MessagePromptRequest warning;
    warning.parent = parent;
    warning.level = Tovik::WarningMessage;
    warning.title = translated("Master Password");
    warning.text = translated("Wrong master password.");
    warning.buttons = Tovik::OkButton;
    MessagePrompt::show(warning);
}

} // namespace

bool SuperApplication::confirmMasterPassword(QWidget* parent)
{
    MasterKeyStore* store = MasterKeyStore::installed();
    CGlobalConfig* config = globalConfig();
    const QByteArray salt = config ? config->value("application.fingerprint").toByteArray() : QByteArray();
    if (salt.isEmpty() || !config->value("application.masterPassword", true).toBool())
        return true;
    const PasswordPromptAnswer answer = askMasterPassword(parent);
    if (!answer.accepted || answer.password.isEmpty())
        return false;
    QByteArray key = masterPasswordDerivedKey(answer.password, salt);
    const bool accepted = store && !key.isEmpty() && store->verifyMasterKey(key, false);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    if (!accepted)
        warnWrongMasterPassword(parent);
    return accepted;
}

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
            store->setMasterKey(masterPasswordDerivedKey(QString(), salt));
            return !store->masterKey().isEmpty();
        }
        const PasswordPromptAnswer answer = askMasterPassword(parent);
        if (!answer.accepted || answer.password.isEmpty())
            return false;
        const QByteArray key = masterPasswordDerivedKey(answer.password, salt);
        if (!store->verifyMasterKey(key, false)) {
            warnWrongMasterPassword(parent);
            return false;
        }
        store->setMasterKey(key);
        return !store->masterKey().isEmpty();
    }

    if (!create)
        return false;
    // A settings file that did not read may still hold the salt of the stored
    // secrets: a new salt now would leave them locked once it is mended.
    const QString heldSalt = config->heldMasterKeySalt();
    if (!heldSalt.isEmpty()) {
        MessagePrompt::warning(parent, translated("Master Password"),
                               translated("The master password's salt is in \"%1\", a settings file that could not be "
                                          "read. Mend it and put it back as the settings file, or remove it to start "
                                          "anew without the stored passwords; until then no master password is set.")
                                   .arg(heldSalt));
        return false;
    }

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
    store->setMasterKey(masterPasswordDerivedKey(password, newSalt));
    return !store->masterKey().isEmpty();
}
