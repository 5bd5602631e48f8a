/*
 * Takes the server's key from libssh, hashes it and encodes the digest as text; a failed step
 * leaves the text empty, which becomes the exception at the end.
 */
#include "transport/SshHostKeyFingerprint.h"

#include "transport/SshException.h"

#include <libssh/libssh.h>

QByteArray sha256HostKeyFingerprint(ssh_session_struct* session)
{
    QByteArray result;
    ssh_key key = nullptr;
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (session && ssh_get_server_publickey(session, &key) == SSH_OK
        && ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
        const QByteArray digest(reinterpret_cast<const char*>(hash), int(length));
        result = "SHA256:" + digest.toBase64(QByteArray::OmitTrailingEquals);
    }
    // Runs after a failure too, when either pointer may still be null.
    ssh_key_free(key);
    ssh_clean_pubkey_hash(&hash);
    if (result.isEmpty())
        throw Ssh::Exception(-1, "Failed to get public key from server.");
    return result;
}
