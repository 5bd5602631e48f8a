#include "StoreFixture.h"

#include "session/SessionFields.h"
#include "session/SshConfigImport.h"
#include "session/SshConfigLine.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace test_SshConfigImportTest {

namespace {

const QByteArray fixture = R"(# Lines before the first Host line hold for every host.
ConnectTimeout 30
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

Host badjump
    HostName 10.0.0.9
    ProxyJump root@jump

Host hashed
    HostName 10.0.0.11
    IdentityFile ~/.ssh/key#1 # a word that starts with a hash is a comment
    User 'o'neil

Host quotedhash
    HostName 10.0.0.12
    IdentityFile "~/keys/a #b"

Host web.internal
    HostName 10.0.0.10

Host *
    User fallback
    Port 2200
)";

const Json::Value* byLabel(const std::vector<Json::Value>& sessions, const char* label)
{
    for (const Json::Value& session : sessions) {
        if (SessionFields::text(session, "session.label") == label)
            return &session;
    }
    return nullptr;
}

// What `ssh -G` makes of the fixture for one host: keyword to its values.
QMap<QString, QStringList> sshResolved(const QString& configPath, const QString& host)
{
    QMap<QString, QStringList> values;
    QProcess ssh;
    ssh.start("ssh", {"-G", "-F", configPath, host});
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

TEST(SshConfigImport, HostBlocksBecomeSessions)
{
    SshConfigImport import;
    import.readText(fixture);
    QStringList labels;
    for (const Json::Value& session : import.sessions())
        labels.append(SessionFields::text(session, "session.label"));
    // One session for each name of a Host line that is no pattern.
    EXPECT_EQ(labels, QStringList({"db1", "jump", "gateway", "inner", "viaproxy", "badjump", "hashed", "quotedhash",
                          "web.internal"}));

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

    EXPECT_FALSE(byLabel(import.sessions(), "badjump")->isMember("session.proxy"));
    EXPECT_FALSE(byLabel(import.sessions(), "tokens"));

    const QString skipped = import.skipped().join('\n');
    EXPECT_TRUE(skipped.contains("line 28: Match")) << skipped.toStdString();
    EXPECT_TRUE(skipped.contains("line 29: inside a Match block")) << skipped.toStdString();
}

TEST(SshConfigImport, AgreesWithTheSshClient)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("ssh").isEmpty()) << "no ssh client (scripts/setup installs it)";
    QTemporaryDir dir;
    const QString path = dir.filePath("config");
    ASSERT_TRUE(TestSupport::writeFile(path, fixture));
    SshConfigImport import;
    ASSERT_TRUE(import.readFile(path));
    for (const Json::Value& session : import.sessions()) {
        const QString label = SessionFields::text(session, "session.label");
        SCOPED_TRACE(label.toStdString());
        const QMap<QString, QStringList> ssh = sshResolved(path, label);
        ASSERT_FALSE(ssh.isEmpty());
        const QString target = SessionFields::text(session, "session.target");
        EXPECT_EQ(target.mid(target.indexOf('@') + 1), ssh["hostname"].value(0));
        // "Host *" gives every host a user.
        ASSERT_TRUE(target.contains('@'));
        EXPECT_EQ(target.left(target.indexOf('@')), ssh["user"].value(0));
        EXPECT_EQ(QString::number(session["session.port"].asInt()), ssh["port"].value(0));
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
        if (!ssh["proxyjump"].isEmpty() && session.isMember("session.proxy")) {
            const QStringList names = ssh["proxyjump"][0].split(',');
            for (int i = 0; i < names.size(); ++i) {
                const std::string key = "session.proxyJumpServer" + std::to_string(i + 1);
                EXPECT_TRUE(SessionFields::text(session, key.c_str()).endsWith(" / " + names[i]));
            }
        }
    }
}

class SshImportStoreTest : public StoreFixture {};

TEST_F(SshImportStoreTest, ImportingAgainReplacesTheGroup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config");
    ASSERT_TRUE(TestSupport::writeFile(path, fixture));
    CTerminalConfig& store = loadStore();
    store.appendSession(session("mine", "db1"));

    EXPECT_FALSE(store.importOpensshSessions(dir.filePath("missing")));
    ASSERT_TRUE(store.importOpensshSessions(path));
    const QString firstUuid = SessionFields::text((*store.userSessions())[1], "session.uuid");
    ASSERT_TRUE(store.importOpensshSessions(path));
    ASSERT_EQ(store.userSessions()->size(), 10u);
    EXPECT_EQ(SessionFields::text((*store.userSessions())[0], "session.uuid"), "mine");
    EXPECT_NE(SessionFields::text((*store.userSessions())[1], "session.uuid"), firstUuid);
    EXPECT_EQ(store.findSession(firstUuid), nullptr);
}

} // namespace test_SshConfigImportTest
