#pragma once

#include <QByteArray>
#include <QString>

namespace Json {
class Value;
}

// The stored secrets of saved sessions ("session.autoLogin",
// "session.proxyPassword") and the check of the master password.
//
// A secret is sealed with AES-256-GCM under the first 32 bytes of the master
// key block, with a fresh random nonce each time, so a damaged or foreign text
// is refused by its tag instead of decrypting to noise. Stored form: Base64 of
// a format byte, the 12-byte nonce, the ciphertext and the 16-byte tag.
//
// Nothing here logs; callers must not log what goes in or comes out either.
namespace SecretCipher {

// Empty when the key block is not 48 bytes or the crypto library fails.
QString encryptSecret(const QByteArray& plaintext, const QByteArray& keyBlock);
// False when the text is not a secret sealed under this key block.
bool decryptSecret(const QString& text, const QByteArray& keyBlock, QByteArray* plaintext);

// Adds "uuidSalt" (a new uuid with braces) to the object, as the stored form
// always carried it, and seals the object's compact JSON text.
QString encryptJsonObject(Json::Value& object, const QByteArray& keyBlock);
// False unless the text decrypts and its plaintext is a JSON object.
bool decryptJsonObject(const QString& text, const QByteArray& keyBlock, Json::Value* object);

// What the global settings keep to recognise the master password when no
// stored secret exists to try it on: an HMAC of a fixed text under the key
// block, which is itself the output of the slow salted derivation. Base64.
QByteArray passwordVerifier(const QByteArray& keyBlock);
// Compares in constant time.
bool verifierMatches(const QByteArray& keyBlock, const QByteArray& storedVerifier);

} // namespace SecretCipher
