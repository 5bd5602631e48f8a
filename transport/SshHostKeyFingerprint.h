#pragma once

#include <QByteArray>

struct ssh_session_struct;

// The server's host key as `ssh-keygen -l` shows it: "SHA256:" followed by the
// Base64 of the key's SHA-256 digest without its padding. Users compare keys
// in this form; the colon-separated SHA-1 and MD5 forms stay for older
// records. Throws Ssh::Exception (-1, "Failed to get public key from server.")
// when the session has no server key or the digest cannot be made.
QByteArray sha256HostKeyFingerprint(ssh_session_struct* session);
