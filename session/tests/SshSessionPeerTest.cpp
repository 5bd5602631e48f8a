// SSH sessions against a private sshd: the host key is settled before any
// credential goes out, the automatic login, and the terminal's channel.

#include "CategoryLines.h"
#include "SessionFixture.h"

#include "session/SecretCipher.h"
#include "session/SessionWatcher.h"
#include "testing/TestSshd.h"
#include "transport/SshCommander.h"
#include "transport/SuperBridge.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

namespace test_SshSessionPeerTest {

namespace {

// The key of the session that SetUp saves; the tests connect to it, copy it or name it as a jump
// hop.
const char* const sessionUuid = "7f2d6a10-3c4b-4e5f-8a9b-0c1d2e3f4a5b";

// A view that only records what the session reports. Both error callbacks fill the same list, so a
// test finds a failure whichever way it was reported, and no login pane is supplied.
class ShellWatcher : public SessionWatcher {
public:
    LoginPane* createLoginWizard(SuperSession*) override { return nullptr; }
    void setSession(SuperSession* s) override { session = s; }
    void sessionError(int, const QString& text) override { errors.append(text); }
    void sessionOpened(bool, const QString&) override { opened = true; }
    void setViewState(const QString&) override {}
    void sessionStateChanged(Tovik::SessionState state, const QVariant&) override { states.append(state); }
    void sessionStarted(SuperSession*) override {}
    void showSessionMessage(const QString&, const QString& text) override { errors.append(text); }
    void sessionCreated(SuperSession*) override {}

    // Not owned: it is set by setSession and not deleted here.
    SuperSession* session = nullptr;
    bool opened = false;
    QStringList errors;
    // Kept in order of arrival, because one test compares what came before and after a host check.
    QList<Tovik::SessionState> states;
};

// Port 0 lets the system choose a free port. The probe closes on return, so nobody listens on the
// number afterwards; 0 means that listening failed.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

class PeerSshSession : public SessionFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // server.
        ASSERT_TRUE(server_.start()) << server_.errorString().toStdString();
        Json::Value session(Json::objectValue);
        session["session.uuid"] = sessionUuid;
        session["session.protocol"] = "SSH";
        session["session.target"] = "127.0.0.1";
        session["session.port"] = int(server_.port());
        session["ssh.authPublicKey"] = true;
        Json::Value creds(Json::objectValue);
        creds["session.user"] = server_.user().toStdString();
        creds["Public Key"]["path"] = server_.keyPath().toStdString();
        creds["Public Key"]["pass"] = "";
        // Sealed, as the login pane stores it.
        const QByteArray key(48, '\x3c');
        // The store must hold the same key that seals the credentials below, or the automatic
        // login could not open them.
        store_->setMasterKey(key);
        session["session.autoLogin"] = SecretCipher::encryptJsonObject(creds, key).toStdString();
        store_->appendSession(session);
    }

    // The server's host key as `ssh-keygen -l` prints it.
    QString keygenFingerprint() const
    {
        // The fingerprint comes from a separate tool, so the test does not compare the session's
        // hash with itself.
        QProcess keygen;
        keygen.start("ssh-keygen", {"-l", "-E", "sha256", "-f", server_.folder() + "host_key.pub"});
        if (!keygen.waitForFinished(20000) || keygen.exitCode() != 0)
            return QString();
        // The output reads "256 SHA256:... comment (ED25519)", so the second field is the
        // fingerprint. A failed run gives an empty string instead, which the caller checks for.
        return QString::fromLatin1(keygen.readAllStandardOutput()).section(' ', 1, 1);
    }

    // Another saved session for the same server, with the same stored key.
    Json::Value copyAs(const char* uuid, const char* label)
    {
        // The saved session has to be in the store, since the pointer is dereferenced at once. The
        // copy keeps the sealed login, and the caller still has to change and append it.
        Json::Value session = *store_->findSession(sessionUuid);
        session["session.uuid"] = uuid;
        session["session.label"] = label;
        return session;
    }

