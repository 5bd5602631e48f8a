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
#include "app/SecretServiceKey.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

QString dialogText(const char* text)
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
    busy.setWindowTitle(dialogText("Master Password"));
    busy.setLabelText(dialogText("Deriving the master key..."));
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
    request.title = dialogText("Password");
    request.prompt = dialogText("Please input master password:");
    return PasswordPrompt::ask(request);
}

void warnWrongMasterPassword(QWidget* parent)
{
    writeDebugLog("Master password: the entered password was rejected");
    MessagePromptRequest warning;
    warning.parent = parent;
    warning.level = Tovik::WarningMessage;
    warning.title = dialogText("Master Password");
    warning.text = dialogText("Wrong master password.");
    warning.buttons = Tovik::OkButton;
    MessagePrompt::show(warning);
}

bool askToChooseLostMasterPassword(QWidget* parent)
{
    writeDebugLog("Master password: no verifier and no stored secret to check it on");
    MessagePromptRequest question;
    question.parent = parent;
    question.level = Tovik::WarningMessage;
    question.title = dialogText("Master Password");
    question.text = dialogText("The master password cannot be checked: the settings lost its check value, and no "
                               "stored password is there to try it on. Nothing is stored under it, so choosing it "
                               "anew loses nothing.\n\nChoose the master password anew?");
    question.textFormat = Qt::PlainText;
    question.buttons = Tovik::YesButton | Tovik::NoButton;
    question.defaultButton = Tovik::YesButton;
    return MessagePrompt::show(question) == Tovik::YesButton;
}

QByteArray randomKeyBlock()
{
    QByteArray key(masterKeyLength, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), key.size()) != 1)
        return {};
    return key;
}

} // namespace

// Without a master password the key block is a random one that the desktop's
// Secret Service keeps. Earlier versions sealed the secrets under the key of
// the empty password, which anyone holding the profile can derive: those are
// sealed anew under the kept key, or, where no service runs, still opened but
// never sealed again (nothing new is stored, and the user is told once).
bool SuperApplication::openWithoutMasterPassword(const QByteArray& salt, bool create, QWidget* parent)
{
    MasterKeyStore* store = MasterKeyStore::installed();
    SecretServiceKey::Lookup kept = SecretServiceKey::lookup(salt);
    if (kept.status == SecretServiceKey::Status::Found && kept.key.size() != masterKeyLength) {
        writeDebugLog("Master password: the key in the Secret Service has the wrong length");
        kept.status = SecretServiceKey::Status::Unavailable;
    }
    if (kept.status == SecretServiceKey::Status::Missing) {
        kept.key = randomKeyBlock();
        kept.status = !kept.key.isEmpty() && SecretServiceKey::store(salt, kept.key)
                          ? SecretServiceKey::Status::Found
                          : SecretServiceKey::Status::Unavailable;
    }
    if (kept.status == SecretServiceKey::Status::Found) {
        if (!store->verifyMasterKey(kept.key, true)) {
            QByteArray earlier = masterPasswordDerivedKey(QString(), salt);
            if (!earlier.isEmpty() && !store->replaceMasterKey(earlier, kept.key))
                writeDebugLog("Master password: the stored secrets could not be moved to the Secret Service key");
            OPENSSL_cleanse(earlier.data(), size_t(earlier.size()));
        }
        store->setMasterKey(kept.key);
        OPENSSL_cleanse(kept.key.data(), size_t(kept.key.size()));
        return !store->masterKey().isEmpty();
    }

    QByteArray earlier = masterPasswordDerivedKey(QString(), salt);
    if (!earlier.isEmpty() && store->verifyMasterKey(earlier, true))
        store->setReadOnlyMasterKey(earlier);
    OPENSSL_cleanse(earlier.data(), size_t(earlier.size()));
    if (create) {
        tellPasswordsAreNotStored(parent);
        return false;
    }
    return !store->masterKey().isEmpty();
}

