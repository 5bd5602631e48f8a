// Stored passwords without a master password, on the program's own store: the
// key of the empty password (earlier versions) opens what was stored under it
// but seals nothing; with the desktop's Secret Service a random key is kept
// there, never in the profile, and what earlier versions stored moves under
// it. The Secret Service is a real one (gnome-keyring) on a private bus that
// the runner test at the bottom starts for this binary run again.

#include "app/CGlobalConfig.h"
#include "app/MasterKey.h"
#include "app/MasterKeyStore.h"
#include "app/MessagePrompt.h"
#include "app/PasswordPrompt.h"
#include "app/SecretServiceKey.h"
#include "app/SuperApplication.h"
#include "session/CTerminalConfig.h"
#include "session/SecretCipher.h"
#include "testing/PrivateBus.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <json/reader.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace test_StoredPasswordsKeyTest {

namespace {

// The profile written by writeEarlierProfile and the key from earlierKey must use this same salt;
// otherwise the program would derive another key and the stored password would not open.
const QByteArray salt = "qjt73ZjsRK8fOVu9X38npc2VadeU0DJ0cyO/SxUh++dyWHWmi0QKvfBVneUBW6+HO7nAHK5j7OqTrVR6c5dBbg==";
// Set only for the run on the private bus. Its presence tells the tests that a Secret Service may
// be expected, and tells the runner not to start another.
const char underBusVariable[] = "ARDVANE_TEST_SECRET_SERVICE";

// The key that earlier profiles used: derived from the empty password and the salt. It is derived
// once, on the first call, and kept for the rest of the run.
QByteArray earlierKey()
{
    static const QByteArray key = deriveMasterKey(QString(), salt);
    return key;
}

// Seals an object with the password as its only member, not the bare text. That is why the test of
// the move opens the result with decryptJsonObject and looks the member up again.
QString sealedProxyPassword(const char* password, const QByteArray& key)
{
    Json::Value object(Json::objectValue);
    object["session.proxyPassword"] = password;
    return SecretCipher::encryptJsonObject(object, key);
}

// Returns the sealed text of the first session as it stands in the file. Reading the file rather
// than the store shows what was really written.
QString storedProxyPassword(const QByteArray& sessionsFile)
{
    Json::Value sessions;
    Json::Reader().parse(sessionsFile.constData(), sessionsFile.constData() + sessionsFile.size(), sessions);
    return QString::fromStdString(sessions[0]["session.proxyPassword"].asString());
}

// A profile and the program's own store over it; the password dialogs are
// cancelled and the boxes recorded.
class StoredPasswordsKey : public ::testing::Test {
protected:
    // Both handlers capture this and count or record what the program asks. An answer built by
    // default stands for a cancelled password dialog, and message boxes are closed with OK.
    StoredPasswordsKey()
    {
        PasswordPrompt::setHandler([this](const PasswordPromptRequest&) {
            ++asked_;
            return PasswordPromptAnswer();
        });
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            messages_.append(request.text);
            return Tovik::OkButton;
        });
    }
    // The store is a member and is destroyed only after this body, so it is uninstalled first and
    // cannot be reached once it is gone. The handlers are taken back for the same reason: they
    // point to this object.
    ~StoredPasswordsKey() override
    {
        MasterKeyStore::install(nullptr);
        MessagePrompt::setHandler({});
        PasswordPrompt::setHandler({});
    }

    // What an earlier version left without a master password: the salt, and
    // a proxy password sealed under the key of the empty password.
    void writeEarlierProfile()
    {
        profile_.writeUser("user.config", "{ \"application.fingerprint\": \"" + salt
                                              + "\", \"application.masterPassword\": false }");
        profile_.writeUser("terminal/user.sessions",
            "[{\"session.uuid\":\"11111111-1111-4111-8111-111111111111\",\"session.protocol\":\"SSH\","
            "\"session.proxy\":\"Http\",\"session.proxyPassword\":\""
                + sealedProxyPassword("proxy-pw", earlierKey()).toLatin1() + "\"}]");
        // The files were written directly, so the settings have to be read again to pick up the
        // salt.
        profile_.reload();
    }

    // Uninstalls the old store before the assignment destroys it, and installs the new one only
    // once its sessions are loaded. A request for the key thus meets a store that already knows
    // its secrets. Tests that prepare a profile must do so before this call.
    CTerminalConfig& loadStore()
    {
        MasterKeyStore::install(nullptr);
        store_ = std::make_unique<CTerminalConfig>();
        store_->loadConfig();
        MasterKeyStore::install(store_.get());
        return *store_;
    }

    // With false the caller wants to open what is stored, with true to seal something new. The two
    // can give different results, as without a Secret Service.
    static bool request(bool create) { return superApp()->requestMasterPassword(create); }

    QByteArray sessionsFile() const { return profile_.readUser("terminal/user.sessions"); }

    // Declared before the store, so it is destroyed after it and the profile folder outlives the
    // store that was loaded from it.
    TestProfile profile_;
    std::unique_ptr<CTerminalConfig> store_;
    int asked_ = 0;
    QStringList messages_;
};

