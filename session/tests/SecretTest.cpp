/*
 * Tests the sealing of secrets and the master password that guards them. The cipher tests derive a
 * key block from a password, seal objects or text with it and open them again, once with another
 * implementation. The store tests write a profile first, settings and where needed a sessions
 * file, and only then load the store, which judges passwords against what it finds there. Changing
 * the password must reseal everything or, if the write fails, leave everything as it was.
 */
#include "StoreFixture.h"

#include "app/CGlobalConfig.h"
#include "app/JsonFile.h"
#include "app/MasterKey.h"
#include "session/SecretCipher.h"
#include "session/SessionFields.h"
#include "session/SessionList.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/prctl.h>

namespace test_SecretTest {

namespace {

// The same salt goes into the settings and into the keys derived here, so a key made by a test
// equals the one the store derives from that password.
const QByteArray salt = "qjt73ZjsRK8fOVu9X38npc2VadeU0DJ0cyO/SxUh++dyWHWmi0QKvfBVneUBW6+HO7nAHK5j7OqTrVR6c5dBbg==";

Json::Value credentials(const char* password)
{
    Json::Value object(Json::objectValue);
    object["Password"] = password;
    return object;
}

TEST(SecretCipher, RoundTripWithFreshNonces)
{
    const QByteArray key = deriveMasterKey("pw", salt);
    ASSERT_EQ(key.size(), masterKeyLength);
    Json::Value first = credentials("hunter2");
    Json::Value second = credentials("hunter2");
    const QString a = SecretCipher::encryptJsonObject(first, key);
    const QString b = SecretCipher::encryptJsonObject(second, key);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains("hunter2"));
    // Sealing writes a uuidSalt member into the object it is given. The object read back below
    // therefore equals the changed one, not the bare credentials.
    EXPECT_TRUE(first["uuidSalt"].asString().size() == 38);

    Json::Value back;
    ASSERT_TRUE(SecretCipher::decryptJsonObject(a, key, &back));
    EXPECT_EQ(back, first);

