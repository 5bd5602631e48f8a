// Resolving the chain of jump servers in front of a session, and the hop
// that announces its SOCKS5 port.

#include "SessionFixture.h"

#include "session/JumpServer.h"
#include "session/SessionFactory.h"
#include "session/SessionThread.h"
#include "session/SessionWatcher.h"

#include <QSignalSpy>

namespace test_JumpServerTest {

namespace {

// Saved sessions named by a letter; uuids made from it.
QString uuidOf(char name)
{
    return QStringLiteral("00000000-0000-4000-8000-0000000000%1").arg(int(name), 2, 16, QLatin1Char('0'));
}

Json::Value savedSession(char name, const QString& jumps)
{
    Json::Value session(Json::objectValue);
    session["session.uuid"] = uuidOf(name).toStdString();
    session["session.label"] = std::string(1, name);
    session["session.protocol"] = "SSH";
    session["session.target"] = "127.0.0.1";
    if (!jumps.isEmpty()) {
        session["session.proxy"] = "jumpservers"; // case ignored
        int slot = 1;
        for (const QChar jump : jumps) {
            const std::string key = "session.proxyJumpServer" + std::to_string(slot++);
            if (jump == '-')
                continue; // an empty slot
            session[key] = (uuidOf(char(jump.unicode())) + "," + jump).toStdString();
        }
    }
    return session;
}

class MessageWatcher : public SessionWatcher {
public:
    LoginPane* createLoginWizard(SuperSession*) override { return nullptr; }
    void setSession(SuperSession*) override {}
    void sessionError(int, const QString&) override {}
    void sessionOpened(bool, const QString&) override {}
    void setViewState(const QString&) override {}
    void sessionStateChanged(Tovik::SessionState, const QVariant&) override {}
    void sessionStarted(SuperSession*) override {}
    void showSessionMessage(const QString&, const QString& text) override { messages.append(text); }
    void sessionCreated(SuperSession*) override {}
    QStringList messages;
};

} // namespace

class JumpServerTest : public SessionFixture {
protected:
    // The sessions as "name:jumps" ("T:AB" is T behind A and B).
    void save(const QStringList& sessions)
    {
        for (const QString& entry : sessions)
            store_->appendSession(savedSession(char(entry[0].unicode()), entry.mid(2)));
    }
    // The hop order for T, as letters; "!" when resolution failed.
    QString resolve(MessageWatcher& watcher)
    {
        SessionConnector connector(&watcher);
        const Json::Value* target = store_->findSession(uuidOf('T'));
        if (!connector.loadJumpServers(*target, QStringList{uuidOf('T')}))
            return QStringLiteral("!");
        QString order;
        for (const SessionConnector::HopEntry& hop : connector.hops())
            order += hop.label;
        return order;
    }
};

TEST_F(JumpServerTest, ChainsResolveDepthFirstWithEachSessionOnce)
{
    const struct {
        QStringList sessions;
        const char* want;
    } cases[] = {
        {{"T:AB", "A:C", "B:", "C:"}, "ACB"},
        {{"T:-B", "B:"}, "B"},             // an empty first slot is skipped
        {{"T:AB", "A:C", "B:C", "C:"}, "ACB"}, // C reached twice, connected once
        {{"T:ABCD", "A:", "B:", "C:", "D:"}, "ABCD"},
        {{"T:", "A:"}, ""},
    };
    for (const auto& c : cases) {
        store_ = std::make_unique<CTerminalConfig>();
        SuperSession::setSessionStore(store_.get());
        SessionConnector::setSessionStore(store_.get());
        save(c.sessions);
        MessageWatcher watcher;
        EXPECT_EQ(resolve(watcher), c.want) << c.sessions.join(' ').toStdString();
        EXPECT_TRUE(watcher.messages.isEmpty());
    }
}

TEST_F(JumpServerTest, LoopsMissingAndNonSshJumpServersStopWithAMessage)
{
    const struct {
        QStringList sessions;
        const char* named; // the jump server the message names
        char telnet;       // a session that is no SSH session
    } cases[] = {
        {{"T:T"}, "\"T\"", 0},                // a session naming itself
        {{"T:A", "A:B", "B:A"}, "\"A\"", 0},  // a cycle behind the target
        {{"T:A", "A:T"}, "\"T\"", 0},         // back to the target
        {{"T:AX", "A:"}, "\"X\"", 0},         // X is not saved
        // A Telnet hop would connect and never hand on a forwarding.
        {{"T:AB", "A:", "B:"}, "\"B\" is not an SSH session", 'B'},
    };
    for (const auto& c : cases) {
        store_ = std::make_unique<CTerminalConfig>();
        SuperSession::setSessionStore(store_.get());
        SessionConnector::setSessionStore(store_.get());
        save(c.sessions);
        if (c.telnet) {
            Json::Value session = *store_->findSession(uuidOf(c.telnet));
            session["session.protocol"] = "Telnet";
            store_->replaceSession(uuidOf(c.telnet), session);
        }
        MessageWatcher watcher;
        EXPECT_EQ(resolve(watcher), "!") << c.sessions.join(' ').toStdString();
        ASSERT_EQ(watcher.messages.size(), 1);
        EXPECT_TRUE(watcher.messages.first().contains(c.named)) << watcher.messages.first().toStdString();

        // Opening it connects nothing and keeps no connector.
        MessageWatcher view;
        EXPECT_FALSE(SessionConnector::connectWatcher(&view, uuidOf('T'), false));
        EXPECT_EQ(SessionConnector::connectorCount(), 0);
    }
}

TEST_F(JumpServerTest, OnlyItsOwnPortReportIsAnnounced)
{
    JumpServer jump;
    QSignalSpy announced(&jump, &JumpServer::serverPortReady);
    jump.start(); // no thread: nothing asked, no uuid
    EXPECT_TRUE(jump.serverUuid().isEmpty());

    auto* thread = new SessionThread;
    thread->setWorker(SessionFactory::createSession(SessionFactory::settingsDocument(savedSession('A', ""))).release());
    jump.setThread(thread);
    jump.start();
    const QString first = jump.serverUuid();
    ASSERT_EQ(first.size(), 36);

    jump.onProxyServerReady(QStringLiteral("another chain"), 4000);
    jump.onProxyServerReady(first, 0);
    EXPECT_EQ(announced.count(), 0);

    jump.start(); // a new uuid: the first one's late report is ignored
    EXPECT_NE(jump.serverUuid(), first);
    jump.onProxyServerReady(first, 4001);
    EXPECT_EQ(announced.count(), 0);
    jump.onProxyServerReady(jump.serverUuid(), 4002);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.first().first().value<ushort>(), 4002);
    EXPECT_EQ(jump.port(), 4002);
}

} // namespace test_JumpServerTest
