// The tunnel text of "ssh.tunnels" turned into forwarding requests.

#include "app/ConfigDocument.h"
#include "session/SuperSession.h"
#include "session/TunnelDestination.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

namespace test_TunnelRulesTest {

namespace {

// Records the requests instead of forwarding anything.
class RecordingSession : public SuperSession {
public:
    RecordingSession()
        : SuperSession(nullptr)
    {
    }
    // Each request is kept as one line of text, such as "Dynamic 1080 loopback", so a case can
    // compare whole lists, order included.
    void openDynamicForwarding(const QString& id, ushort port, bool localOnly) override
    {
        requests.append(QStringLiteral("Dynamic %1 %2").arg(port).arg(localOnly ? "loopback" : "any"));
        ids.append(id);
    }
    void openLocalForwarding(const QString& id, ushort port, const QString& host, ushort hostPort,
        bool localOnly) override
    {
        requests.append(
            QStringLiteral("Local %1 %2:%3 %4").arg(port).arg(host).arg(hostPort).arg(localOnly ? "loopback" : "any"));
        ids.append(id);
    }
    // A remote forwarding is asked for without an id, so ids holds entries for local and dynamic
    // requests only.
    void openRemoteForwarding(ushort port, const QString& host, ushort hostPort, bool localOnly) override
    {
        requests.append(
            QStringLiteral("Remote %1 %2:%3 %4").arg(port).arg(host).arg(hostPort).arg(localOnly ? "loopback" : "any"));
    }

    QStringList requests;
    QStringList ids;

protected:
    // The tests call openTunnels directly, on a session that was never opened.
    void open() override {}
};

} // namespace

TEST(TunnelRules, EachRuleBecomesOneRequest)
{
    // Rules are separated by semicolons and their parts by commas: kind, listen port, destination.
    // An empty want means that the rule is dropped without a request. A dynamic rule needs its
    // second comma even though its destination goes unused, and a bad rule does not stop the ones
    // after it.
    const struct {
        const char* rules;
        QStringList want;
    } cases[] = {
        // The mark keeps the listener this machine's; without it the rule
        // asks for every interface and gets them.
        {"Local,8080,db:5432", {"Local 8080 db:5432 any"}},
        {"Direct,8080,db:5432", {"Local 8080 db:5432 any"}},
        {"Direct(Local),8080,db:5432", {"Local 8080 db:5432 loopback"}},
        {"Local(localhost),8080,db:5432", {"Local 8080 db:5432 loopback"}},
        {"local(localhost),8080,db:5432", {"Local 8080 db:5432 loopback"}},
        // Only the exact old names are rewritten.
        {"direct,8080,db:5432", {}},
        {"Reverse,9000,localhost:22", {"Remote 9000 localhost:22 any"}},
        {"Remote(localhost),9000,localhost:22", {"Remote 9000 localhost:22 loopback"}},
        {"Dynamic(localhost),1080,", {"Dynamic 1080 loopback"}},
        {"Dynamic,1080,", {"Dynamic 1080 any"}},
        {"Dynamic,1080", {}},
        // The second rule's listen port is taken already.
        {"Local(localhost),8080,a:1;Dynamic,8080,x", {"Local 8080 a:1 loopback"}},
        // A bad destination does nothing but still takes its port.
        {"Local,8080,::1:22;Local,8080,b:2", {}},
        // IPv6 destinations come in brackets, as the session dialog writes them.
        {"Local(localhost),8080,[::1]:22", {"Local 8080 ::1:22 loopback"}},
        {"Remote,9000,[fe80::1%eth0]:80", {"Remote 9000 fe80::1%eth0:80 any"}},
        {"Local,8080,[::1]22", {}},
        {"Local,8080,[::1]:", {}},
        {"Local,8080,[]:22", {}},
        {"Local,8080,db;Dynamic(localhost),1080,", {"Dynamic 1080 loopback"}},
        {"Local,8080,db:http;Local,8081,:22", {}},
        {"", {}},
        {";;;", {}},
        {"Local(localhost),8080,a:1;;Remote,2222,b:22", {"Local 8080 a:1 loopback", "Remote 2222 b:22 any"}},
    };
    for (const auto& c : cases) {
        // A new session for each case, as the recorded requests would otherwise add up from one
        // case to the next.
        RecordingSession session;
        session.openTunnels(QString::fromLatin1(c.rules));
        EXPECT_EQ(session.requests, c.want) << c.rules;
    }
}

TEST(TunnelRules, EveryForwardGetsAnIdOfItsOwn)
{
    RecordingSession session;
    // The three listen ports differ, so no rule is dropped for a port already taken.
    session.openTunnels("Local,8080,a:1;Dynamic,1080,;Local,8081,b:2");
    ASSERT_EQ(session.ids.size(), 3);
    // A set keeps equal ids once, so three entries mean three different ids.
    EXPECT_EQ(QSet<QString>(session.ids.begin(), session.ids.end()).size(), 3);
    // A UUID in text is 32 hex digits and 4 hyphens, 36 characters; braces would make it 38.
    for (const QString& id : session.ids)
        EXPECT_EQ(id.size(), 36) << id.toStdString(); // no braces
}

// Joining and splitting undo each other, except that the host comes back without brackets. Both
// "::1" and "[::1]" with port 22 join to "[::1]:22", so brackets are not added twice, and both
// split to "::1".
TEST(TunnelDestination, Ipv6HostsAreBracketedAndWhatCannotBePlacedIsRefused)
{
    const struct {
        const char* host;
        quint16 port;
        const char* joined;
    } joins[] = {
        {"example.org", 80, "example.org:80"},
        {"::1", 22, "[::1]:22"},
        {"fe80::1%eth0", 8080, "[fe80::1%eth0]:8080"},
        {"[::1]", 22, "[::1]:22"},
    };
    for (const auto& c : joins) {
        EXPECT_EQ(TunnelDestination::join(c.host, c.port), c.joined);
        QString host;
        // No case uses port 1, so a split that left the port alone would be noticed.
        quint16 port = 1;
        ASSERT_TRUE(TunnelDestination::split(c.joined, &host, &port)) << c.joined;
        EXPECT_EQ(host, QString(c.host).remove('[').remove(']'));
        EXPECT_EQ(port, c.port);
    }
    // Without brackets a second colon makes the text ambiguous: "::1:80" could be an address alone
    // or one with a port. The rest lack a host or a port, have extra text after the port, or give
    // one that is no number or, like 70000, exceeds the 65535 a quint16 can hold.
    for (const char* text :
         {"::1:80", "noport", "[::1]", "[::1]:2:3", "a:b:c", "db:", "db:http", ":22", "[]:22", "db:70000"}) {
        // A refused text must leave both outputs as they were, so they start with values that no
        // text in the list would produce.
        QString host = "kept";
        quint16 port = 7;
        EXPECT_FALSE(TunnelDestination::split(text, &host, &port)) << text;
        EXPECT_EQ(host, "kept");
        EXPECT_EQ(port, 7);
    }
}

} // namespace test_TunnelRulesTest
