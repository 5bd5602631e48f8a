// Sessions end to end on their own threads: a local shell in a real pseudo
// terminal, raw TCP against a server in the test, and a connection that fails.

#include "SessionFixture.h"

#include "app/ConfigDocument.h"
#include "session/SessionFactory.h"
#include "session/SessionThread.h"
#include "session/SerialSession.h"
#include "session/TcpSession.h"
#include "session/TelnetSession.h"
#include "session/SessionWatcher.h"
#include "transport/SerialBridge.h"
#include "transport/SuperBridge.h"

#include <QPointer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantList>

namespace test_SessionRunTest {

namespace {

// The thread object owns the session once it is handed over, so the plain pointer is good only
// while the thread member is set. The lists are filled on the test's thread and need no lock.
struct SessionRunRecord {
    std::unique_ptr<SessionThread> thread = std::make_unique<SessionThread>();
    SuperSession* session = nullptr;
    QList<Tovik::SessionState> states;
    QStringList errors;
};

// Builds the session from the settings, records what it reports and starts
// its thread.
void startSession(SessionRunRecord& run, const Json::Value& settings)
{
    std::unique_ptr<SuperSession> session =
        SessionFactory::createSession(SessionFactory::settingsDocument(settings));
    // ASSERT_TRUE may only be used in a function returning void, which is why the result goes back
    // through the record.
    ASSERT_TRUE(session);
    run.session = session.release();
    // The thread object serves as context and lives on the test's thread, so the reports are
    // queued to it and arrive while the test runs events. Both connections are made before the
    // start, or the first states could be missed. The record is captured by reference and must
    // stay where it is.
    QObject::connect(run.session, &SuperSession::stateChanged, run.thread.get(),
        [&run](Tovik::SessionState state, const QVariant&) { run.states.append(state); });
    QObject::connect(run.session, &SuperSession::error, run.thread.get(),
        [&run](int, const QString& text) { run.errors.append(text); });
    // Ownership passes to the thread object here, and the start below then has a session to run.
    run.thread->setWorker(run.session);
    run.thread->start();
}

// Has the session build the commander on its own thread and returns its address. The session keeps
// ownership, so callers must not delete it.
SuperCommander* createCommander(SuperSession* session)
{
    // Static, so that it outlives the commanders that point to it on other threads.
    static ScreenlessWatcher watcher;
    const QVariant address =
        askSession(session, SuperSession::CreateCommander, QVariantList{QByteArray(), 24, 80});
    // The pointer travels as a number inside the variant. An invalid answer converts to 0 and so
    // becomes a null pointer, which the callers check.
    auto* commander = reinterpret_cast<SuperCommander*>(quintptr(address.toULongLong()));
    if (commander)
        commander->asyncSetWatcher(&watcher);
    return commander;
}

// Only queues the write, since the commander belongs to the session's thread. The bytes are copied
// into the call, but the commander is not, so it must still exist when the call runs.
void typeText(SuperSession* session, SuperCommander* commander, const QByteArray& bytes)
{
    QMetaObject::invokeMethod(session, [commander, bytes] { commander->write(bytes); }, Qt::QueuedConnection);
}

// The whole row has to be equal to the wanted text; a row that merely contains it does not count.
bool screenHasRow(SuperSession* session, SuperCommander* commander, const QString& wanted)
{
    return screenRows(session, commander).contains(wanted);
}

// A session of the protocol aimed at a server listening on the loopback.
Json::Value loopbackSettings(const QTcpServer& server, const char* protocol)
{
    Json::Value settings(Json::objectValue);
    settings["session.protocol"] = protocol;
    settings["session.target"] = "127.0.0.1";
    // The server must already be listening, because before that its port is 0.
    settings["session.port"] = int(server.serverPort());
    return settings;
}

} // namespace

class SessionRun : public SessionFixture {
};

TEST_F(SessionRun, ShellSessionShowsTheOutputOfATypedCommandOnItsScreen)
{
    Json::Value settings(Json::objectValue);
    settings["session.protocol"] = "shell";
    settings["session.target"] = "/bin/sh";
    SessionRunRecord run;
    startSession(run, settings);
    // Ten seconds leaves time for the shell to start; if it doesn't, the session's own errors
    // explain the failure.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.states.contains(Tovik::Connected); }, 10000))
        << run.errors.join('\n').toStdString();

    SuperCommander* commander = createCommander(run.session);
    ASSERT_NE(commander, nullptr);
    typeText(run.session, commander, "echo h''i $TERM\n");
    // The typed line shows the quotes; only the command's output is "hi",
    // with the shipped terminal type. Typed before the shell's first prompt,
    // the output follows that prompt on its row.
    const auto shown = [&] {
        // The screen is fetched afresh at each poll. Rows with "echo" are passed over because they
        // hold the typed command, not its result.
        for (const QString& row : screenRows(run.session, commander)) {
            if (row.trimmed().endsWith(QLatin1String("hi xterm-256color")) && !row.contains(QLatin1String("echo")))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(TestSupport::waitUntil(shown, 60000)) << screenRows(run.session, commander).join('\n').toStdString();

    run.thread.reset(); // quits and joins; the session goes with its thread
}

TEST_F(SessionRun, TcpSessionCarriesBytesBothWays)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const Json::Value settings = loopbackSettings(server, "Tcp");
    SessionRunRecord run;
    startSession(run, settings);

    // The server lives on the test's thread and sees a connection only while events are being run,
    // as they are during this wait.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.hasPendingConnections(); }, 10000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.states.contains(Tovik::Connected); }));
    SuperCommander* commander = createCommander(run.session);
    ASSERT_NE(commander, nullptr);

    peer->write("from the server\r\n");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return screenHasRow(run.session, commander, "from the server"); }));

    typeText(run.session, commander, "to the server");
    // TCP may deliver the text in pieces, so the parts are collected until all of it is there.
    QByteArray received;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        received += peer->readAll();
        return received.contains("to the server");
    }));
    // Equality, not just containment: a raw TCP session adds nothing of its own to what was typed.
    EXPECT_EQ(received, "to the server");
}