// Off the private bus: no Secret Service is reachable.
class WithoutSecretService : public StoredPasswordsKey {
protected:
    // The old values are saved in the initializer list, before the body removes the variables.
    // Both have to go: without an address, a D-Bus client may still find the session bus through a
    // socket in the runtime folder.
    WithoutSecretService()
        : busAddress_(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
        , runtimeFolder_(qgetenv("XDG_RUNTIME_DIR"))
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
    }
    // Restores only what had a value, so a variable that was not set before does not come back as
    // an empty one.
    ~WithoutSecretService() override
    {
        if (!busAddress_.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        if (!runtimeFolder_.isEmpty())
            qputenv("XDG_RUNTIME_DIR", runtimeFolder_);
    }

    QByteArray busAddress_;
    QByteArray runtimeFolder_;
};

// Skipping in SetUp keeps the test bodies from running, so an ordinary run of the binary does not
// touch the Secret Service of the desktop it runs on.
class StoredPasswordsKeyUnderBus : public StoredPasswordsKey {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(underBusVariable))
            GTEST_SKIP() << "needs a private Secret Service; SecretServiceRun starts one";
    }
};

} // namespace

// Without a service the old key may still read but not write. The first request succeeds without a
// dialog and the proxy password opens; requests for a key to seal with are refused. The file is
// compared byte for byte at the end, so even a rewrite with the same password would be noticed.
TEST_F(WithoutSecretService, EarlierSecretsStillOpenButAreNeitherRewrittenNorAdded)
{
    writeEarlierProfile();
    const QByteArray before = sessionsFile();
    CTerminalConfig& store = loadStore();

    ASSERT_TRUE(request(false));
    EXPECT_EQ(asked_, 0);
    QByteArray plain;
    EXPECT_TRUE(SecretCipher::decryptSecret(storedProxyPassword(before), store.masterKey(), &plain))
        << "the stored proxy password opens";
    EXPECT_TRUE(messages_.isEmpty());

    EXPECT_FALSE(request(true)) << "nothing new is sealed under that key";
    EXPECT_FALSE(request(true));
    // Two refusals but one message: the user is told once, not at each attempt.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith("Passwords are not stored"));
    EXPECT_EQ(sessionsFile(), before) << "the earlier form is not written again";
}

// Starts from an empty profile, so there is nothing to move and the key must be new. It is looked
// up in the service by the profile's salt, which ties the entry to this profile.
TEST_F(StoredPasswordsKeyUnderBus, FirstUseKeepsARandomKeyInTheServiceNotInTheProfile)
{
    CTerminalConfig& store = loadStore();
    ASSERT_TRUE(request(true)) << "cancelling the choice gives a key all the same";
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(messages_.isEmpty());
    const QByteArray profileSalt = globalConfig()->value("application.fingerprint").toByteArray();
    const QByteArray key = store.masterKey();
    ASSERT_EQ(key.size(), masterKeyLength);
    // The salt lies readable in the profile, so a key derived from it and the empty password would
    // protect nothing.
    EXPECT_NE(key, deriveMasterKey(QString(), profileSalt)) << "a key anyone could derive";
    EXPECT_EQ(SecretServiceKey::lookup(profileSalt).key, key);
    QDirIterator files(profile_.profileFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        // Looks for the key in both its raw bytes and its base64 form, in all files of the
        // profile, since a settings file could hold either.
        const QByteArray bytes = TestSupport::readFile(files.next());
        EXPECT_FALSE(bytes.contains(key.toBase64()) || bytes.contains(key)) << files.filePath().toStdString();
    }

    // The next run finds the key without asking.
    store.setMasterKey({});
    ASSERT_TRUE(request(false));
    EXPECT_EQ(store.masterKey(), key);
    // Still 1, the count from the first request: the second one got its key from the service.
    EXPECT_EQ(asked_, 1);
}

