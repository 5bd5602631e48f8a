#pragma once

#include "app/CGlobalConfig.h"
#include "app/MasterKey.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>

// What the master-password request needs of the session store: the in-memory
// key block and a check of a candidate password against the stored secrets.
// The session store implements it and installs itself; until then (and in
// tests) an InMemoryMasterKeyStore stands in. GUI thread only.
class MasterKeyStore {
public:
    virtual ~MasterKeyStore() = default;

    // Empty until the master password has been given in this run.
    virtual QByteArray masterKey() const = 0;
    virtual void setMasterKey(const QByteArray& key) = 0;
    // A key block that only opens what an earlier version stored without a
    // master password, under a key that anyone can derive from the profile:
    // nothing new is sealed with it. setMasterKey ends that.
    virtual void setReadOnlyMasterKey(const QByteArray& key) = 0;
    virtual bool masterKeyIsReadOnly() const = 0;
    // Seals every stored secret anew under newKey (both keys stand for no
    // master password) and holds it; false, with nothing changed, when oldKey
    // does not open them or they cannot be written.
    virtual bool replaceMasterKey(const QByteArray& oldKey, const QByteArray& newKey) = 0;
    // True when the stored secrets decrypt with the key derived from this
    // password and the current salt. Leaves the key block as it is. It
    // derives on the calling thread: the request uses verifyMasterKey.
    virtual bool verifyMasterPassword(const QString& password) const = 0;
    // The same check with the key already derived (deriveMasterKey with the
    // "application.fingerprint" salt), so that the request can derive it once
    // and off the GUI thread; emptyPassword tells whether the password was.
    virtual bool verifyMasterKey(const QByteArray& key, bool emptyPassword) const = 0;
    // Stored secrets are there to try a candidate password on. Without them
    // and without the stored verifier nothing tells a right master password
    // from a wrong one.
    virtual bool hasStoredSecrets() const = 0;

    // The store the request works on; null while none is installed. The
    // caller keeps ownership; install null before destroying it.
    static MasterKeyStore* installed() { return slot(); }
    static void install(MasterKeyStore* store) { slot() = store; }

private:
    static MasterKeyStore*& slot()
    {
        static MasterKeyStore* store = nullptr;
        return store;
    }
};

// A key block held in memory and a check of derived keys handed in by the
// owner. Without a check every key passes: there are no stored secrets to
// test it on.
class InMemoryMasterKeyStore : public MasterKeyStore {
public:
    using Verifier = std::function<bool(const QByteArray& key, bool emptyPassword)>;

    explicit InMemoryMasterKeyStore(Verifier verifier = {})
        : verifier_(std::move(verifier))
    {
    }

    QByteArray masterKey() const override { return key_; }
    void setMasterKey(const QByteArray& key) override
    {
        key_ = key;
        readOnly_ = false;
    }
    void setReadOnlyMasterKey(const QByteArray& key) override
    {
        key_ = key;
        readOnly_ = true;
    }
    bool masterKeyIsReadOnly() const override { return readOnly_; }
    bool replaceMasterKey(const QByteArray& oldKey, const QByteArray& newKey) override
    {
        if (!verifyMasterKey(oldKey, true))
            return false;
        setMasterKey(newKey);
        return true;
    }
    bool verifyMasterPassword(const QString& password) const override
    {
        CGlobalConfig* config = globalConfig();
        const QByteArray salt = config ? config->value("application.fingerprint").toByteArray() : QByteArray();
        return verifyMasterKey(deriveMasterKey(password, salt), password.isEmpty());
    }
    bool verifyMasterKey(const QByteArray& key, bool emptyPassword) const override
    {
        return !verifier_ || verifier_(key, emptyPassword);
    }
    // The owner's check stands for the stored secrets.
    bool hasStoredSecrets() const override { return bool(verifier_); }

private:
    Verifier verifier_;
    QByteArray key_;
    bool readOnly_ = false;
};
