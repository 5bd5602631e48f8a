#include "app/CGlobalConfig.h"
#include "app/DebugLog.h"
#include "app/MasterKey.h"
#include "app/MasterKeyStore.h"
#include "app/MessagePrompt.h"
#include "app/PasswordPrompt.h"
#include "app/SuperApplication.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProgressDialog>
#include <QTimer>

namespace test_MasterPasswordTest {

namespace {

const QByteArray knownSalt =
    "qjt73ZjsRK8fOVu9X38npc2VadeU0DJ0cyO/SxUh++dyWHWmi0QKvfBVneUBW6+HO7nAHK5j7OqTrVR6c5dBbg==";

const QByteArray& rightKey()
{
    static const QByteArray key = deriveMasterKey("right", knownSalt);
    return key;
}

// The key earlier versions sealed secrets under when no master password was
// chosen: anyone holding the profile can derive it.
const QByteArray& earlierKey()
{
    static const QByteArray key = deriveMasterKey(QString(), knownSalt);
    return key;
}

// A profile, a key store that accepts only the key of "right" (and, when the
// test says so, the earlier key of no master password; it records the keys it
// is asked about), and scripted answers to the password dialogs; every dialog
// and message box is recorded. No Secret Service is reachable: the test of a
// real one runs on a private bus of its own.
class MasterPasswordTest : public ::testing::Test {
protected:
    MasterPasswordTest()
        : store_([this](const QByteArray& key, bool emptyPassword) {
            checkedKeys_.append(key);
            return emptyPassword ? earlierSecrets_ && key == earlierKey() : key == rightKey();
        })
        , busAddress_(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
        , runtimeFolder_(qgetenv("XDG_RUNTIME_DIR"))
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
        MasterKeyStore::install(&store_);
        PasswordPrompt::setHandler([this](const PasswordPromptRequest& request) {
            requests_.append(request);
            return answers_.isEmpty() ? PasswordPromptAnswer() : answers_.takeFirst();
        });
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            messages_.append(request);
            return Tovik::OkButton;
        });
    }
    ~MasterPasswordTest() override
    {
        MessagePrompt::setHandler({});
        PasswordPrompt::setHandler({});
        MasterKeyStore::install(nullptr);
        if (!busAddress_.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        if (!runtimeFolder_.isEmpty())
            qputenv("XDG_RUNTIME_DIR", runtimeFolder_);
    }

    void answer(bool accepted, const QString& password) { answers_.append({accepted, password}); }
    void writeSalt(bool masterPassword) { writeSalt(profile_, masterPassword); }
    static void writeSalt(TestProfile& profile, bool masterPassword)
    {
        profile.writeUser("user.config", "{ \"application.fingerprint\": \"" + knownSalt
                                             + "\", \"application.masterPassword\": "
                                             + (masterPassword ? "true" : "false") + " }");
        profile.reload();
    }
    static bool request(bool create) { return superApp()->requestMasterPassword(create); }

    TestProfile profile_;
    bool earlierSecrets_ = false;
    InMemoryMasterKeyStore store_;
    QByteArray busAddress_;
    QByteArray runtimeFolder_;
    QList<QByteArray> checkedKeys_;
    QList<PasswordPromptAnswer> answers_;
    QList<PasswordPromptRequest> requests_;
    QList<MessagePromptRequest> messages_;
};

} // namespace

TEST_F(MasterPasswordTest, FirstUseStoresANewSaltAndDerivesTheKey)
{
    answer(true, "chosen");
    EXPECT_TRUE(request(true));

    ASSERT_EQ(requests_.size(), 1);
    EXPECT_EQ(requests_[0].kind, PasswordPromptRequest::ChooseMasterPassword);
    EXPECT_EQ(requests_[0].title, "Password");
    const QByteArray salt = globalConfig()->value("application.fingerprint").toByteArray();
    EXPECT_EQ(salt.size(), 88);
    EXPECT_TRUE(salt.endsWith("=="));
    EXPECT_EQ(globalConfig()->value("application.masterPassword"), QVariant(true));
    EXPECT_EQ(store_.masterKey(), deriveMasterKey("chosen", salt));
    // On disk at once: secrets encrypted with the key may be stored before the
    // program quits, and must stay readable after a crash.
    EXPECT_TRUE(profile_.readUser("user.config").contains(salt));
}

