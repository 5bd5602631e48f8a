#include "CategoryLines.h"
#include "StoreFixture.h"

#include "session/SessionFields.h"
#include "session/SessionList.h"
#include "session/SshConfigImport.h"
#include "session/SshConfigLine.h"
#include "session/SshJumpHop.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace test_SshConfigImportTest {

namespace {

const QByteArray fixture = R"(# Lines before the first Host line hold for every host.
ConnectTimeout 30
Include conf.d/*.conf
Host db1
    HostName db1.example.com
    User alice
    User mallory
    Port 2222 # the port of the database host
    IdentityFile ~/.ssh/id_db1
    IdentityFile ~/.ssh/id_other
    LocalForward 127.0.0.1:8080 db:5432
    LocalForward 9090 web:80
    LocalForward 192.168.1.5:9091 web:81
    RemoteForward 0.0.0.0:7070 localhost:22
    DynamicForward 1080

Host *.internal
    User ghost
    Port 4444

Host jump gateway
    HostName jump.example.com
    User bob

host inner
    hostname=10.0.0.7
    ProxyJump gateway,db1

# "host" is the HostName by now, so this holds for no host here.
Match host inner
    Port 3333

Host viaproxy
    HostName 10.0.0.8
    ProxyCommand ssh jump nc %h %p
    ProxyJump db1
    IdentityFile "~/keys/user key"

Host tokens
    HostName %h.example.com
    User dave

Host userjump
    HostName 10.0.0.9
    ProxyJump root@jump:2022,gateway

Host hashed
    HostName 10.0.0.11
    IdentityFile ~/.ssh/key#1 # a word that starts with a hash is a comment
    User 'o'neil

Host quotedhash
    HostName 10.0.0.12
    IdentityFile "~/keys/a #b"

Match host 10.0.0.12
    User matched

Match exec "false"
    Port 5555

Host wrapper
    HostName 10.0.0.21
    Include inner.conf
    User after

Host web.internal
    HostName 10.0.0.10

Host *
    User fallback
    Port 2200
)";

// Read from ~/.ssh: by the pattern at the top, and from inside "Host wrapper",
// which binds the included blocks too.
const QByteArray includedFixture = R"(Host included
    HostName 10.0.0.20
    User inc
)";
const QByteArray wrapperFixture = R"(User frominclude
Host ghostinner
    HostName 10.0.0.22
)";

// A home folder of its own with the fixture as ~/.ssh/config and the files
// it includes, for the import and for `ssh -G` alike.
class PrivateHome {
public:
    PrivateHome()
        : previous_(qgetenv("HOME"))
    {
        qputenv("HOME", dir_.path().toLocal8Bit());
        QDir(dir_.path()).mkpath(".ssh/conf.d");
        TestSupport::writeFile(configPath(), fixture);
        TestSupport::writeFile(dir_.filePath(".ssh/conf.d/extra.conf"), includedFixture);
        TestSupport::writeFile(dir_.filePath(".ssh/inner.conf"), wrapperFixture);
    }
    ~PrivateHome() { qputenv("HOME", previous_); }
    QString path() const { return dir_.path(); }
    QString configPath() const { return dir_.filePath(".ssh/config"); }

private:
    QByteArray previous_;
    QTemporaryDir dir_;
};

const Json::Value* byLabel(const std::vector<Json::Value>& sessions, const char* label)
{
    for (const Json::Value& session : sessions) {
        if (SessionFields::text(session, "session.label") == label)
            return &session;
    }
    return nullptr;
}

// What `ssh -G` makes of the fixture for one host, reached as
// "ssh -l user -p port host" when those are given: keyword to its values.
QMap<QString, QStringList> sshResolved(const PrivateHome& home, const QString& host, const QString& user = QString(),
    int port = 0)
{
    QMap<QString, QStringList> values;
    QStringList arguments{"-G", "-F", home.configPath()};
    if (!user.isEmpty())
        arguments << "-l" << user;
    if (port != 0)
        arguments << "-p" << QString::number(port);
    QProcess ssh;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    // The fixture's "Match exec" makes the client start $SHELL even under -G;
    // a CI job may run with none set.
    if (environment.value("SHELL").isEmpty())
        environment.insert("SHELL", "/bin/sh");
    ssh.setProcessEnvironment(environment);
    ssh.start("ssh", arguments << host);
    if (!ssh.waitForFinished(30000) || ssh.exitCode() != 0) {
        ADD_FAILURE() << ssh.readAllStandardError().toStdString();
        return values;
    }
    for (const QByteArray& line : ssh.readAllStandardOutput().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0)
            values[QString::fromUtf8(line.left(space))].append(QString::fromUtf8(line.mid(space + 1)));
    }
    return values;
}

const Json::Value* byUuid(const std::vector<Json::Value>& sessions, const QString& uuid)
{
    for (const Json::Value& session : sessions) {
        if (SessionFields::text(session, "session.uuid") == uuid)
            return &session;
    }
    return nullptr;
}

// A session's user, host and port beside what `ssh -G` settled.
void expectSameDestination(const Json::Value& session, const QMap<QString, QStringList>& ssh)
{
    const QString target = SessionFields::text(session, "session.target");
    EXPECT_EQ(target.mid(target.indexOf('@') + 1), ssh["hostname"].value(0));
    // "Host *" gives every host a user.
    ASSERT_TRUE(target.contains('@'));
    EXPECT_EQ(target.left(target.indexOf('@')), ssh["user"].value(0));
    EXPECT_EQ(QString::number(session["session.port"].asInt()), ssh["port"].value(0));
}

} // namespace

TEST(SshConfigImport, TunnelRules)
{
    struct Case {
        const char* kind;
        const char* listen;
        const char* destination;
        const char* rule;
    } cases[] = {
        {"Local", "127.0.0.1:8080", "db:5432", "Local(localhost),8080,db:5432;"},
        // The ssh client binds a forwarding without an address to loopback.
        {"Local", "8080", "db:5432", "Local(localhost),8080,db:5432;"},
        {"Local", "localhost:8080", "db:5432", "Local(localhost),8080,db:5432;"},
        {"Local", "[::1]:8080", "db:5432", "Local(localhost),8080,db:5432;"},
        // One interface cannot be asked for: loopback rather than all of them.
        {"Local", "192.168.1.5:8080", "db:5432", "Local(localhost),8080,db:5432;"},
        {"Local", "*:8080", "db:5432", "Local,8080,db:5432;"},
        {"Local", ":8080", "db:5432", "Local,8080,db:5432;"},
        {"Local", "[::]:8080", "db:5432", "Local,8080,db:5432;"},
        {"Remote", "0.0.0.0:7070", "localhost:22", "Remote,7070,localhost:22;"},
        {"Dynamic", "1080", "Any", "Dynamic(localhost),1080,Any;"},
        {"Local", "70000", "db:5432", ""},
        {"Local", "host:port", "db:5432", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SshConfigImport::tunnelRule(c.kind, c.listen, c.destination), QString(c.rule)) << c.listen;
}

TEST(SshConfigImport, LinesAreSplitAsTheSshClientSplitsThem)
{
    struct Case {
        const char* line;
        const char* keyword;
        QStringList arguments;
    } cases[] = {
        {"  HostName   db1.example.com  ", "hostname", {"db1.example.com"}},
        {"Port=2222", "port", {"2222"}},
        {"Port = 2222 # comment", "port", {"2222"}},
        {"IdentityFile ~/.ssh/key#1 #comment", "identityfile", {"~/.ssh/key#1"}},
        {"IdentityFile \"~/keys/a #b\"", "identityfile", {"~/keys/a #b"}},
        {"User 'o'neil", "user", {"oneil"}},
        {"Host a\\ b c", "host", {"a b", "c"}},
        {"LocalForward \"8080\" db:5432", "localforward", {"8080", "db:5432"}},
        {"# a comment", "", {}},
        {"   ", "", {}},
    };
    for (const Case& c : cases) {
        SshConfigLine line;
        QString problem;
        ASSERT_TRUE(line.parse(c.line, &problem)) << c.line;
        EXPECT_EQ(line.keyword, QString(c.keyword)) << c.line;
        EXPECT_EQ(line.arguments, c.arguments) << c.line;
    }
    SshConfigLine line;
    QString problem;
    EXPECT_FALSE(line.parse("IdentityFile \"~/unclosed", &problem));
    EXPECT_FALSE(problem.isEmpty());
}

TEST(SshConfigImport, JumpHopsAreReadAsTheClientReadsThem)
{
    struct Case {
        const char* text;
        bool ok;
        const char* user;
        const char* host;
        int port;
    } cases[] = {
        {"gate", true, "", "gate", 0},
        {"admin@gate-1.example.com:2200", true, "admin", "gate-1.example.com", 2200},
        {"ssh://admin@gate:22", true, "admin", "gate", 22},
        {"[fe80::1]:2222", true, "", "fe80::1", 2222},
        {"fe80::1", true, "", "fe80::1", 0},
        {"gate:0", false, "", "", 0},
        {"gate:70000", false, "", "", 0},
        {"gate:", false, "", "", 0},
        {"@gate", false, "", "", 0},
        {"%h", false, "", "", 0},
    };
    for (const Case& c : cases) {
        SshJumpHop jump;
        ASSERT_EQ(SshJumpHop::parse(c.text, &jump), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(jump.user, QString(c.user)) << c.text;
        EXPECT_EQ(jump.host, QString(c.host)) << c.text;
        EXPECT_EQ(jump.port, c.port) << c.text;
    }
}

TEST(SshConfigImport, HostBlocksBecomeSessions)
{
    PrivateHome home;
    CategoryLines log("ardvane.session.import.openssh");
    SshConfigImport import;
    ASSERT_TRUE(import.readFile(home.configPath()));
    QStringList labels;
    for (const Json::Value& session : import.sessions())
        labels.append(SessionFields::text(session, "session.label"));
    const auto targetOf = [&](const char* label) {
        const Json::Value* found = byLabel(import.sessions(), label);
        return found ? SessionFields::text(*found, "session.target") : QString("<none>");
    };
    // One session for each name of a Host line that is no pattern, included
    // ones where their Include stands, then the jump hop that is none of them.
    EXPECT_EQ(labels, QStringList({"included", "db1", "jump", "gateway", "inner", "viaproxy", "userjump", "hashed",
                          "quotedhash", "wrapper", "web.internal", "root@jump:2022"}));

    const Json::Value* db1 = byLabel(import.sessions(), "db1");
    ASSERT_TRUE(db1);
    EXPECT_EQ(SessionFields::text(*db1, "session.protocol"), "SSH");
    EXPECT_EQ(SessionFields::text(*db1, "session.group"), "Openssh sessions");
    // The first value of a keyword wins, here and in the defaults of "Host *".
    EXPECT_EQ(SessionFields::text(*db1, "session.target"), "alice@db1.example.com");
    EXPECT_EQ((*db1)["session.port"].asInt(), 2222);
    EXPECT_EQ(SessionFields::text(*db1, "ssh.identityFilePath"), QDir::homePath() + "/.ssh/id_db1");
    EXPECT_EQ(SessionFields::text(*db1, "ssh.tunnels"),
              "Local(localhost),8080,db:5432;Local(localhost),9090,web:80;Local(localhost),9091,web:81;"
              "Remote,7070,localhost:22;Dynamic(localhost),1080,Any;");
    EXPECT_EQ(SessionFields::text(*db1, "session.uuid").size(), 36);

    // "Host *" at the end fills in what a host left open; a pattern block
    // before it comes first for the names it matches.
    const Json::Value* inner = byLabel(import.sessions(), "inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ(SessionFields::text(*inner, "session.target"), "fallback@10.0.0.7");
    EXPECT_EQ((*inner)["session.port"].asInt(), 2200);
    const Json::Value* web = byLabel(import.sessions(), "web.internal");
    ASSERT_TRUE(web);
    EXPECT_EQ(SessionFields::text(*web, "session.target"), "ghost@10.0.0.10");
    EXPECT_EQ((*web)["session.port"].asInt(), 4444);
    // A Match on the HostName holds once the HostName is known.
    EXPECT_EQ(targetOf("quotedhash"), "matched@10.0.0.12");

    // Included files: a host of their own, and lines bound by the block the
    // Include stands in, whose later lines come after them.
    EXPECT_EQ(targetOf("included"), "inc@10.0.0.20");
    EXPECT_EQ(targetOf("wrapper"), "frominclude@10.0.0.21");
    EXPECT_FALSE(byLabel(import.sessions(), "ghostinner"));

    // Both names of "Host jump gateway" are sessions, and a jump to either resolves.
    const QString jumpUuid = SessionFields::text(*byLabel(import.sessions(), "jump"), "session.uuid");
    const Json::Value* gateway = byLabel(import.sessions(), "gateway");
    ASSERT_TRUE(gateway);
    EXPECT_EQ(SessionFields::text(*gateway, "session.target"), "bob@jump.example.com");
    EXPECT_EQ(SessionFields::text(*inner, "session.proxy"), "JumpServers");
    EXPECT_EQ(SessionFields::text(*inner, "session.proxyJumpServer1"),
              SessionFields::text(*gateway, "session.uuid") + ",Openssh sessions / gateway");
    EXPECT_EQ(SessionFields::text(*inner, "session.proxyJumpServer2"),
              SessionFields::text(*db1, "session.uuid") + ",Openssh sessions / db1");
    EXPECT_FALSE(inner->isMember("session.proxyJumpServer3"));

    // A hop with a user and a port is a session of its own: the hop's host
    // as its block settles it, with that user and port, and no forwardings.
    const Json::Value* userJump = byLabel(import.sessions(), "userjump");
    const Json::Value* hop = byLabel(import.sessions(), "root@jump:2022");
    ASSERT_TRUE(userJump && hop);
    EXPECT_EQ(SessionFields::text(*hop, "session.target"), "root@jump.example.com");
    EXPECT_EQ((*hop)["session.port"].asInt(), 2022);
    EXPECT_FALSE(hop->isMember("ssh.tunnels"));
    EXPECT_EQ(SessionFields::text(*userJump, "session.proxyJumpServer1"),
              SessionFields::text(*hop, "session.uuid") + ",Openssh sessions / root@jump:2022");
    EXPECT_EQ(SessionFields::text(*userJump, "session.proxyJumpServer2"),
              SessionFields::text(*gateway, "session.uuid") + ",Openssh sessions / gateway");

    // The ProxyCommand came first, so the later ProxyJump does not count.
    const Json::Value* viaProxy = byLabel(import.sessions(), "viaproxy");
    ASSERT_TRUE(viaProxy);
    EXPECT_EQ(SessionFields::text(*viaProxy, "session.proxyJumpServer1"), jumpUuid + ",Openssh sessions / jump");
    EXPECT_FALSE(viaProxy->isMember("session.proxyJumpServer2"));
    EXPECT_EQ(SessionFields::text(*viaProxy, "ssh.identityFilePath"), QDir::homePath() + "/keys/user key");

    const Json::Value* hashed = byLabel(import.sessions(), "hashed");
    ASSERT_TRUE(hashed);
    EXPECT_EQ(SessionFields::text(*hashed, "ssh.identityFilePath"), QDir::homePath() + "/.ssh/key#1");
    EXPECT_EQ(SessionFields::text(*hashed, "session.target"), "oneil@10.0.0.11");
    EXPECT_EQ(SessionFields::text(*byLabel(import.sessions(), "quotedhash"), "ssh.identityFilePath"),
              QDir::homePath() + "/keys/a #b");
    EXPECT_FALSE(byLabel(import.sessions(), "tokens"));

    // A Match that depends on a command is skipped, each of its lines with a
    // reason and a line in the log.
    const QString skipped = import.skipped().join('\n');
    EXPECT_TRUE(skipped.contains(QRegularExpression("line \\d+: Match on \"exec\" is not imported"))) << skipped.toStdString();
    EXPECT_TRUE(skipped.contains(QRegularExpression("line \\d+: inside a Match block that is not imported")))
        << skipped.toStdString();
    EXPECT_FALSE(skipped.contains("Match host")) << skipped.toStdString();
    EXPECT_TRUE(log.text().contains("Match on \"exec\" is not imported")) << log.text().toStdString();
}

TEST(SshConfigImport, AgreesWithTheSshClient)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("ssh").isEmpty()) << "no ssh client (scripts/setup installs it)";
    PrivateHome home;
    SshConfigImport import;
    ASSERT_TRUE(import.readFile(home.configPath()));
    ASSERT_TRUE(byLabel(import.sessions(), "included"));
    int hopsCompared = 0;
    for (const Json::Value& session : import.sessions()) {
        const QString label = SessionFields::text(session, "session.label");
        SCOPED_TRACE(label.toStdString());
        // Hops with a user or a port are compared below, as the hops they are.
        if (label.contains('@') || label.contains(':'))
            continue;
        const QMap<QString, QStringList> ssh = sshResolved(home, label);
        ASSERT_FALSE(ssh.isEmpty());
        expectSameDestination(session, ssh);
        if (session.isMember("ssh.identityFilePath")) {
            QString expected = ssh["identityfile"].value(0);
            expected.replace(QRegularExpression("^~"), QDir::homePath());
            EXPECT_EQ(SessionFields::text(session, "ssh.identityFilePath"), expected);
        }
        const QString tunnels = SessionFields::text(session, "ssh.tunnels");
        EXPECT_EQ(tunnels.count(';'), ssh["localforward"].size() + ssh["remoteforward"].size()
                                          + ssh["dynamicforward"].size());
        for (const QString& forward : ssh["localforward"] + ssh["remoteforward"]) {
            QString destination = forward.section(' ', 1);
            destination.remove('[').remove(']');
            EXPECT_TRUE(tunnels.contains("," + destination + ";")) << forward.toStdString();
        }
        // Each hop of the client's ProxyJump is a session that reaches what
        // the client reaches for that hop.
        const QStringList hops =
            ssh["proxyjump"].isEmpty() ? QStringList() : ssh["proxyjump"][0].split(',', Qt::SkipEmptyParts);
        if (hops.isEmpty() || !SessionFields::text(session, "session.proxy").isEmpty()) {
            for (int i = 0; i < hops.size(); ++i) {
                const std::string key = "session.proxyJumpServer" + std::to_string(i + 1);
                const QString value = SessionFields::text(session, key.c_str());
                EXPECT_TRUE(value.endsWith(" / " + hops[i])) << value.toStdString();
                const Json::Value* hop = byUuid(import.sessions(), value.section(',', 0, 0));
                ASSERT_TRUE(hop) << value.toStdString();
                SshJumpHop jump;
                ASSERT_TRUE(SshJumpHop::parse(hops[i], &jump));
                expectSameDestination(*hop, sshResolved(home, jump.host, jump.user, jump.port));
                ++hopsCompared;
            }
        } else {
            ADD_FAILURE() << "jump hosts dropped: " << ssh["proxyjump"][0].toStdString();
        }
    }
    EXPECT_GE(hopsCompared, 4);
}

class SshImportStoreTest : public StoreFixture {};

TEST_F(SshImportStoreTest, ImportingAgainReplacesTheGroup)
{
    PrivateHome home;
    CTerminalConfig& store = loadStore();
    store.appendSession(session("mine", "db1"));

    EXPECT_FALSE(store.importOpensshSessions(home.path() + "/missing"));
    ASSERT_TRUE(store.importOpensshSessions(home.configPath()));
    const QString firstUuid = SessionFields::text(store.userSessions()->at(1), "session.uuid");
    ASSERT_TRUE(store.importOpensshSessions(home.configPath()));
    ASSERT_EQ(store.userSessions()->size(), 13);
    EXPECT_EQ(SessionFields::text(store.userSessions()->at(0), "session.uuid"), "mine");
    EXPECT_NE(SessionFields::text(store.userSessions()->at(1), "session.uuid"), firstUuid);
    EXPECT_EQ(store.findSession(firstUuid), nullptr);
}

} // namespace test_SshConfigImportTest