// The request that only wants to open secrets is also what moves them: it fetches or creates the
// kept key and seals the stored password again under it.
TEST_F(StoredPasswordsKeyUnderBus, EarlierSecretsMoveUnderTheKeptKey)
{
    writeEarlierProfile();
    CTerminalConfig& store = loadStore();
    ASSERT_TRUE(request(false));
    const QByteArray key = store.masterKey();
    ASSERT_EQ(key.size(), masterKeyLength);
    EXPECT_NE(key, earlierKey());
    // The old key could only be read with; the kept one may also seal, as the last request with
    // true confirms.
    EXPECT_FALSE(store.masterKeyIsReadOnly());

    // Read from disk again after the request, so the checks below see the rewritten file and not
    // the text prepared at the start.
    const QString moved = storedProxyPassword(sessionsFile());
    QByteArray plain;
    // The old key must no longer open the text. The next check shows that the new one does and
    // that the password itself is unchanged.
    EXPECT_FALSE(SecretCipher::decryptSecret(moved, earlierKey(), &plain)) << "still under the derivable key";
    Json::Value object;
    ASSERT_TRUE(SecretCipher::decryptJsonObject(moved, key, &object));
    EXPECT_EQ(object["session.proxyPassword"].asString(), "proxy-pw");
    EXPECT_TRUE(request(true)) << "new secrets are sealed under the kept key";
    EXPECT_TRUE(messages_.isEmpty());
}

// Starts a private bus with gnome-keyring on it, unlocked, in folders of its
// own, and runs the tests above again on it.
TEST(SecretServiceRun, TheSecretServiceTestsPassOnAPrivateBus)
{
    if (!qEnvironmentVariableIsEmpty(underBusVariable))
        GTEST_SKIP() << "already on the private bus";
    // A missing tool fails the test instead of skipping it, so the checks cannot drop out
    // unnoticed on a machine that lacks one.
    for (const char* tool : {"dbus-send", "gnome-keyring-daemon"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed (scripts/setup)";
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    const QProcessEnvironment env = bus.environment();
    QProcess keyring;
    keyring.setProcessEnvironment(env);
    keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
    ASSERT_TRUE(keyring.waitForStarted());
    // With --unlock the daemon reads the keyring's password from its standard input. Closing the
    // channel marks the end of the password; without it the daemon would keep waiting.
    keyring.write("keyring-password");
    keyring.closeWriteChannel();
    // Asks the bus whether the service's name has an owner. A started process is not enough,
    // because the daemon takes the name only some time later. The question itself does not start a
    // service, so it can be repeated until the answer is true.
    const auto serviceRuns = [&] {
        QProcess ask;
        ask.setProcessEnvironment(env);
        ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
        return ask.waitForFinished(10000) && ask.readAllStandardOutput().contains("boolean true");
    };
    const bool running = TestSupport::waitUntil(serviceRuns, 30000);

    PrivateBus::Run run;
    if (running)
        run = bus.runThisBinaryAgain(QStringLiteral("StoredPasswordsKeyUnderBus.*"), underBusVariable);
    // The daemon is stopped before the first ASSERT, which would leave the test at once. Its error
    // output can still be read afterwards for the message.
    keyring.kill();
    keyring.waitForFinished();
    ASSERT_TRUE(running) << "the Secret Service did not start: " << keyring.readAllStandardError().toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The count must match the number of tests in StoredPasswordsKeyUnderBus. Skipped tests do not
    // count as passed, so this also shows that the variable reached the second run. Adding a test
    // to that suite means changing the number here.
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 2 tests.")) << run.output.toStdString();
}

} // namespace test_StoredPasswordsKeyTest