// The connection set-up as a view sees it.
class RecordingWatcher : public SessionWatcher {
public:
    LoginPane* createLoginWizard(SuperSession*) override { return nullptr; }
    // Null is recorded under a separate name so that a test can tell detaching from attaching.
    void setSession(SuperSession* session) override { calls.append(session ? "setSession" : "setSession(null)"); }
    void sessionError(int, const QString& text) override { errors.append(text); }
    void sessionOpened(bool, const QString&) override { calls.append("sessionOpened"); }
    // View states go into the same list as the method names, so their order relative to the other
    // calls is kept too.
    void setViewState(const QString& state) override { calls.append(state); }
    void sessionStateChanged(Tovik::SessionState state, const QVariant&) override { states.append(state); }
    void sessionStarted(SuperSession*) override { calls.append("sessionStarted"); }
    void showSessionMessage(const QString&, const QString& text) override { messages.append(text); }
    void sessionCreated(SuperSession*) override { calls.append("sessionCreated"); }

    QStringList calls;
    QStringList errors;
    QStringList messages;
    QList<Tovik::SessionState> states;
};

TEST_F(SessionRun, ConnectorOpensARawTcpSessionForItsView)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Json::Value session(Json::objectValue);
    // The connector looks a session up by this id in the store, so the session has to be appended
    // before connecting.
    session["session.uuid"] = "5d3c1c39-5d8e-4a8c-9a57-6f7d9e0b1a01";
    session["session.protocol"] = "Tcp";
    session["session.target"] = "127.0.0.1";
    session["session.port"] = int(server.serverPort());
    store_->appendSession(session);

    RecordingWatcher view;
    ASSERT_TRUE(SessionConnector::connectWatcher(&view, "5d3c1c39-5d8e-4a8c-9a57-6f7d9e0b1a01", true));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view.calls.contains("sessionOpened"); }, 10000));
    // The view is first cleared, then given the new session, then told that it was created. Only
    // the first three calls are compared, as later ones depend on the connection's progress.
    EXPECT_EQ(view.calls.mid(0, 3), (QStringList{"setSession(null)", "setSession", "sessionCreated"}));
    EXPECT_TRUE(view.errors.isEmpty());

    // Sharing a running connection is for SSH only: this view gets its own.
    RecordingWatcher second;
    ASSERT_TRUE(SessionConnector::connectWatcher(&second, "5d3c1c39-5d8e-4a8c-9a57-6f7d9e0b1a01", true));
    // One connector for each view, although both use the same stored session.
    EXPECT_EQ(SessionConnector::connectorCount(), 2);

    EXPECT_TRUE(SessionConnector::disconnectWatcher(&view));
    EXPECT_TRUE(SessionConnector::disconnectWatcher(&second));
    // The first disconnect already removed the connector, so a repeated one finds nothing and says
    // so.
    EXPECT_FALSE(SessionConnector::disconnectWatcher(&second));
    EXPECT_EQ(SessionConnector::connectorCount(), 0);
}

