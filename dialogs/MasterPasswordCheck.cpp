/*
 * Derives keys from typed passwords on a worker thread and answers through signals. start() and
 * startChange() give derive() their passwords and a callback, which runs back on the calling
 * thread once the worker has finished. For a check it leads to onDerived(), which compares the key
 * with what the settings or the key store hold and emits finished(); for a change it emits
 * changeDerived() without judging either key. Until then running_ turns further requests away.
 */
#include "dialogs/MasterPasswordCheck.h"

#include "app/CGlobalConfig.h"
#include "app/MasterKey.h"
#include "app/MasterKeyStore.h"
#include "session/SecretCipher.h"

#include <openssl/crypto.h>

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

QByteArray masterPasswordSetting(const char* key)
{
    CGlobalConfig* config = globalConfig();
    return config ? config->value(key).toByteArray() : QByteArray();
}

const char masterPasswordVerifierKey[] = "application.masterPasswordVerifier";

QByteArray heldMasterKey()
{
    MasterKeyStore* store = MasterKeyStore::installed();
    return store ? store->masterKey() : QByteArray();
}

// data() detaches a shared array first, so other holders of the same bytes keep theirs: wiping
// held in onDerived() leaves the store's key usable.
void wipeBytes(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

} // namespace

MasterPasswordCheck::MasterPasswordCheck(QObject* parent)
    : QObject(parent)
    , slowTimer_(new QTimer(this))
{
    slowTimer_->setSingleShot(true);
    slowTimer_->setInterval(100);
    connect(slowTimer_, &QTimer::timeout, this, &MasterPasswordCheck::slow);
}

bool MasterPasswordCheck::isMasterPasswordChosen()
{
    CGlobalConfig* config = globalConfig();
    // The flag alone is not enough: with an empty fingerprint, which derive() uses as the salt,
    // the answer is false.
    return config && !masterPasswordSetting("application.fingerprint").isEmpty()
        && config->value("application.masterPassword").toBool();
}

bool MasterPasswordCheck::isMasterPasswordSet()
{
    if (!isMasterPasswordChosen())
        return false;
    const MasterKeyStore* store = MasterKeyStore::installed();
    return !masterPasswordSetting(masterPasswordVerifierKey).isEmpty() || !heldMasterKey().isEmpty()
        || (store && store->hasStoredSecrets());
}

bool MasterPasswordCheck::start(const QString& password)
{
    return derive({password}, [this](const QList<QByteArray>& keys) { onDerived(keys.value(0)); });
}

bool MasterPasswordCheck::startChange(const QString& oldPassword, const QString& newPassword)
{
    return derive({oldPassword, newPassword}, [this](const QList<QByteArray>& keys) {
        Q_EMIT changeDerived(keys.value(0), keys.value(1));
    });
}

bool MasterPasswordCheck::derive(const QStringList& passwords, Derived done)
{
    if (running_)
        return false;
    running_ = true;
    const QByteArray salt = masterPasswordSetting("application.fingerprint");
    auto derived = std::make_shared<QList<QByteArray>>();
    QThread* worker = QThread::create([passwords, salt, derived] {
        for (const QString& password : passwords)
            derived->append(deriveMasterKey(password, salt));
    });
    // The check may be destroyed while the thread runs. The callbacks capture its this pointer, so
    // done is called only while self is set.
    QPointer<MasterPasswordCheck> self(this);
    connect(worker, &QThread::finished, worker, [self, derived, done] {
        if (self) {
            self->slowTimer_->stop();
            // Cleared before done, so that a slot reached from it can start the next derivation.
            self->running_ = false;
            done(*derived);
        }
        // Outside the test above, so the keys are wiped even when the check is gone.
        for (QByteArray& key : *derived)
            wipeBytes(key);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    slowTimer_->start();
    worker->start();
    return true;
}

void MasterPasswordCheck::onDerived(const QByteArray& key)
{
    bool accepted = false;
    if (isMasterPasswordSet() && !key.isEmpty()) {
        const QByteArray verifier = masterPasswordSetting(masterPasswordVerifierKey);
        // The first source present decides alone: after a verifier that does not match, the held
        // key is not tried.
        if (!verifier.isEmpty()) {
            accepted = SecretCipher::verifierMatches(key, verifier);
        } else if (QByteArray held = heldMasterKey(); !held.isEmpty()) {
            // CRYPTO_memcmp reads the given length from both buffers, so the sizes must agree
            // first.
            accepted = held.size() == key.size()
                && CRYPTO_memcmp(held.constData(), key.constData(), size_t(key.size())) == 0;
            wipeBytes(held);
        } else {
            // A settings file that lost the verifier: the stored secrets tell.
            const MasterKeyStore* store = MasterKeyStore::installed();
            accepted = store && store->verifyMasterKey(key, false);
        }
    }
    Q_EMIT finished(accepted);
}
