#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The key block that encrypts the session store's secrets, and the salt it is
// derived with. Neither the password nor the key block may ever reach the log.

// Length of the key block: 32 bytes of cipher key, then 16 bytes of IV.
constexpr int masterKeyLength = 48;

// PBKDF2 over HMAC-SHA3-512, 100000 rounds, 48 bytes. The password is used as
// UTF-8; the salt exactly as stored (the Base64 text, not its decoding), so a
// profile's stored secrets stay readable. Empty only when the crypto library
// fails, which callers treat as "no key".
QByteArray deriveMasterKey(const QString& password, const QByteArray& salt);

// Called before a key block or a secret it opens is in memory: from then on
// the process gives no core dump and other processes of the user cannot read
// its memory. Wipes reach the key's own buffers, not the copies the heap and
// the toolkit leave behind, so the whole process is kept out. Stays so for
// the rest of the run.
void keepSecretsOutOfCoreDumps();

// A new salt from the system's cryptographically secure generator.
QByteArray createMasterKeySalt();
// The salt for one random number: its decimal text hashed with SHA-512, in
// Base64 (88 characters). Apart from createMasterKeySalt so that the form can
// be checked.
QByteArray masterKeySaltFromNumber(uint64_t number);