// Once in a run; the profile's salt stands for the profile.
void SuperApplication::tellPasswordsAreNotStored(QWidget* parent)
{
    CGlobalConfig* config = globalConfig();
    const QByteArray salt = config ? config->value("application.fingerprint").toByteArray() : QByteArray();
    if (toldPasswordsAreNotStoredFor_ == salt)
        return;
    toldPasswordsAreNotStoredFor_ = salt;
    MessagePromptRequest notice;
    notice.parent = parent;
    notice.level = Tovik::InfoMessage;
    notice.title = dialogText("Passwords Not Stored");
    notice.text = dialogText("Passwords are not stored: no master password is set, and no Secret Service (the "
                             "desktop's keyring) answered to keep them safe. To store passwords, set a master password "
                             "(Lock Screen, Change Master Password).");
    notice.buttons = Tovik::OkButton;
    MessagePrompt::show(notice);
}

bool SuperApplication::confirmMasterPassword(QWidget* parent)
{
    MasterKeyStore* store = MasterKeyStore::installed();
    CGlobalConfig* config = globalConfig();
    const QByteArray salt = config ? config->value("application.fingerprint").toByteArray() : QByteArray();
    if (salt.isEmpty() || !config->value("application.masterPassword").toBool())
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
    QWidget* parent = activeWindow();
    if (!store->masterKey().isEmpty()) {
        if (!create || !store->masterKeyIsReadOnly())
            return true;
        tellPasswordsAreNotStored(parent);
        return false;
    }

    const QByteArray salt = config->value("application.fingerprint").toByteArray();
    if (!salt.isEmpty()) {
        if (!config->value("application.masterPassword").toBool())
            return openWithoutMasterPassword(salt, create, parent);
        // A settings file that lost the verifier, with no stored secret to try
        // a password on: no answer could be checked, and taking any would let
        // a wrong one in. Nothing is sealed under the old one, so choosing it
        // anew loses nothing.
        if (config->value("application.masterPasswordVerifier").toByteArray().isEmpty() && !store->hasStoredSecrets())
            return create && askToChooseLostMasterPassword(parent) && chooseMasterPassword(salt, create, parent);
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
        MessagePrompt::warning(parent, dialogText("Master Password"),
                               dialogText("The master password's salt is in \"%1\", a settings file that could not be "
                                          "read. Mend it and put it back as the settings file, or remove it to start "
                                          "anew without the stored passwords; until then no master password is set.")
                                   .arg(heldSalt));
        return false;
    }

    return chooseMasterPassword(QByteArray(), create, parent);
}

// First use (no salt yet), or a master password chosen anew under the kept
// salt. Cancelling chooses no master password; the dialog tells the user what
// that means.
bool SuperApplication::chooseMasterPassword(const QByteArray& keptSalt, bool create, QWidget* parent)
{
    MasterKeyStore* store = MasterKeyStore::installed();
    CGlobalConfig* config = globalConfig();
    PasswordPromptRequest request;
    request.kind = PasswordPromptRequest::ChooseMasterPassword;
    request.parent = parent;
    request.title = dialogText("Password");
    request.prompt = dialogText("Please input master password, empty or cancel to disable:");
    const PasswordPromptAnswer answer = PasswordPrompt::ask(request);
    // Without a dialog nobody has read that warning: choosing "no master
    // password" for the user would leave the secrets open behind their back.
    if (!answer.asked)
        return false;
    const QString password = answer.accepted ? answer.password : QString();

    const QVariant oldChoice = config->value("application.masterPassword");
    const QByteArray newSalt = keptSalt.isEmpty() ? createMasterKeySalt() : keptSalt;
    setOption("application.fingerprint", newSalt);
    setOption("application.masterPassword", !password.isEmpty());
    // Secrets encrypted with this key may be stored from now on: the salt must
    // be on disk before they are, not only at quit, or a crash loses them all.
    // When it cannot be written (the failure is reported there) no key is
    // given out, and the salt is taken back so that a later request asks anew.
    if (!config->saveSettings()) {
        writeDebugLog("Master password: the new salt could not be saved; no key was made");
        if (keptSalt.isEmpty())
            setOption("application.fingerprint", QVariant());
        setOption("application.masterPassword", oldChoice);
        return false;
    }
    if (password.isEmpty())
        return openWithoutMasterPassword(newSalt, create, parent);
    store->setMasterKey(masterPasswordDerivedKey(password, newSalt));
    return !store->masterKey().isEmpty();
}