TEST_F(MasterPasswordTest, FirstUseWhoseSaltCannotBeSavedGivesNoKey)
{
    // A secret sealed now would be lost with the salt at the next start.
    EXPECT_FALSE(globalConfig()->value("application.fingerprint").isValid()); // the settings are read
    const QString folder = profile_.profileFolder();
    const QString moved = folder + "-moved";
    ASSERT_TRUE(QDir().rename(folder, moved));
    // A file where the profile folder was: nobody, the superuser included,
    // can save the settings there.
    ASSERT_TRUE(TestSupport::writeFile(folder, "in the way"));
    answer(true, "chosen");
    const bool given = request(true);
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(moved, folder));
    EXPECT_FALSE(given);
    EXPECT_TRUE(store_.masterKey().isEmpty());
    EXPECT_FALSE(globalConfig()->value("application.fingerprint").isValid());
    EXPECT_EQ(globalConfig()->value("application.masterPassword"), QVariant(true)) << "no choice is kept";
    ASSERT_EQ(messages_.size(), 1) << "the failed write is reported";

    // With room on the disk again, the next request is a first use once more.
    answer(true, "chosen");
    EXPECT_TRUE(request(true));
    ASSERT_EQ(requests_.size(), 2);
    EXPECT_EQ(requests_[1].kind, PasswordPromptRequest::ChooseMasterPassword);
    const QByteArray salt = globalConfig()->value("application.fingerprint").toByteArray();
    EXPECT_TRUE(profile_.readUser("user.config").contains(salt));
    EXPECT_EQ(store_.masterKey(), deriveMasterKey("chosen", salt));
}

// Without a master password and without a Secret Service to keep a key,
// nothing is stored: a key of the empty password would be one that anyone
// holding the profile derives. The user is told so once in the run.
TEST_F(MasterPasswordTest, FirstUseCancelledOrEmptyChoosesNoMasterPassword)
{
    for (const PasswordPromptAnswer& given : {PasswordPromptAnswer{false, "typed"}, PasswordPromptAnswer{true, ""}}) {
        TestProfile fresh;
        store_.setMasterKey({});
        answers_ = {given};
        EXPECT_FALSE(request(true));
        const QByteArray salt = globalConfig()->value("application.fingerprint").toByteArray();
        EXPECT_EQ(salt.size(), 88);
        EXPECT_EQ(globalConfig()->value("application.masterPassword"), QVariant(false));
        EXPECT_TRUE(store_.masterKey().isEmpty()) << "no key to seal with";
        EXPECT_FALSE(request(true));
        EXPECT_EQ(requests_.size(), 1) << "the choice is made once";
        ASSERT_EQ(messages_.size(), 1) << "told once, not at every request";
        EXPECT_EQ(messages_[0].title, "Passwords Not Stored");
        EXPECT_TRUE(messages_[0].text.startsWith("Passwords are not stored"));
        requests_.clear();
        messages_.clear();
    }
}

TEST_F(MasterPasswordTest, WithoutASaltOnlyACreatingRequestAsks)
{
    EXPECT_FALSE(request(false));
    EXPECT_TRUE(requests_.isEmpty());
    EXPECT_TRUE(store_.masterKey().isEmpty());
    EXPECT_FALSE(globalConfig()->value("application.fingerprint").isValid());
}

// A profile of an earlier version without a master password: its secrets
// still open, but nothing is sealed again under that key.
TEST_F(MasterPasswordTest, NoMasterPasswordChosenOpensEarlierSecretsButSealsNothing)
{
    writeSalt(false);
    EXPECT_FALSE(request(false)) << "no secrets of an earlier version: no key";
    EXPECT_TRUE(store_.masterKey().isEmpty());

    earlierSecrets_ = true;
    EXPECT_TRUE(request(false));
    EXPECT_TRUE(requests_.isEmpty());
    EXPECT_EQ(store_.masterKey(), earlierKey());
    EXPECT_TRUE(store_.masterKeyIsReadOnly());
    EXPECT_TRUE(messages_.isEmpty()) << "opening stored passwords says nothing";
    EXPECT_FALSE(request(true)) << "the earlier key seals nothing";
    EXPECT_FALSE(request(true));
    EXPECT_EQ(messages_.size(), 1);
    EXPECT_TRUE(request(false));
}