TEST_F(SessionRun, FailedConnectionIsReportedWithItsMessageAndNeverShownAsConnected)
{
    // A port that was just free and is closed again: nothing listens there.
    quint16 closedPort = 0;
    {
        // The system picks the port, and the end of this block closes the server again.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    Json::Value session(Json::objectValue);
    session["session.uuid"] = "0b8e2f43-8f6f-4f34-b5a8-1e1f3c9d2a02";
    session["session.protocol"] = "Tcp";
    session["session.target"] = "127.0.0.1";
    session["session.port"] = int(closedPort);
    store_->appendSession(session);

    RecordingWatcher view;
    // True means only that the attempt has begun; the refusal comes later, through the view's
    // error call.
    ASSERT_TRUE(SessionConnector::connectWatcher(&view, "0b8e2f43-8f6f-4f34-b5a8-1e1f3c9d2a02", false));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.errors.isEmpty(); }, 10000));
    EXPECT_FALSE(view.errors.first().isEmpty());
    EXPECT_FALSE(view.calls.contains("sessionOpened"));
    EXPECT_FALSE(view.states.contains(Tovik::Connected));
}

TEST_F(SessionRun, UnknownSessionOpensNothing)
{
    RecordingWatcher view;
    // The id is not in the store, so the call fails at once and must leave no connector behind.
    EXPECT_FALSE(SessionConnector::connectWatcher(&view, "9a0f9f8e-1111-4c2d-8e3f-000000000000", false));
    EXPECT_EQ(SessionConnector::connectorCount(), 0);
}

namespace {

// Opens and keeps alive on demand, on the test's own thread.
template <class Kind>
class KeepAliveProbe : public Kind {
public:
    using Kind::Kind;
    using Kind::open;
    using Kind::sendKeepAlive;
};

} // namespace

TEST_F(SessionRun, TelnetKeepAliveIsIacNopStraightToTheSocket)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const Json::Value settings = loopbackSettings(server, "Telnet");

    // Created directly on the test's thread without a SessionThread, so open and sendKeepAlive can
    // be called as plain functions.
    KeepAliveProbe<TelnetSession> telnet(SessionFactory::settingsDocument(settings));
    telnet.open();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> telnetPeer(server.nextPendingConnection());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return telnet.state() == Tovik::Connected; }));
    telnet.sendKeepAlive();
    QByteArray received;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        received += telnetPeer->readAll();
        // Two bytes are the whole message, but they may arrive separately.
        return received.size() >= 2;
    }));
    // 255 (IAC) and 241 (NOP). The 255 arrives single, whereas a 255 sent as Telnet data would be
    // doubled.
    EXPECT_EQ(received, QByteArray("\xff\xf1"));
}

TEST_F(SessionRun, TelnetSessionSplitsWhatItReceivesByTheStoresProtocolDefinition)
{
    // The shipped definition takes the negotiation out of the text; a store
    // whose Telnet definition has no pattern hands every byte to the screen.
    struct Case {
        const char* name;
        // Empty stands for the shipped definition, which the loop then reads from its file.
        QByteArray definition;
        QString row;
        QByteArray answer;
    };
    // The peer sends a, 255 251 99, 255 255, b; the letter c is option 99. The shipped definition
    // removes the three-byte WILL, turns the doubled 255 into one character and refuses with 255
    // 254 99, DONT. Without a pattern all seven bytes reach the row and no answer is sent.
    const Case cases[] = {
        {"shipped", {}, "a\u00ffb", QByteArray("\xff\xfe\x63", 3)},
        {"without a pattern", R"({"protocol": {}})", "a\u00ff\u00fbc\u00ff\u00ffb", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the store loads, since the store reads the definition from the profile.
        profile_.writeShipped("terminal/protocols/Telnet.protocol", c.definition.isEmpty()
                ? TestSupport::readFile(TestSupport::shippedPath("terminal/protocols/Telnet.protocol"))
                : c.definition);
        CTerminalConfig store;
        store.loadConfig();
        // The store is set for the whole class, so it has to be in place before the session is
        // created and put back at the end of the round.
        SuperSession::setSessionStore(&store);

        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        Json::Value settings = loopbackSettings(server, "Telnet");
        // This charset maps each byte to one character, so a 255 that reaches the screen shows as
        // a visible letter.
        settings["session.charset"] = "ISO-8859-1";
        SessionRunRecord run;
        startSession(run, settings);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return server.hasPendingConnections(); }, 10000));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return run.states.contains(Tovik::Connected); }));
        SuperCommander* commander = createCommander(run.session);
        ASSERT_NE(commander, nullptr);
        // The opening offers, WILL and DO, come first either way.
        QByteArray received;
        // An offer is three bytes, so 15 bytes are five offers. Waiting for all of them lets the
        // check below cut them off at a fixed place.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            received += peer->readAll();
            return received.size() >= 15;
        }));

        // WILL of an option the table lacks, and a doubled 255.
        peer->write(QByteArray("a\xff\xfb" "c\xff\xff" "b\r\n", 9));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return screenHasRow(run.session, commander, c.row); }))
            << screenRows(run.session, commander).join('\n').toStdString();
        // Gives an unwanted answer time to arrive; otherwise the case that expects none could pass
        // too early.
        TestSupport::spin(50);
        // Skips the 15 bytes of offers and compares the rest as hex, which keeps a failure
        // readable.
        EXPECT_EQ((received.mid(15) + peer->readAll()).toHex(' '), c.answer.toHex(' '));

        // The session's thread is joined first, because the store it was created with is local to
        // this round and is about to go.
        run.thread.reset();
        SuperSession::setSessionStore(store_.get());
    }
}

