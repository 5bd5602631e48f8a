#pragma once

#include <QByteArray>

// The key block of the stored secrets while no master password is set, kept in
// the desktop's Secret Service (its keyring) under the profile's salt, never
// in the profile: a key there would open the secrets for anyone who can read
// the profile. Only a session bus that is already there is used; none is
// started for it. The calls wait on a worker thread while the GUI thread goes
// on painting (the keyring may ask the user to unlock it), but only for a few
// seconds: a call not answered by then counts as no service, is logged, and
// ends alone later. GUI thread only.
class SecretServiceKey {
public:
    enum class Status {
        Found,
        Missing,     // the service runs and holds no key for this profile
        Unavailable, // no service, or it failed or did not answer in time
    };

    struct Lookup {
        Status status = Status::Unavailable;
        QByteArray key;
    };

    static Lookup lookup(const QByteArray& profileSalt);
    // True once the service holds the key.
    static bool store(const QByteArray& profileSalt, const QByteArray& key);
};
