// What the connection set-up tells the view and its login pane as the
// session reports authentication results and errors.

#include "SessionFixture.h"

#include "session/SecretCipher.h"
#include "FakeLoginPane.h"
#include "session/SessionWatcher.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <utility>

namespace test_SessionConnectorTest {

// A report value whose next copy, once armed, holds the copying thread until
// that thread is asked to stop: a session thread queuing a report that
// carries one stays inside the queuing meanwhile.
struct HeldCopy {
    // Set by the session's thread just before it emits. Whichever copy swaps it back to false is
    // the only one that holds; later copies pass straight through.
    static inline std::atomic<bool> armed{false};
    // Released once a copy has begun to hold, which tells the waiting test that the session's
    // thread is inside the queuing.
    static inline QSemaphore holding{0};

    HeldCopy() = default;
    HeldCopy(const HeldCopy&)
    {
        if (!armed.exchange(false))
            return;
        holding.release();
        // The limit of ten seconds ends the hold even if nobody asks the thread to stop, so that a
        // failing test does not hang.
        const QDeadlineTimer deadline(10000);
        while (!QThread::currentThread()->isInterruptionRequested() && !deadline.hasExpired())
            QThread::msleep(1);
    }
    HeldCopy& operator=(const HeldCopy&) = default;
};

} // namespace test_SessionConnectorTest

// Small and movable: a variant keeps it inline and copies it with its own copy.
Q_DECLARE_TYPEINFO(test_SessionConnectorTest::HeldCopy, Q_MOVABLE_TYPE);
// Both macros specialize Qt templates and have to stand at global scope, which is why the test's
// namespace is closed and opened again around them.
Q_DECLARE_METATYPE(test_SessionConnectorTest::HeldCopy)

namespace test_SessionConnectorTest {

namespace {

const char* const uuid = "3e9b1c2d-4f5a-4b6c-8d7e-9f0a1b2c3d4e";

// Stands in for the view and writes down what the connector tells it. Texts go into calls in the
// order they arrive. States have a list of their own, so that a test can compare calls exactly
// without naming each state passed on.
class PaneWatcher : public SessionWatcher {
public:
    LoginPane* createLoginWizard(SuperSession*) override
    {
        if (!withPane)
            return nullptr;
        // The pane has no parent, so it goes away only when the connector closes it or the test
        // deletes it.
        pane = new FakeLoginPane;
        return pane;
    }
    void setSession(SuperSession* s) override { session = s; }
    void sessionError(int, const QString& text) override { calls.append("sessionError " + text); }
    void sessionOpened(bool, const QString&) override { calls.append("sessionOpened"); }
    void setViewState(const QString& state) override { calls.append("view " + state); }
    void sessionStateChanged(Tovik::SessionState state, const QVariant&) override { states.append(state); }
    void sessionStarted(SuperSession*) override {}
    void showSessionMessage(const QString& title, const QString& text) override
    {
        calls.append("message " + title + ": " + text);
    }
    void sessionCreated(SuperSession*) override {}

    bool withPane = true;
    // Turns null by itself once the pane is deleted, so deleting it at the end of a test does no
    // harm if it has closed already.
    QPointer<FakeLoginPane> pane;
    SuperSession* session = nullptr;
    QStringList calls;
    QList<Tovik::SessionState> states;
};

} // namespace

// Every test starts with one stored Tcp session whose target is a server listening on this
// machine, so opening it has a real port to connect to.
class SessionConnectorTest : public SessionFixture {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port; the session below takes over the number
        // chosen.
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        Json::Value session(Json::objectValue);
        session["session.uuid"] = uuid;
        session["session.protocol"] = "Tcp";
        session["session.target"] = "127.0.0.1";
        session["session.port"] = int(server_.serverPort());
        store_->appendSession(session);
    }