    // A wrong key, a flipped bit anywhere and foreign texts are all refused.
    EXPECT_FALSE(SecretCipher::decryptJsonObject(a, deriveMasterKey("other", salt), &back));
    QByteArray raw = QByteArray::fromBase64(a.toLatin1());
    // Steps of seven reach every part of the sealed bytes: index 0 is the version byte, 7 lies in
    // the nonce, and 14 and up in the ciphertext and its tag.
    for (int i = 0; i < raw.size(); i += 7) {
        QByteArray tampered = raw;
        tampered[i] = char(tampered[i] ^ 0x01);
        EXPECT_FALSE(SecretCipher::decryptJsonObject(QString::fromLatin1(tampered.toBase64()), key, &back)) << i;
    }
    // "AAAA" is valid base64, but its three bytes are too few even for the version byte and the
    // nonce.
    for (const char* foreign : {"", "plain text", "not base64 !!", "AAAA"})
        EXPECT_FALSE(SecretCipher::decryptJsonObject(foreign, key, &back)) << foreign;
    // A key block that is too short gives an empty result, so callers have to check for an empty
    // string before they store it.
    EXPECT_TRUE(SecretCipher::encryptSecret("x", QByteArray(16, 'k')).isEmpty()) << "short key block";
}

TEST(SecretCipher, ReadableByAnIndependentImplementation)
{
    // The stored form is plain AES-256-GCM: check it against Python's library,
    // so that a mistake shared by our encrypt and decrypt cannot hide.
    QProcess probe;
    // Importing the package alone first tells a missing tool apart from a wrong cipher.
    // waitForFinished is also false when python3 cannot be started at all.
    probe.start("python3", {"-c", "import cryptography"});
    ASSERT_TRUE(probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        << "python3 with the cryptography package is missing (scripts/setup installs it)";

    const QByteArray key = deriveMasterKey("", salt);
    const QString sealed = SecretCipher::encryptSecret("secret bytes", key);
    // The layout is one version byte of value 1, a nonce of 12 bytes, then the ciphertext with its
    // 16-byte tag. The version byte is also passed as additional data, so it is authenticated too.
    // The 12 bytes of "secret bytes" give 1 + 12 + 12 + 16 = 41 bytes before base64.
    const char* script = "import sys,base64\n"
                         "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                         "key=bytes.fromhex(sys.argv[1]); raw=base64.b64decode(sys.argv[2])\n"
                         "assert raw[0]==1\n"
                         "sys.stdout.write(AESGCM(key).decrypt(raw[1:13], raw[13:], raw[:1]).decode())\n";
    QProcess python;
    // Only the first 32 bytes of the key block are the AES key; the whole block would be too long
    // for AES-256.
    python.start("python3", {"-c", script, QString::fromLatin1(key.left(32).toHex()), sealed});
    ASSERT_TRUE(python.waitForFinished(30000));
    // Checked before the output, so that a failed decryption shows Python's own error text.
    EXPECT_EQ(python.readAllStandardError(), QByteArray());
    EXPECT_EQ(python.readAllStandardOutput(), QByteArray("secret bytes"));
}

// Builds the profile a store is loaded from. Settings and sessions have to be written before
// loadStore, since the tests judge the store by what it read from them.
class MasterPasswordStoreTest : public StoreFixture {
protected:
    void useSettings(bool masterPassword, const QByteArray& verifier = QByteArray())
    {
        QByteArray text = "{ \"application.fingerprint\": \"" + salt + "\", \"application.masterPassword\": " +
                          (masterPassword ? "true" : "false");
        // With no verifier the setting is left out altogether instead of being stored as an empty
        // text.
        if (!verifier.isEmpty())
            text += ", \"application.masterPasswordVerifier\": \"" + verifier + "\"";
        profile_.writeUser("user.config", text + " }");
        profile_.reload();
    }
    static QByteArray keyFor(const QString& password) { return deriveMasterKey(password, salt); }

    // One session with a login sealed under the password, one with a damaged secret first.
    void writeSecrets(const QString& password)
    {
        Json::Value login = credentials("hunter2");
        Json::Value sessions(Json::arrayValue);
        Json::Value damaged = session("d", "damaged");
        // This text is no sealed secret, so no key opens it. Standing first, it makes the store go
        // on to the next secret instead of judging the password by this one.
        damaged["session.autoLogin"] = "bm90IGEgc2VjcmV0";
        damaged["session.proxyPassword"] = "";
        sessions.append(damaged);
        Json::Value web = session("w", "web");
        web["session.autoLogin"] = SecretCipher::encryptJsonObject(login, keyFor(password)).toStdString();
        // A setting that is no secret, there to show that a password change leaves such values
        // alone.
        web["ssh.x11"] = true;
        sessions.append(web);
        writeSessions(renderJson(sessions));
    }
};

TEST_F(MasterPasswordStoreTest, WithoutSecretsTheSettingAndThenTheVerifierDecide)
{
    // With the master password switched off, the empty password is the right one and any other is
    // wrong.
    const struct {
        bool masterPassword;
        const char* candidate;
        bool accepted;
    } cases[] = {
        {false, "", true},
        {false, "anything", false},
        // No verifier and no secret: nothing tells a right password from a
        // wrong one, so none is let in.
        {true, "anything", false},
        {true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidate);
        useSettings(c.masterPassword);
        EXPECT_EQ(loadStore().verifyMasterPassword(c.candidate), c.accepted);
        EXPECT_FALSE(store_->hasStoredSecrets());
    }

    // A key block already held that the candidate does not give: refused.
    useSettings(true);
    CTerminalConfig& store = loadStore();
    store.setMasterKey(keyFor("right"));
    // Accepting a key stores its verifier: from then on only that password passes.
    CTerminalConfig& later = loadStore();
    EXPECT_TRUE(later.verifyMasterPassword("right"));
    EXPECT_FALSE(later.verifyMasterPassword("wrong"));
    EXPECT_FALSE(later.verifyMasterPassword(""));
    // Up to here the verifier might exist only in the loaded settings; after a reload it has to
    // come from the profile.
    profile_.reload();
    EXPECT_FALSE(loadStore().verifyMasterPassword("wrong")) << "the verifier was saved";
    // The stored verifier must not give away the password itself.
    EXPECT_FALSE(globalConfig()->value("application.masterPasswordVerifier").toByteArray().contains("right"));
}

// A key handed to the store from anywhere (the desktop's keyring gives one
// that was never derived here) keeps the process out of core dumps.
TEST_F(MasterPasswordStoreTest, AHeldKeyKeepsTheProcessOutOfCoreDumps)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        useSettings(false);
        CTerminalConfig& store = loadStore();
        // The flag belongs to the whole process and stays cleared once a key was held. Without
        // setting it back to 1, the second pass would succeed even if its call did nothing.
        ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
        if (readOnly)
            store.setReadOnlyMasterKey(QByteArray(masterKeyLength, 'k'));
        else
            store.setMasterKey(QByteArray(masterKeyLength, 'k'));
        EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    }
}

