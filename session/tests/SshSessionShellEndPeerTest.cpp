// Two terminals sharing one SSH connection, the server ending the shell of
// one: its own view hears of it, the connection and the other terminal go on.

#include "SessionFixture.h"

#include "session/SessionFactory.h"
#include "session/SessionThread.h"
#include "testing/TestSshd.h"
#include "transport/SuperBridge.h"

#include <QVariantList>

namespace test_SshSessionShellEndPeerTest {

namespace {

// The session returns the commander as its address in a number, so a zero comes back as a null
// pointer and the caller has to check it. Both terminals share the one static watcher, which
// therefore outlives every commander made in the test.
SuperCommander* createCommander(SuperSession* session)
{
    static ScreenlessWatcher watcher;
    const QVariant address =
        askSession(session, SuperSession::CreateCommander, QVariantList{QByteArray(), 24, 80});
    auto* commander = reinterpret_cast<SuperCommander*>(quintptr(address.toULongLong()));
    if (commander)
        commander->asyncSetWatcher(&watcher);
    return commander;
}

// The write is queued to the thread the session lives in, not run in the test's thread. The call
// returns before anything is written, so the bytes are captured by copy and callers have to wait
// for the effect.
void typeText(SuperSession* session, SuperCommander* commander, const QByteArray& bytes)
{
    QMetaObject::invokeMethod(session, [commander, bytes] { commander->write(bytes); }, Qt::QueuedConnection);
}

} // namespace

class PeerSshSessionShells : public SessionFixture {};

TEST_F(PeerSshSessionShells, ShellTheServerEndsIsToldToItsOwnViewAlone)
{
    // Declared first and so destroyed last: the server is still there when the session's thread
    // ends.
    TestSshd server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    Json::Value settings(Json::objectValue);
    settings["session.protocol"] = "SSH";
    settings["session.target"] = "127.0.0.1";
    settings["session.port"] = int(server.port());
    // Declared before the thread, whose end may still report to them.
    QList<Tovik::SessionState> states;
    QStringList endingErrors;
    QStringList stayingErrors;
    SessionThread thread;
    SuperSession* session = SessionFactory::createSession(SessionFactory::settingsDocument(settings)).release();
    ASSERT_NE(session, nullptr);
    // Connected before the thread starts, so that no state is missed. The thread object lives in
    // the test's thread, which makes it the receiver that brings the lambda, and with it the list,
    // back to this thread.
    QObject::connect(session, &SuperSession::stateChanged, &thread,
        [&](Tovik::SessionState state, const QVariant&) { states.append(state); });
    thread.setWorker(session);
    thread.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return states.contains(Tovik::Connected); }, 20000));
    ASSERT_EQ(askSession(session, SuperSession::WriteKnownHost, int(Tovik::ServerKnown)).toInt(), 0);
    int login = -1;
    onSessionThread(session, [&] { login = session->authPublicKey(server.keyPath(), QByteArray(), server.user()); });
    ASSERT_EQ(login, int(Tovik::AuthSuccess));

    SuperCommander* ending = createCommander(session);
    SuperCommander* staying = createCommander(session);
    ASSERT_NE(ending, nullptr);
    ASSERT_NE(staying, nullptr);
    QObject::connect(ending, &SuperCommander::error, &thread, [&](int, const QString& text) { endingErrors << text; });
    QObject::connect(staying, &SuperCommander::error, &thread, [&](int, const QString& text) { stayingErrors << text; });

    // The shell is ended by its own command, so the close comes from the server and not from a
    // call on this side.
    typeText(session, ending, "exit\n");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !endingErrors.isEmpty(); }, 20000));
    // The quotes keep the typed line from matching: its echo shows h''i, and only the output of
    // the command makes a row that is exactly "hi".
    typeText(session, staying, "echo h''i\n");
    EXPECT_TRUE(TestSupport::waitUntil([&] { return screenRows(session, staying).contains("hi"); }, 20000))
        << screenRows(session, staying).join('\n').toStdString();
    // Looked at after the round trip above, which gives an error sent to the wrong terminal time
    // to arrive.
    EXPECT_TRUE(stayingErrors.isEmpty()) << stayingErrors.join('\n').toStdString();
    EXPECT_EQ(session->state(), Tovik::HostAuthed);
}

} // namespace test_SshSessionShellEndPeerTest