    // The session's stored login and proxy password, sealed as the login pane
    // and the session dialog store them.
    void storeSecrets(const char* password, const char* proxyPassword)
    {
        // The store holds the key before a session is opened, so opening one does not have to ask
        // for it.
        store_->setMasterKey(key_);
        Json::Value login(Json::objectValue);
        login["session.user"] = "erin";
        login["Password"] = password;
        // The fingerprint is sealed together with the login, and the session can only report it
        // once that has been opened.
        login["ssh.serverFingerprint"] = "11:22";
        Json::Value proxy(Json::objectValue);
        proxy["session.proxyPassword"] = proxyPassword;
        const std::string sealedLogin = SecretCipher::encryptJsonObject(login, key_).toStdString();
        const std::string sealedProxy = SecretCipher::encryptJsonObject(proxy, key_).toStdString();
        ASSERT_TRUE(store_->setSessionValue(uuid, "session.autoLogin", sealedLogin));
        ASSERT_TRUE(store_->setSessionValue(uuid, "session.proxy", "Socks5"));
        ASSERT_TRUE(store_->setSessionValue(uuid, "session.proxyPassword", sealedProxy));
    }

    // A fixed block of 48 bytes is enough here, since no password has to lead to it.
    const QByteArray key_ = QByteArray(48, '\x5a');
    QTcpServer server_;
};

TEST_F(SessionConnectorTest, AuthenticationReportsBecomeTheLoginPanesMessages)
{
    // A list names the methods on offer and becomes a prompt. A map gives each method its result:
    // -1 failed, 1 denied, 2 partial success, and 3 leads to no message. Two results in one
    // HostAuthing report also give none, though {"Agent", 1} alone would. Under HostDenied, the
    // method "none" gets a text of its own.
    const struct {
        Tovik::SessionState state;
        QVariant data;
        QStringList want;
    } cases[] = {
        {Tovik::HostAuthing, QStringList{"Public Key", "Password"}, {"prompt 1 Public Key,Password"}},
        {Tovik::HostAuthing, QVariantMap{{"Agent", 1}}, {"error Agent authentication failed, please try another method"}},
        {Tovik::HostAuthing, QVariantMap{{"Password", -1}}, {"error Authentication failed, please try again."}},
        {Tovik::HostAuthing, QVariantMap{{"Password", 1}}, {"error Authentication denied, please try again."}},
        {Tovik::HostAuthing, QVariantMap{{"Password", 2}},
            {"keep Password", "error Authenticated with partial success, please try another method."}},
        {Tovik::HostAuthing, QVariantMap{{"Password", 3}}, {}},
        {Tovik::HostAuthing, QVariantMap{{"Password", 1}, {"Agent", 1}}, {}},
        {Tovik::HostDenied, QVariantMap{{"none", 1}}, {"error No supported authentication methods available."}},
        {Tovik::HostDenied, QVariantMap{{"Password", 1}}, {"error Authentication denied, please try again."}},
    };
    for (const auto& c : cases) {
        // The view comes before the connector, so it is destroyed after it and the pointer handed
        // over stays good. New ones for each case keep the calls of one case out of the next.
        PaneWatcher view;
        SessionConnector connector(&view);
        ASSERT_TRUE(connector.open(uuid));
        connector.onSessionPrompt(c.state, c.data);
        ASSERT_TRUE(view.pane);
        EXPECT_EQ(view.pane->calls, c.want) << c.data.toString().toStdString();
        EXPECT_EQ(view.states, QList<Tovik::SessionState>{c.state}); // passed on in every case
        delete view.pane;
    }
}

TEST_F(SessionConnectorTest, ErrorsGoToThePaneOrElseToEveryViewWithoutTheirHashMarks)
{
    PaneWatcher view;
    SessionConnector connector(&view);
    ASSERT_TRUE(connector.open(uuid));

    // No pane yet: the views show it.
    connector.onSessionError(7, "refused###");
    connector.onSessionError(7, "kept##");
    EXPECT_EQ(view.calls, (QStringList{"sessionError refused", "sessionError kept##"}));

    connector.onSessionPrompt(Tovik::HostAuthing, QStringList{"Password"}); // makes the pane
    view.calls.clear();
    connector.onSessionError(7, "timed out###");
    // Only the last call counts, since the pane has already recorded the prompt that made it. The
    // view gets the error state but no sessionError.
    EXPECT_EQ(view.pane->calls.last(), "message red timed out");
    EXPECT_EQ(view.calls, QStringList{"view Error"});
    delete view.pane;
}