TEST_F(MasterPasswordStoreTest, StoredSecretsDecide)
{
    const struct {
        const char* password;
        bool masterPassword;
    } setups[] = {{"master", true}, {"", false}};
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.password);
        // A stale verifier of another password must not override the secrets.
        useSettings(setup.masterPassword, SecretCipher::passwordVerifier(keyFor("stale")));
        writeSecrets(setup.password);
        CTerminalConfig& store = loadStore();
        EXPECT_TRUE(store.verifyMasterPassword(setup.password)) << "through the second, valid secret";
        EXPECT_FALSE(store.verifyMasterPassword("wrong"));
        // The settings hold a verifier that matches "stale", yet the secrets do not open with it,
        // and they have the last word.
        EXPECT_FALSE(store.verifyMasterPassword("stale"));

        Json::Value login;
        const QString sealed = SessionFields::text(*store.findSession("w"), "session.autoLogin");
        ASSERT_TRUE(SecretCipher::decryptJsonObject(sealed, keyFor(setup.password), &login));
        EXPECT_EQ(login["Password"], "hunter2");
        // The sessions file as text must hold the login in sealed form only.
        EXPECT_FALSE(readSessions().contains("hunter2"));
    }
}

TEST_F(MasterPasswordStoreTest, ChangeReencryptsEverySecret)
{
    useSettings(true);
    writeSecrets("old");
    CTerminalConfig& store = loadStore();
    const QByteArray before = readSessions();

    QString failure;
    EXPECT_FALSE(store.changeMasterPassword("wrong", "new", &failure));
    EXPECT_FALSE(failure.isEmpty());
    // Changing to the same password counts as success. The failure text is optional, so this call
    // leaves it out.
    EXPECT_TRUE(store.changeMasterPassword("old", "old"));
    EXPECT_EQ(readSessions(), before) << "the same password writes nothing";

    ASSERT_TRUE(store.changeMasterPassword("old", "new", &failure)) << failure.toStdString();
    EXPECT_EQ(store.masterKey(), keyFor("new"));
    // A secret that the old key cannot open cannot be sealed again either, so it is removed, and
    // so is the empty proxy password. The session itself and its label stay.
    const Json::Value* damaged = store.findSession("d");
    EXPECT_FALSE(damaged->isMember("session.autoLogin"));
    EXPECT_FALSE(damaged->isMember("session.proxyPassword"));
    EXPECT_EQ(SessionFields::text(*damaged, "session.label"), "damaged");
    Json::Value login;
    ASSERT_TRUE(SecretCipher::decryptJsonObject(SessionFields::text(*store.findSession("w"), "session.autoLogin"),
                                                keyFor("new"), &login));
    EXPECT_EQ(login["Password"], "hunter2");
    EXPECT_TRUE((*store.findSession("w"))["ssh.x11"].asBool());

    profile_.reload();
    CTerminalConfig& reloaded = loadStore();
    EXPECT_TRUE(reloaded.verifyMasterPassword("new"));
    EXPECT_FALSE(reloaded.verifyMasterPassword("old"));
    EXPECT_TRUE(globalConfig()->value("application.masterPassword").toBool());

    // To no password at all.
    ASSERT_TRUE(reloaded.changeMasterPassword("new", ""));
    profile_.reload();
    EXPECT_FALSE(globalConfig()->value("application.masterPassword").toBool());
    EXPECT_TRUE(loadStore().verifyMasterPassword(""));
}

TEST_F(MasterPasswordStoreTest, FailedWriteKeepsTheOldPasswordAndSecrets)
{
    useSettings(true);
    writeSecrets("old");
    CTerminalConfig& store = loadStore();
    const QByteArray sessionsBefore = store.userSessions()->render();
    const QByteArray fileBefore = readSessions();

    const QString folder = profile_.profileFolder() + "/terminal";
    const QString moved = profile_.profileFolder() + "/terminal-moved";
    ASSERT_TRUE(QDir().rename(folder, moved));
    // A plain file under the folder's name makes every path below it fail, even for a user whom
    // file permissions would not stop.
    ASSERT_TRUE(TestSupport::writeFile(folder, "in the way"));
    QString failure;
    EXPECT_FALSE(store.changeMasterPassword("old", "new", &failure));
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(store.userSessions()->render(), sessionsBefore);
    // No key was held before the change, so a failed one must not leave the new key behind.
    EXPECT_TRUE(store.masterKey().isEmpty());
    // The folder has to be back in place before the sessions file can be compared with its former
    // content.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(moved, folder));
    EXPECT_EQ(readSessions(), fileBefore);
    EXPECT_TRUE(store.verifyMasterPassword("old"));
    EXPECT_FALSE(store.verifyMasterPassword("new"));
}

TEST_F(MasterPasswordStoreTest, ChangeIsRefusedWhileTheSessionsFileIsDamaged)
{
    useSettings(true);
    // The JSON breaks off in the middle of a value, so the store cannot know which secrets the
    // file holds.
    writeSessions("[{\"session.autoLogin\": ");
    CTerminalConfig& store = loadStore();
    QString failure;
    EXPECT_FALSE(store.changeMasterPassword("old", "new", &failure));
    // No secret confirms "old" here, so the change might also fail over the password. Comparing
    // the text shows that the damaged file was the reason given.
    EXPECT_EQ(failure, store.sessionsFileProblem());
}

} // namespace

} // namespace test_SecretTest
