#pragma once

#include <QByteArray>
#include <QString>

// Removes the first line of "known_hosts" in folder (which ends with a
// separator) whose host field, the text before its first space, equals host
// exactly. The file is replaced whole through a new file and a rename, so a
// failure half-way leaves the old file as it was. 0 on success, -1 when the
// file cannot be read or replaced.
int removeKnownHostEntry(const QString& folder, const QByteArray& host);

// The SHA256 fingerprint ("SHA256:" and the unpadded Base64 of the digest, as
// `ssh-keygen -l` shows it) of the key on the line that removeKnownHostEntry
// would remove for host: the key the user trusted before. Empty when there is
// no such line or its key is not Base64.
QByteArray knownHostKeySha256(const QString& folder, const QByteArray& host);