// The user's cancel closes the pane, and the next prompt makes a new one.
TEST_F(SessionConnectorTest, ACancelledPaneClosesAndTheNextPromptMakesANewOne)
{
    PaneWatcher view;
    SessionConnector connector(&view);
    ASSERT_TRUE(connector.open(uuid));
    connector.onSessionPrompt(Tovik::HostAuthing, QStringList{"Password"});
    // Kept apart from view.pane, which will point to the second pane after the next prompt.
    QPointer<FakeLoginPane> pane = view.pane;
    ASSERT_TRUE(pane);
    Q_EMIT pane->canceled();
    // The pane need not be gone when the signal returns, so events have to run until it is.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return pane.isNull(); }));
    connector.onSessionPrompt(Tovik::HostAuthing, QStringList{"Password"});
    ASSERT_TRUE(view.pane);
    // The second pane has seen one prompt only, so nothing was carried over from the cancelled
    // one.
    EXPECT_EQ(view.pane->calls, QStringList{"prompt 1 Password"});
    delete view.pane;
}

TEST_F(SessionConnectorTest, LoggingInStoresTheCheckedCredentialsSealedAndClosesThePane)
{
    const QByteArray key(48, '\x5a');
    store_->setMasterKey(key);
    PaneWatcher view;
    SessionConnector connector(&view);
    ASSERT_TRUE(connector.open(uuid));
    connector.onSessionPrompt(Tovik::HostAuthing, QStringList{"Password"});
    QPointer<FakeLoginPane> pane = view.pane;
    ASSERT_TRUE(pane);
    pane->show();
    // The login is stored only because the pane asks for it to be remembered; the entered values
    // are what gets sealed.
    pane->autoLogin = true;
    pane->entered = QJsonObject{{"session.user", "dave"}, {"Password", "not-in-the-clear-pw"}};

    // Result 0 means that the password was accepted. Only now is the login kept and stored, and
    // the view set to normal and told that the session is open.
    connector.onSessionPrompt(Tovik::HostAuthed, QVariantMap{{"Password", 0}});
    EXPECT_TRUE(pane->calls.contains("keep Password"));
    const QString secret = pane->stored.value("session.autoLogin").toString();
    EXPECT_FALSE(secret.contains("not-in-the-clear-pw")); // never in clear
    Json::Value opened;
    ASSERT_TRUE(SecretCipher::decryptJsonObject(secret, key, &opened));
    EXPECT_EQ(opened["Password"].asString(), "not-in-the-clear-pw");
    EXPECT_EQ(opened["session.user"].asString(), "dave");
    EXPECT_EQ(view.calls, (QStringList{"view Normal", "sessionOpened"}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return pane.isNull(); }));
}

TEST_F(SessionConnectorTest, StoredSecretsReachTheSessionButNeitherItsSettingsNorScripts)
{
    storeSecrets("login-pw-7731", "proxy-pw-4410");
    PaneWatcher view;
    SessionConnector connector(&view);
    ASSERT_TRUE(connector.open(uuid));
    ASSERT_NE(view.session, nullptr);
    EXPECT_TRUE(view.session->hasAutoLogin());
    EXPECT_EQ(view.session->storedServerFingerprint(), "11:22");
    for (const char* key : {"session.autoLogin", "session.proxyPassword"}) {
        QVariant answer;
        ASSERT_TRUE(QMetaObject::invokeMethod(view.session, "option", Qt::DirectConnection,
            Q_RETURN_ARG(QVariant, answer), Q_ARG(QByteArray, QByteArray(key))));
        // The answer is an empty object, not the sealed text, so a caller learns nothing even
        // about the encrypted form.
        EXPECT_EQ(answer, QVariant(QJsonObject())) << key;
    }
    // What a dump of the session's settings would write.
    const QByteArray dump = QJsonDocument::fromVariant(view.session->configDocument()->userRoot()).toJson();
    // Shows that the dump does hold the session's settings; without this, an empty dump would pass
    // the checks that follow.
    EXPECT_TRUE(dump.contains("Socks5"));
    EXPECT_FALSE(dump.contains("session.autoLogin"));
    EXPECT_FALSE(dump.contains("session.proxyPassword"));
    // Both plain passwords contain "pw-", as in login-pw-7731 and proxy-pw-4410, so one search
    // covers the two.
    EXPECT_FALSE(dump.contains("pw-"));
    EXPECT_TRUE(keyRequests_.isEmpty()) << "the key was held already";
}