TEST_F(MasterPasswordTest, RightPasswordIsAskedForOncePerRun)
{
    writeSalt(true);
    answer(true, "right");
    EXPECT_TRUE(request(false));
    EXPECT_TRUE(request(true));
    ASSERT_EQ(requests_.size(), 1);
    EXPECT_EQ(requests_[0].kind, PasswordPromptRequest::EnterPassword);
    EXPECT_EQ(requests_[0].prompt, "Please input master password:");
    EXPECT_EQ(store_.masterKey(), rightKey());
    EXPECT_EQ(checkedKeys_, QList<QByteArray>{rightKey()}) << "the key that is set is the one checked";
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(MasterPasswordTest, CancelOrEmptyPasswordGivesNoKeyAndNoMessage)
{
    writeSalt(true);
    answer(false, "right");
    answer(true, "");
    EXPECT_FALSE(request(false));
    EXPECT_FALSE(request(true));
    EXPECT_EQ(requests_.size(), 2);
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_TRUE(store_.masterKey().isEmpty());
}

TEST_F(MasterPasswordTest, WrongPasswordWarnsAndNeverReachesTheLog)
{
    writeSalt(true);
    const QString wrong = QString::fromUtf8("wr0ng-Pässwort;\"x\"");
    answer(true, wrong);
    answer(true, "right");

    setDebugLogEnabled(true);
    EXPECT_FALSE(request(false));
    setDebugLogEnabled(false);

    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0].level, Tovik::WarningMessage);
    EXPECT_EQ(messages_[0].title, "Master Password");
    EXPECT_EQ(messages_[0].text, "Wrong master password.");
    EXPECT_TRUE(store_.masterKey().isEmpty());

    const QString folder = globalConfig()->userFilePath("terminal/logs/debug/");
    QByteArray logged;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        logged += TestSupport::readFile(folder + name);
    // The log was on and the rejection is in it: only the password is not.
    EXPECT_TRUE(logged.contains("rejected"));
    EXPECT_FALSE(logged.contains(wrong.toUtf8()));
    EXPECT_FALSE(logged.contains("wr0ng"));
    EXPECT_FALSE(logged.contains(knownSalt));

    // The next request asks again.
    EXPECT_TRUE(request(false));
    EXPECT_EQ(requests_.size(), 2);
}

