/*
 * Derives the key block with OpenSSL's PBKDF2 and makes the salt text that goes into it. The
 * derivation shuts off core dumps before it copies the password.
 */
#include "app/MasterKey.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <sys/prctl.h>

namespace {

// Part of the stored format: another count gives another key, and existing secrets would no longer
// open.
constexpr int derivationRounds = 100000;

} // namespace

void keepSecretsOutOfCoreDumps()
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

QByteArray deriveMasterKey(const QString& password, const QByteArray& salt)
{
    keepSecretsOutOfCoreDumps();
    QByteArray passwordBytes = password.toUtf8();
    QByteArray key(masterKeyLength, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(passwordBytes.constData(), passwordBytes.size(),
                                     reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(),
                                     derivationRounds, EVP_sha3_512(), key.size(),
                                     reinterpret_cast<unsigned char*>(key.data()));
    // The UTF-8 copy is ours alone (detached by toUtf8): wipe it before it is freed.
    OPENSSL_cleanse(passwordBytes.data(), static_cast<size_t>(passwordBytes.size()));
    if (ok != 1) {
        // A failed call may leave part of a key in the buffer, so it is wiped before the empty
        // result is returned.
        OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
        return {};
    }
    return key;
}

QByteArray createMasterKeySalt()
{
    return masterKeySaltFromNumber(QRandomGenerator::system()->generate64());
}

QByteArray masterKeySaltFromNumber(uint64_t number)
{
    // The number 7 is hashed as the text "7", not as eight raw bytes.
    return QCryptographicHash::hash(QByteArray::number(static_cast<qulonglong>(number)), QCryptographicHash::Sha512)
        .toBase64();
}