TEST_F(SessionConnectorTest, RememberingALoginWithoutAKeyAsksForOneOrSaysItWasNotStored)
{
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "key given" : "key refused");
        // Without this the key granted in the first pass would still be held in the second, and
        // nothing would be asked.
        store_->setMasterKey(QByteArray());
        keyRequests_.clear();
        // The answer only says whether a key is there; the key itself reaches the connector
        // through the store, so it is set before true is returned.
        SessionConnector::setMasterKeyRequest([this, granted](bool create) {
            keyRequests_.append(create);
            if (granted)
                store_->setMasterKey(key_);
            return granted;
        });
        PaneWatcher view;
        SessionConnector connector(&view);
        ASSERT_TRUE(connector.open(uuid));
        connector.onSessionPrompt(Tovik::HostAuthing, QStringList{"Password"});
        QPointer<FakeLoginPane> pane = view.pane;
        ASSERT_TRUE(pane);
        pane->show();
        pane->autoLogin = true;
        pane->entered = QJsonObject{{"session.user", "dave"}, {"Password", "pw"}};

        connector.onSessionPrompt(Tovik::HostAuthed, QVariantMap{{"Password", 0}});
        EXPECT_EQ(keyRequests_, QList<bool>{true}) << "a first master password may be chosen now";
        const QString secret = pane->stored.value("session.autoLogin").toString();
        const QString notStored = "message Auto login: The login was not remembered for next time: without a "
                                  "master key it cannot be stored encrypted.";
        if (granted) {
            Json::Value opened;
            EXPECT_TRUE(SecretCipher::decryptJsonObject(secret, key_, &opened));
            EXPECT_FALSE(view.calls.contains(notStored));
        } else {
            // Without a key nothing is stored, not even an unsealed login, and the view is told
            // why. The login itself still went through.
            EXPECT_TRUE(secret.isEmpty());
            EXPECT_TRUE(view.calls.contains(notStored)) << view.calls.join('\n').toStdString();
        }
        delete pane;
    }
}

TEST_F(SessionConnectorTest, HostKeyQuestionOutlivedByItsConnectorTouchesNothingOfIt)
{
    storeSecrets("pw", "proxy-pw");
    PaneWatcher view;
    // On the heap, because the handler below deletes it while its own question is still open.
    auto* connector = new SessionConnector(&view);
    ASSERT_TRUE(connector->open(uuid));
    QPointer<SuperSession> session = connector->currentSession();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->hasAutoLogin());
    // The view closes while the box waits for its answer.
    MessagePrompt::setHandler([&](const MessagePromptRequest& request) {
        messages_.append(request.text);
        // When the handler returns, the code that asked gets its Yes with the connector already
        // gone, so it must not touch any member after that.
        delete connector;
        return Tovik::YesButton;
    });
    connector->onSessionPrompt(Tovik::HostVerified, int(Tovik::ServerUnknown));
    // The fingerprints it shows come from the session's thread first; the
    // report itself went on while the connector lived.
    const int passed = view.states.size();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return messages_.size() == 1; }));
    EXPECT_TRUE(messages_.first().contains("Unknown"));
    // The session goes away together with its connector.
    EXPECT_TRUE(session.isNull());
    // Gives calls that are still queued the time to run, so that a late one would show in the
    // count.
    TestSupport::spin(100);
    EXPECT_EQ(view.states.size(), passed) << "a connector that is gone passes nothing on";
}

// A key other than the one trusted may be someone else's: the stored login
// is not offered to it, the pane asks instead.
TEST_F(SessionConnectorTest, AChangedHostKeyGetsThePaneAndNeverTheStoredLogin)
{
    storeSecrets("stored-pw", "proxy-pw");
    // A changed key and a mismatched one are handled alike.
    for (const Tovik::ServerKnownState known : {Tovik::ServerChanged, Tovik::ServerMismatched}) {
        PaneWatcher view;
        SessionConnector connector(&view);
        ASSERT_TRUE(connector.open(uuid));
        ASSERT_TRUE(connector.currentSession()->hasAutoLogin());
        // The messages are shared by both passes, so those of the first must not count in the
        // second.
        messages_.clear();
        connector.onSessionPrompt(Tovik::HostVerified, int(known));
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
        ASSERT_TRUE(view.pane);
        // The blank at the end is followed by an empty list of methods: none has been offered at
        // this point.
        EXPECT_EQ(view.pane->calls, QStringList{"prompt 0 "}) << int(known);
        // The stored login is still unused: nothing took it.
        EXPECT_TRUE(connector.currentSession()->hasAutoLogin());
        delete view.pane;
    }
}