    // Gives the same answer to each prompt and keeps its text, so messages_ tells how often and in
    // what words the user was asked. Call it before connecting, or the question may come up
    // without this handler.
    void answerHostQuestionWith(Tovik::StandardButton button)
    {
        MessagePrompt::setHandler([this, button](const MessagePromptRequest& request) {
            messages_.append(request.text);
            return button;
        });
    }

    TestSshd server_;
};

TEST_F(PeerSshSession, UnknownHostKeyIsAskedAboutBeforeTheStoredCredentialsAreSent)
{
    // This answer does not accept the key, so the connection stays at the host check.
    answerHostQuestionWith(Tovik::NoButton);
    // Even with fingerprint checking switched off: no key goes unasked.
    ASSERT_TRUE(store_->setSessionValue(sessionUuid, "ssh.verifyServerFingerprint", false));
    ShellWatcher view;
    ASSERT_TRUE(SessionConnector::connectWatcher(&view, sessionUuid, false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !messages_.isEmpty(); }, 20000))
        << view.errors.join('\n').toStdString();
    EXPECT_TRUE(messages_.first().contains("Unknown"));
    // The key as users compare it, beside the older form.
    const QString sha256 = keygenFingerprint();
    ASSERT_TRUE(sha256.startsWith("SHA256:")) << "ssh-keygen: " << sha256.toStdString();
    EXPECT_TRUE(messages_.first().contains("<b>" + sha256 + "</b>")) << messages_.first().toStdString();
    EXPECT_TRUE(messages_.first().contains("SHA1: <b>")) << messages_.first().toStdString();
    ASSERT_NE(view.session, nullptr);
    EXPECT_EQ(askSession(view.session, SuperSession::FingerprintSha256).toString(), sha256);
    // A round trip behind anything the answer could have posted: the login
    // never ran, so the stored credentials are still unused.
    EXPECT_TRUE(askSession(view.session, SuperSession::HostName).isValid());
    // The stored login counts as present until it has been tried; the next test sees it gone after
    // an attempt.
    EXPECT_TRUE(view.session->hasAutoLogin());
    EXPECT_FALSE(view.states.contains(Tovik::HostAuthed));
    EXPECT_FALSE(view.opened);
}

TEST_F(PeerSshSession, NoCredentialReachesAHostWhoseKeyIsNotTrusted)
{
    answerHostQuestionWith(Tovik::NoButton);
    ShellWatcher view;
    ASSERT_TRUE(SessionConnector::connectWatcher(&view, sessionUuid, false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !messages_.isEmpty(); }, 20000))
        << view.errors.join('\n').toStdString();
    SuperSession* session = view.session;
    ASSERT_NE(session, nullptr);
    // Each refused call leaves one error with this text, so the count tells how many methods were
    // stopped.
    auto refusals = [&] { return view.errors.filter("host key is not trusted").size(); };

    // Each method that carries a credential, as the login pane or a script
    // calls it; the none method (the user name alone) still goes.
    const QByteArray user = server_.user();
    const QString keyPath = server_.keyPath();
    QList<QVariant> results;
    // The calls run on the session's own thread. The lambda writes to results by reference and the
    // checks below read it straight away, so the helper must not return before the lambda is done.
    onSessionThread(session, [&] {
        results << session->authNone(user) << session->authPublicKey(keyPath, QByteArray(), user)
                << session->authAgent(user) << session->authPassword("pw", user) << session->authGssapiWithMic(user)
                << session->authInteractive({"answer"}, user);
    });
    // The none method reached the server and was denied there. The five others give -1, which
    // means that they were stopped before anything was sent.
    EXPECT_EQ(results.first().toInt(), int(Tovik::AuthDenied));
    for (int i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[i].toInt(), -1) << i;
    // The messages reach the view separately from the return values, so their number has to be
    // waited for.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return refusals() == 5; }, 10000)) << view.errors.join('\n').toStdString();

    // The stored login, asked for directly, is refused the same way.
    session->asyncRequest(SuperSession::AutoLogin);
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return view.errors.contains("Auto login failed, please try again."); }, 20000));
    // Five refusals from the direct calls and one from the automatic login.
    EXPECT_EQ(refusals(), 6);
    EXPECT_FALSE(session->hasAutoLogin());

    // Once the user trusts the key, the same key logs in.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.states.count(Tovik::HostVerified) == 2; }, 20000));
    // Stores the key as known, as a Yes to the question would have done. After that the same
    // authPublicKey call that gave -1 above succeeds.
    EXPECT_EQ(askSession(session, SuperSession::WriteKnownHost, int(Tovik::ServerKnown)).toInt(), 0);
    // Starts as the value of a refused call, so a lambda that did not run cannot pass for a login.
    int result = -1;
    onSessionThread(session, [&] { result = session->authPublicKey(keyPath, QByteArray(), user); });
    EXPECT_EQ(result, int(Tovik::AuthSuccess));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view.opened; }, 20000));
    // Takes the states before the last HostVerified and expects no HostAuthed among them: the
    // order HostVerified, HostVerified, HostAuthed passes, while a login between the two checks
    // fails.
    EXPECT_FALSE(view.states.mid(0, view.states.lastIndexOf(Tovik::HostVerified)).contains(Tovik::HostAuthed));
}

