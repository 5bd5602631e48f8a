/*
 * Seals and opens byte strings with authenticated encryption, and builds the Base64 text form, the
 * JSON form and the password verifier around that. encryptJsonObject goes through encryptSecret to
 * seal, and decryptJsonObject through decryptSecret to open. Those two text functions check the
 * key block's size first, because seal and open hand OpenSSL a bare pointer to it. Failure is an
 * empty result or false, and output parameters are written only on success.
 */
#include "session/SecretCipher.h"

#include "app/MasterKey.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <QUuid>

#include <memory>
#include <sstream>

namespace {

constexpr char formatGcm = 0x01;
constexpr int keyLength = 32;
constexpr int nonceLength = 12;
constexpr int tagLength = 16;
// The ciphertext starts at offset 1 + 12 = 13.
constexpr int headerLength = 1 + nonceLength;

// Stored verifiers depend on these exact bytes; with another text none of them would match again.
const char verifierText[] = "Ardvane master password verifier 1";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// data() detaches a shared array first, so writing through this pointer cannot change another
// copy.
unsigned char* bytesOf(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

bool usableKeyBlock(const QByteArray& keyBlock)
{
    return keyBlock.size() == masterKeyLength;
}

// The format byte is authenticated too, so a text cannot be passed off under
// another format later.
bool seal(const QByteArray& plaintext, const QByteArray& keyBlock, QByteArray* sealed)
{
    // GCM does not pad, so the ciphertext is as long as the plaintext: 20 bytes seal to 13 + 20 +
    // 16 = 49.
    QByteArray out(headerLength + plaintext.size() + tagLength, '\0');
    out[0] = formatGcm;
    unsigned char* nonce = bytesOf(out) + 1;
    // Two texts sealed with the same key and nonce would break GCM's protection, so without random
    // bytes nothing is sealed.
    if (RAND_bytes(nonce, nonceLength) != 1)
        return false;

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int total = 0;
    // The order matters: the cipher first, then the nonce length, then key and nonce together. The
    // last call has no output buffer, which makes OpenSSL take the format byte as associated data,
    // covered by the tag but not encrypted.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytesOf(keyBlock), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytesOf(out), 1) != 1)
        return false;
    unsigned char* cipher = bytesOf(out) + headerLength;
    if (EVP_EncryptUpdate(context.get(), cipher, &length, bytesOf(plaintext), plaintext.size()) != 1)
        return false;
    total = length;
    if (EVP_EncryptFinal_ex(context.get(), cipher + total, &length) != 1)
        return false;
    total += length;
    // The tag exists only after the final call. It goes directly behind the ciphertext, into the
    // 16 bytes reserved for it.
    if (total != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength, cipher + total) != 1)
        return false;
    *sealed = out;
    return true;
}

bool open(const QByteArray& sealed, const QByteArray& keyBlock, QByteArray* plaintext)
{
    // The shortest valid text is 13 + 16 = 29 bytes, an empty secret; this check keeps
    // cipherLength from going negative.
    if (sealed.size() < headerLength + tagLength || sealed[0] != formatGcm)
        return false;
    const int cipherLength = sealed.size() - headerLength - tagLength;
    const unsigned char* nonce = bytesOf(sealed) + 1;
    const unsigned char* cipher = bytesOf(sealed) + headerLength;
    QByteArray tag = sealed.right(tagLength);
    QByteArray out(cipherLength, '\0');

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int total = 0;
    // These steps mirror seal, the associated format byte included; leaving that byte out would
    // make the tag check fail for every text.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytesOf(keyBlock), nonce) != 1 ||
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytesOf(sealed), 1) != 1 ||
        EVP_DecryptUpdate(context.get(), bytesOf(out), &length, cipher, cipherLength) != 1)
        return false;
    total = length;
    // The tag is compared only in the final call, so until then out holds unverified plaintext. On
    // failure it is wiped and the caller's array is left untouched.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, bytesOf(tag)) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytesOf(out) + total, &length) != 1) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return false;
    }
    total += length;
    out.resize(total);
    *plaintext = out;
    return true;
}

QByteArray compactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return QByteArray::fromStdString(Json::writeString(builder, value));
}

} // namespace

namespace SecretCipher {

QString encryptSecret(const QByteArray& plaintext, const QByteArray& keyBlock)
{
    // OpenSSL reads 32 bytes from the start of the block whatever its size, so a shorter block
    // must not compile.
    static_assert(keyLength <= masterKeyLength, "the cipher key is the start of the key block");
    QByteArray sealed;
    if (!usableKeyBlock(keyBlock) || !seal(plaintext, keyBlock, &sealed))
        return QString();
    return QString::fromLatin1(sealed.toBase64());
}

bool decryptSecret(const QString& text, const QByteArray& keyBlock, QByteArray* plaintext)
{
    if (!usableKeyBlock(keyBlock) || text.isEmpty())
        return false;
    // Strict decoding: a stray character refuses the text here instead of being skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && open(*decoded, keyBlock, plaintext);
}

QString encryptJsonObject(Json::Value& object, const QByteArray& keyBlock)
{
    // This changes the caller's object and replaces a salt it already holds.
    object["uuidSalt"] = QUuid::createUuid().toString(QUuid::WithBraces).toStdString();
    QByteArray plaintext = compactJson(object);
    const QString sealed = encryptSecret(plaintext, keyBlock);
    // The JSON text holds the secrets in the clear, so its buffer is overwritten before it is
    // freed.
    OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
    return sealed;
}

bool decryptJsonObject(const QString& text, const QByteArray& keyBlock, Json::Value* object)
{
    QByteArray plaintext;
    if (!decryptSecret(text, keyBlock, &plaintext))
        return false;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    const bool ok = reader->parse(plaintext.constData(), plaintext.constData() + plaintext.size(), &parsed, &errors) &&
                    parsed.isObject();
    OPENSSL_cleanse(plaintext.data(), size_t(plaintext.size()));
    // A null object is allowed and only tests whether the text opens.
    if (ok && object)
        *object = parsed;
    return ok;
}

QByteArray passwordVerifier(const QByteArray& keyBlock)
{
    if (!usableKeyBlock(keyBlock))
        return QByteArray();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The HMAC is keyed with the whole block, not just the cipher's 32 bytes, and leaves out the
    // text's terminating null. The 32-byte digest becomes 44 Base64 characters.
    if (!HMAC(EVP_sha256(), keyBlock.constData(), keyBlock.size(), reinterpret_cast<const unsigned char*>(verifierText),
              sizeof(verifierText) - 1, digest, &length))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toBase64();
}

bool verifierMatches(const QByteArray& keyBlock, const QByteArray& storedVerifier)
{
    const QByteArray candidate = passwordVerifier(keyBlock);
    // An unusable key block gives an empty candidate, which without the first test would match an
    // empty stored verifier. The sizes must agree before the comparison, as it reads the same
    // number of bytes from both.
    return !candidate.isEmpty() && candidate.size() == storedVerifier.size() &&
           CRYPTO_memcmp(candidate.constData(), storedVerifier.constData(), size_t(candidate.size())) == 0;
}

} // namespace SecretCipher