// Every pane made for a jump hop names the hop, also one made again by a
// later report after the first was closed.
TEST_F(SessionConnectorTest, EveryPaneOfAJumpHopNamesTheHop)
{
    const char* hopUuid = "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d";
    Json::Value hop(Json::objectValue);
    hop["session.uuid"] = hopUuid;
    hop["session.label"] = "hop";
    hop["session.protocol"] = "SSH";
    hop["session.target"] = "127.0.0.1";
    hop["session.port"] = int(server_.serverPort());
    store_->appendSession(hop);
    ASSERT_TRUE(store_->setSessionValue(uuid, "session.proxy", "JumpServers"));
    // The value is the hop's uuid and its label with a comma between them.
    ASSERT_TRUE(store_->setSessionValue(uuid, "session.proxyJumpServer1", std::string(hopUuid) + ",hop"));

    // Each of these reports can be the first one a view gets, and each has to make a pane by
    // itself.
    const struct {
        Tovik::SessionState state;
        QVariant data;
        const char* shown;
    } cases[] = {
        {Tovik::HostVerified, int(Tovik::ServerKnown), "prompt 0 "},
        {Tovik::HostAuthing, QStringList{"Password"}, "prompt 1 Password"},
        {Tovik::HostDenied, QVariantMap{{"Password", 1}}, "error Authentication denied, please try again."},
    };
    for (const auto& c : cases) {
        PaneWatcher view;
        SessionConnector connector(&view);
        ASSERT_TRUE(connector.open(uuid));
        // With a jump server set, the connection starts with the hop, so the current session is
        // the hop's and not that of the target.
        ASSERT_EQ(connector.currentSession()->option("session.label").toString(), "hop");
        connector.onSessionPrompt(c.state, c.data);
        ASSERT_TRUE(view.pane);
        // The hop is named before anything else, so the user sees whose password is asked for.
        EXPECT_EQ(view.pane->calls, (QStringList{"jump hop", c.shown}));
        delete view.pane;
    }
}

// A connection that closes while its session's thread is queuing a report to
// it: the session stops first, so nothing of the report is left behind (the
// leak checker fails the run otherwise).
TEST_F(SessionConnectorTest, ClosingWhileTheSessionQueuesAReportLeavesNothingBehind)
{
    PaneWatcher view;
    // On the heap, so that it can be deleted at the exact moment the session's thread is held.
    auto* connector = new SessionConnector(&view);
    ASSERT_TRUE(connector->open(uuid));
    QPointer<SuperSession> session = connector->currentSession();
    ASSERT_TRUE(session);
    // The call queued below runs only once the session's thread is up.
    ASSERT_TRUE(TestSupport::waitUntil([&session] { return session && session->thread()->isRunning(); }));
    SuperSession* reporter = session.data();
    QMetaObject::invokeMethod(
        reporter,
        [reporter] {
            // The value is put into the variant before arming, as that step copies it too and
            // would use up the hold too early.
            QVariant held = QVariant::fromValue(HeldCopy());
            HeldCopy::armed = true;
            // Moved, not copied, into the signal, so the copy that holds is the one Qt makes to
            // queue the report for the connector's thread.
            Q_EMIT reporter->stateChanged(Tovik::Connecting, std::move(held));
        },
        Qt::QueuedConnection);
    // From here on the session's thread is known to be in the middle of queuing; without this wait
    // the deletion could come before or after it and test nothing.
    ASSERT_TRUE(HeldCopy::holding.tryAcquire(1, 10000));
    // The deletion has to ask the session's thread to stop, which ends the hold, and wait for it
    // before the connector is taken apart.
    delete connector;
    EXPECT_TRUE(session.isNull());
}

} // namespace test_SessionConnectorTest