TEST_F(PeerSshSession, AcceptedHostIsRememberedAndTheStoredKeyLogsIn)
{
    answerHostQuestionWith(Tovik::YesButton);
    ShellWatcher view;
    ASSERT_TRUE(SessionConnector::connectWatcher(&view, sessionUuid, false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.opened; }, 20000)) << view.errors.join('\n').toStdString();
    // Exactly one question, about the host key; the stored key then logs in without asking
    // anything further.
    ASSERT_EQ(messages_.size(), 1);
    ASSERT_NE(view.session, nullptr);

    // The terminal's shell channel opens on the logged-in connection.
    const QVariant address =
        askSession(view.session, SuperSession::CreateCommander, QVariantList{QByteArray(), 24, 80});
    // The answer carries the commander's address as a number. The object is used from the
    // session's thread, so the calls below go through onSessionThread or a queued call and not
    // straight from here.
    auto* commander = reinterpret_cast<SshCommander*>(quintptr(address.toULongLong()));
    ASSERT_NE(commander, nullptr);
    bool hasChannel = false;
    onSessionThread(view.session, [&] { hasChannel = commander->shellChannel() != nullptr; });
    EXPECT_TRUE(hasChannel);

    // What the terminal types reaches the server's shell over that channel,
    // and the answer reaches the emulator's screen; the pty was asked for
    // with the shipped terminal type. The quotes keep the echoed command line
    // from counting as the answer.
    static ScreenlessWatcher watcher;
    // The session side holds this pointer beyond the call, so the watcher is static and stays
    // valid after the test body ends.
    commander->asyncSetWatcher(&watcher);
    // The queued call runs on the thread of view.session and returns at once, so the output has to
    // be waited for below.
    QMetaObject::invokeMethod(view.session, [commander] { commander->write("echo h''i $TERM\n"); }, Qt::QueuedConnection);
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return screenRows(view.session, commander).contains("hi xterm-256color"); }, 20000))
        << screenRows(view.session, commander).join('\n').toStdString();

    // A second view shares the logged-in connection, without a login of its own.
    ShellWatcher second;
    // True lets the view join the connection that is already there, where false was used for the
    // first view. The checks below need no wait: session and opened are set when the call returns.
    ASSERT_TRUE(SessionConnector::connectWatcher(&second, sessionUuid, true));
    EXPECT_EQ(SessionConnector::connectorCount(), 1);
    EXPECT_EQ(second.session, view.session);
    EXPECT_TRUE(second.opened);
    EXPECT_EQ(messages_.size(), 1);

    // Accepting the key stored it: a new check knows the host.
    EXPECT_EQ(askSession(view.session, SuperSession::VerifyKnownHost).toInt(), int(Tovik::ServerKnown));

    // The connection goes only with its last view, so the count stays at 1 here and drops to 0
    // after the second call.
    EXPECT_TRUE(SessionConnector::disconnectWatcher(&view));
    EXPECT_EQ(SessionConnector::connectorCount(), 1); // the second view keeps it
    EXPECT_TRUE(SessionConnector::disconnectWatcher(&second));
    EXPECT_EQ(SessionConnector::connectorCount(), 0);
}

