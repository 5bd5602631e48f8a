// The session's algorithm orders as the library's preferences.
#include "transport/SshBridge.h"

#include "transport/SshException.h"
#include "transport/SshHandle.h"

#include <libssh/libssh.h>

namespace {

struct AlgorithmKey {
    const char* key;
    const char* what; // for the message when nothing in the list is usable
    ssh_options_e codes[2];
    int codeCount;
};

const AlgorithmKey kAlgorithmKeys[] = {
    {"ssh.ciphers", "cipher", {SSH_OPTIONS_CIPHERS_C_S, SSH_OPTIONS_CIPHERS_S_C}, 2},
    {"ssh.keyExchange", "key exchange", {SSH_OPTIONS_KEY_EXCHANGE, SSH_OPTIONS_KEY_EXCHANGE}, 1},
    {"ssh.macHashes", "MAC hash", {SSH_OPTIONS_HMAC_C_S, SSH_OPTIONS_HMAC_S_C}, 2},
    {"ssh.publicKeys", "host key type", {SSH_OPTIONS_HOSTKEYS, SSH_OPTIONS_HOSTKEYS}, 1},
};

// The stored orders always hold every name the settings pages know, among
// them algorithms that are broken or weak. The orders choose preference only:
// these stay off, as the library and current clients leave them by default.
const char* const kLegacyAlgorithms[] = {
    "3des-cbc", "blowfish-cbc", "aes128-cbc", "aes192-cbc", "aes256-cbc",
    "diffie-hellman-group1-sha1", "diffie-hellman-group14-sha1", "diffie-hellman-group-exchange-sha1",
    "hmac-md5", "hmac-md5-96", "hmac-md5-etm@openssh.com", "hmac-md5-96-etm@openssh.com",
    "hmac-sha1-96", "hmac-sha1-96-etm@openssh.com",
    "ssh-dss", "ssh-dss-cert-v01@openssh.com", "ssh-rsa", "ssh-rsa-cert-v01@openssh.com",
};

// The order a session without an order of its own uses, as its settings
// page lists it: AES-GCM first, which processors with AES instructions run
// at a fraction of the cost of the others, on the server's side too.
const char* const kDefaultCiphers[] = {
    "aes256-gcm@openssh.com", "aes128-gcm@openssh.com", "aes256-ctr", "aes192-ctr", "aes128-ctr", "aes256-cbc",
    "aes192-cbc", "aes128-cbc", "blowfish-cbc", "3des-cbc", "chacha20-poly1305@openssh.com",
};

bool isLegacy(const QByteArray& name)
{
    for (const char* legacy : kLegacyAlgorithms) {
        if (name == legacy)
            return true;
    }
    return false;
}

QList<QByteArray> namesOf(const QVariant& value)
{
    QStringList parts;
    if (value.type() == QVariant::StringList || value.type() == QVariant::List)
        parts = value.toStringList();
    else
        parts = value.toString().split(QLatin1Char(','));
    QList<QByteArray> names;
    for (const QString& part : parts) {
        const QByteArray name = part.trimmed().toUtf8();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// Whether this library build accepts the name for the option.
bool libraryKnows(ssh_options_e code, const QByteArray& name)
{
    ssh_session probe = ssh_new();
    if (!probe)
        return false;
    const bool known = ssh_options_set(probe, code, name.constData()) == SSH_OK;
    ssh_free(probe);
    return known;
}

} // namespace

QStringList SshBridge::defaultCipherOrder()
{
    QStringList names;
    for (const char* name : kDefaultCiphers)
        names << QString::fromLatin1(name);
    return names;
}

void SshBridge::applyAlgorithms()
{
    for (const AlgorithmKey& entry : kAlgorithmKeys) {
        const auto it = options_.constFind(QString::fromLatin1(entry.key));
        QList<QByteArray> names = it == options_.cend() ? QList<QByteArray>() : namesOf(it.value());
        // Without an order of its own a session has the default one; the
        // other kinds keep the library's, which puts the host key types
        // already known for the server first.
        if (names.isEmpty() && entry.codes[0] == SSH_OPTIONS_CIPHERS_C_S)
            names = namesOf(defaultCipherOrder());
        if (names.isEmpty())
            continue;
        // Names this build lacks are passed over, since the pages list names
        // for any build; a list without one usable name is refused.
        QList<QByteArray> usable;
        for (const QByteArray& name : names) {
            if (!isLegacy(name) && libraryKnows(entry.codes[0], name))
                usable << name;
        }
        if (usable.isEmpty()) {
            throw Ssh::Exception(-1, QByteArray("No ") + entry.what + " in the session's list is supported: "
                    + names.join(','));
        }
        const QByteArray joined = usable.join(',');
        for (int i = 0; i < entry.codeCount; ++i)
            handle_->setSshOption(entry.codes[i], joined.constData());
    }
}