TEST_F(SessionRun, ReopenClosesAndDeletesThePreviousTransportFirst)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const Json::Value settings = loopbackSettings(server, "Tcp");

    KeepAliveProbe<TcpSession> session(SessionFactory::settingsDocument(settings));
    session.open();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> firstPeer(server.nextPendingConnection());
    // A QPointer turns null when its object is deleted, which makes the deletion visible without
    // touching the old bridge.
    QPointer<SuperBridge> first = session.bridge();

    session.reopen();
    // No events have run since the reopen, so the old bridge must have been deleted within that
    // call and not left for later.
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(session.bridge(), nullptr);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return firstPeer->state() == QAbstractSocket::UnconnectedState; }));
    // The first connection was already taken from the queue, so a pending one can only come from
    // the reopened session.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return server.hasPendingConnections(); }));
}

TEST_F(SessionRun, RemovingACommanderTwiceFreesItOnce)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const Json::Value settings = loopbackSettings(server, "Tcp");
    SessionRunRecord run;
    startSession(run, settings);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return run.states.contains(Tovik::Connected); }));
    SuperCommander* commander = createCommander(run.session);
    ASSERT_NE(commander, nullptr);

    // Requests carry the commander as a number, the same form in which its creation returned it.
    const quint64 address = quint64(quintptr(commander));
    run.session->asyncRequest(SuperSession::RemoveCommander, address);
    run.session->asyncRequest(SuperSession::RemoveCommander, address);
    // A blocking request runs after both: the second found nothing to free.
    EXPECT_TRUE(askSession(run.session, SuperSession::HostAddress).isValid());
    // Starts at -1 so that a call that never ran cannot pass for an empty list.
    int left = -1;
    // The list belongs to the session's thread and is therefore read there; the result is used
    // right after this call.
    onSessionThread(run.session, [&] { left = run.session->commanders().size(); });
    EXPECT_EQ(left, 0);
}

TEST_F(SessionRun, SerialLineSettingsComeFromTheSessionAloneNotTheDefaults)
{
    profile_.writeShipped("terminal/configs/session.config", R"({"serial.baudRate": 115200, "serial.dataBits": 7})");
    // A fresh store is loaded so that it sees the file just written. Replacing the old one
    // destroys it, so both classes must be pointed at the new store before any session is made.
    store_ = std::make_unique<CTerminalConfig>();
    store_->loadConfig();
    SuperSession::setSessionStore(store_.get());
    SessionConnector::setSessionStore(store_.get());

    Json::Value settings(Json::objectValue);
    settings["session.protocol"] = "Serial";
    settings["session.target"] = "/nonexistent/ardvane-tty";
    // Differs from the default of 7 above, so the check at the end can tell which of the two was
    // used.
    settings["serial.dataBits"] = 6;
    KeepAliveProbe<SerialSession> session(SessionFactory::settingsDocument(settings));
    ASSERT_EQ(session.option("serial.baudRate").toInt(), 115200); // the defaults are in force

    session.open(); // the port cannot open; its line settings are set all the same
    // The bridge has to remain after the failed open, as its port is where the line settings are
    // read.
    auto* serial = qobject_cast<SerialBridge*>(session.bridge());
    ASSERT_NE(serial, nullptr);
    // The session sets no speed of its own, so the port has 9600 and not the 115200 that option()
    // reports. The data bits are the session's own 6.
    EXPECT_EQ(serial->port()->baudRate(), 9600);
    EXPECT_EQ(serial->port()->dataBits(), QSerialPort::Data6);
}

} // namespace test_SessionRunTest