TEST_F(PeerSshSession, TargetConnectsThroughAJumpServersSocksPort)
{
    answerHostQuestionWith(Tovik::YesButton);
    const char* targetUuid = "8a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d";
    Json::Value target = copyAs(targetUuid, "target");
    target["session.proxy"] = "JumpServers";
    // A hop is written as the uuid of a saved session, a comma and a name. The uuid has to be in
    // the store, which SetUp took care of.
    target["session.proxyJumpServer1"] = std::string(sessionUuid) + ",jump";
    store_->appendSession(target);

    ShellWatcher view;
    ASSERT_TRUE(SessionConnector::connectWatcher(&view, targetUuid, false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.opened; }, 30000)) << view.errors.join('\n').toStdString();
    ASSERT_NE(view.session, nullptr);
    // The target went through the jump hop's loopback SOCKS5 listener.
    EXPECT_EQ(view.session->option("session.proxy").toString(), "Socks5");
    EXPECT_EQ(view.session->option("session.proxyHost").toString(), "127.0.0.1");
    // The port is chosen while connecting, so the test can only expect that there is one.
    EXPECT_NE(view.session->option("session.proxyPort").toInt(), 0);
    EXPECT_EQ(view.session->option("session.label").toString(), "target");
    EXPECT_TRUE(SessionConnector::disconnectWatcher(&view));
}

TEST_F(PeerSshSession, ConfiguredTunnelCarriesALocalConnectionToTheDestination)
{
    answerHostQuestionWith(Tovik::YesButton);
    QTcpServer destination;
    ASSERT_TRUE(destination.listen(QHostAddress::LocalHost, 0));
    quint16 listenPort = 0;
    {
        // The inner block closes the probe before the session starts; while it was still
        // listening, the tunnel could not bind the same port.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        listenPort = probe.serverPort();
    }
    const char* tunnelUuid = "9b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e";
    Json::Value session = copyAs(tunnelUuid, "tunnels");
    session["ssh.tunnels"] =
        QStringLiteral("Local,%1,127.0.0.1:%2").arg(listenPort).arg(destination.serverPort()).toStdString();
    store_->appendSession(session);

    ShellWatcher view;
    ASSERT_TRUE(SessionConnector::connectWatcher(&view, tunnelUuid, false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.opened; }, 30000)) << view.errors.join('\n').toStdString();

    QTcpSocket client;
    // The tunnel may start to listen only after the session has reported itself open. A refused
    // attempt puts the socket back to unconnected and the next poll tries again; an attempt under
    // way is left alone.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        if (client.state() == QAbstractSocket::UnconnectedState)
            client.connectToHost(QHostAddress::LocalHost, listenPort);
        return client.state() == QAbstractSocket::ConnectedState;
    }, 20000));
    client.write("ping");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return destination.hasPendingConnections(); }, 20000));
    // The socket is a child of the destination server. Being declared later, this pointer is
    // destroyed first and takes the socket off the server, so it is not deleted twice.
    std::unique_ptr<QTcpSocket> far(destination.nextPendingConnection());
    QByteArray received;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        // TCP may deliver the four bytes in pieces, so they are collected until the whole word is
        // there.
        received += far->readAll();
        return received == "ping";
    }, 20000));
    EXPECT_TRUE(SessionConnector::disconnectWatcher(&view));
}