// Every path that derives a key leaves the GUI thread running its events
// meanwhile, shows a busy bar when it takes a while, and sets the same key as
// a derivation in place would.
TEST_F(MasterPasswordTest, TheKeyIsDerivedWhileTheGuiThreadRuns)
{
    struct Case {
        const char* name;
        bool masterPassword; // the salt is there, with or without a password
        bool firstUse;
        const char* password;
    };
    const Case cases[] = {
        {"first use", false, true, "chosen"},
        {"password entered", true, false, "right"},
        {"no master password chosen", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProfile fresh;
        store_.setMasterKey({});
        earlierSecrets_ = true;
        if (!c.firstUse)
            writeSalt(fresh, c.masterPassword);
        answers_ = {PasswordPromptAnswer{true, c.password}};

        // Timers run only in an event loop, and the only one in a request is
        // the derivation's, which starts the bar's timer first. A timer the
        // first turn of that loop starts, due later than the bar's, fires
        // after it however long the machine holds the thread: the bar shows
        // by then, unless the derivation is over.
        QObject context;
        bool inRequest = true;
        bool zeroTimerFired = false;
        bool keyWasUnset = false;
        bool lateTimerFired = false;
        bool busyWhenLate = false;
        QTimer::singleShot(0, &context, [&] {
            zeroTimerFired = inRequest;
            keyWasUnset = store_.masterKey().isEmpty();
            QTimer::singleShot(200, Qt::PreciseTimer, &context, [&] {
                if (!inRequest)
                    return;
                lateTimerFired = true;
                for (QWidget* widget : QApplication::topLevelWidgets())
                    busyWhenLate = busyWhenLate || (qobject_cast<QProgressDialog*>(widget) && widget->isVisible());
            });
        });
        EXPECT_TRUE(request(c.firstUse));
        inRequest = false;

        EXPECT_TRUE(zeroTimerFired);
        EXPECT_TRUE(keyWasUnset) << "the timer ran before the key was there";
        // A derivation quicker than that needs no bar.
        if (lateTimerFired) {
            EXPECT_TRUE(busyWhenLate) << "the busy bar shows after a moment";
        }
        const QByteArray salt = globalConfig()->value("application.fingerprint").toByteArray();
        EXPECT_EQ(store_.masterKey(), deriveMasterKey(c.password, salt));
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(widget->isVisible()) << "the busy bar is gone";
    }
}

// A settings file that no longer reads is kept at once, the user is told,
// and the key to the stored secrets survives it: a salt that can still be
// read is taken back; one that cannot keeps any new salt from being made,
// at this start and the next, for as long as the copy that holds it is there.
TEST_F(MasterPasswordTest, ADamagedSettingsFileNeverCostsTheStoredSecretsTheirSalt)
{
    const QByteArray readable = "{ \"application.fingerprint\": \"" + knownSalt +
                                "\",\n  \"application.masterPassword\": true,\n  \"terminal.text.font\": ";
    profile_.writeUser("user.config", readable);
    profile_.reload();
    const QString copy = profile_.profileFolder() + "/user.config.damaged";
    EXPECT_EQ(TestSupport::readFile(copy), readable);
    const QString told = globalConfig()->takeSettingsDamageMessage();
    EXPECT_TRUE(told.contains(copy)) << told.toStdString();
    EXPECT_TRUE(told.contains("salt was read back")) << told.toStdString();
    EXPECT_TRUE(globalConfig()->takeSettingsDamageMessage().isEmpty()) << "told once";
    EXPECT_EQ(globalConfig()->value("application.fingerprint").toByteArray(), knownSalt);
    answer(true, "right");
    EXPECT_TRUE(request(true));
    ASSERT_EQ(requests_.size(), 1);
    EXPECT_EQ(requests_[0].kind, PasswordPromptRequest::EnterPassword);
    EXPECT_EQ(store_.masterKey(), rightKey());
    ASSERT_TRUE(globalConfig()->saveSettings());
    EXPECT_TRUE(profile_.readUser("user.config").contains(knownSalt));
    ASSERT_TRUE(QFile::remove(copy));

    // Cut inside the salt itself: nothing to take back.
    store_.setMasterKey(QByteArray());
    requests_.clear();
    const QByteArray cut = "{ \"application.fingerprint\": \"" + knownSalt.left(40);
    profile_.writeUser("user.config", cut);
    profile_.reload();
    EXPECT_EQ(TestSupport::readFile(copy), cut);
    EXPECT_TRUE(globalConfig()->takeSettingsDamageMessage().contains("could not be read back"));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start that found the damage" : "the next start");
        messages_.clear();
        answer(true, "chosen");
        EXPECT_FALSE(request(true));
        EXPECT_TRUE(requests_.isEmpty());
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_TRUE(messages_[0].text.contains(copy)) << messages_[0].text.toStdString();
        EXPECT_FALSE(globalConfig()->value("application.fingerprint").isValid());
        answers_.clear();
        // The next start reads the settings written at quit.
        globalConfig()->setValue("application.themeGui", "dark");
        ASSERT_TRUE(globalConfig()->saveSettings());
        profile_.reload();
    }
    // The user gave up the old secrets: a new master password may be chosen.
    ASSERT_TRUE(QFile::remove(copy));
    answer(true, "chosen");
    EXPECT_TRUE(request(true));
    ASSERT_EQ(requests_.size(), 1);
    EXPECT_EQ(requests_[0].kind, PasswordPromptRequest::ChooseMasterPassword);
}

TEST_F(MasterPasswordTest, WithoutDialogsTheFirstUseChoosesNothing)
{
    PasswordPrompt::setHandler({});
    EXPECT_FALSE(request(true));
    EXPECT_TRUE(store_.masterKey().isEmpty());
    EXPECT_FALSE(globalConfig()->value("application.fingerprint").isValid());
    EXPECT_EQ(globalConfig()->value("application.masterPassword"), QVariant(true)) << "no choice is kept";
}

TEST_F(MasterPasswordTest, WithoutAKeyStoreNothingIsAsked)
{
    MasterKeyStore::install(nullptr);
    EXPECT_FALSE(request(true));
    EXPECT_TRUE(requests_.isEmpty());
    EXPECT_FALSE(globalConfig()->value("application.fingerprint").isValid());
}

} // namespace test_MasterPasswordTest