TEST_F(PeerSshSession, DynamicForwardClientErrorsAreLoggedAndLeaveTheSessionAlone)
{
    answerHostQuestionWith(Tovik::YesButton);
    // Created before the session connects, so that it catches the lines the forward writes.
    CategoryLines log("ardvane.transport.forwarding");
    const quint16 socksPort = freeLoopbackPort();
    // Nothing listens here during the test, so a forward to this port has to fail.
    const quint16 closedPort = freeLoopbackPort();
    QTcpServer destination;
    ASSERT_TRUE(destination.listen(QHostAddress::LocalHost, 0));
    const char* tunnelUuid = "0c3d4e5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f";
    Json::Value session = copyAs(tunnelUuid, "socks");
    session["ssh.tunnels"] = QStringLiteral("Dynamic(localhost),%1,Any;").arg(socksPort).toStdString();
    store_->appendSession(session);

    ShellWatcher view;
    ASSERT_TRUE(SessionConnector::connectWatcher(&view, tunnelUuid, false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.opened; }, 30000)) << view.errors.join('\n').toStdString();
    const auto connectClient = [&](QTcpSocket& client) {
        return TestSupport::waitUntil([&] {
            if (client.state() == QAbstractSocket::UnconnectedState)
                client.connectToHost(QHostAddress::LocalHost, socksPort);
            return client.state() == QAbstractSocket::ConnectedState;
        }, 20000);
    };
    // A SOCKS request for the port; the reply's status byte, or -1.
    const auto request = [&](QTcpSocket& client, quint16 port) {
        client.write(QByteArray("\x05\x01\x00", 3));
        // The lengths are given because the literals contain zero bytes, at which a plain C string
        // would end. The port follows with its high byte first: 8080 is 0x1f90 and goes out as
        // 0x1f, 0x90.
        client.write(QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x01", 8) + char(port >> 8) + char(port & 0xff));
        QByteArray reply;
        TestSupport::waitUntil([&] {
            reply += client.readAll();
            // Both answers gather in one buffer: 2 bytes for the greeting and 10 for the request
            // with an IPv4 address. A connection that was closed ends the wait early.
            return reply.size() >= 12 || client.state() == QAbstractSocket::UnconnectedState;
        }, 20000);
        // The status is the second byte of the second answer, index 2 + 1 = 3. A shorter reply
        // gives -1, which counts as a failure like any status but 0.
        return reply.size() >= 4 ? int(reply[3]) : -1;
    };

    // Something that speaks no SOCKS at all, then a destination nobody listens on.
    QTcpSocket garbage;
    ASSERT_TRUE(connectClient(garbage));
    // The first byte is "G" and not the SOCKS version 5, so the handshake fails and the forward
    // closes the connection.
    garbage.write("GET / HTTP/1.1\r\nHost: example\r\n\r\n");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return garbage.state() == QAbstractSocket::UnconnectedState; }, 20000));
    QTcpSocket refused;
    ASSERT_TRUE(connectClient(refused));
    EXPECT_NE(request(refused, closedPort), 0) << "a failure reply";

    // The forward still carries a good client; its reply comes after anything
    // the two failures could have sent the session.
    QTcpSocket good;
    ASSERT_TRUE(connectClient(good));
    EXPECT_EQ(request(good, destination.serverPort()), 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return destination.hasPendingConnections(); }, 20000));
    std::unique_ptr<QTcpSocket> far(destination.nextPendingConnection());
    good.write("ping");
    QByteArray received;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        received += far->readAll();
        return received == "ping";
    }, 20000));

    // Failures of single clients belong in the log and must not show up as errors of the session.
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    const QString lines = log.text();
    EXPECT_TRUE(lines.contains(QStringLiteral("SOCKS 5 handshake request is invalid."))) << lines.toStdString();
    // The line names the destination with its port, so the log tells which forward failed.
    EXPECT_TRUE(lines.contains(QStringLiteral("Forward to 127.0.0.1:%1").arg(closedPort))) << lines.toStdString();
    EXPECT_TRUE(SessionConnector::disconnectWatcher(&view));
}

} // namespace test_SshSessionPeerTest
