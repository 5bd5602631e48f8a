#include "StoreFixture.h"

#include "session/SessionFields.h"
#include "session/SshConfigImport.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QByteArray fixture = R"(# Host lines of another block must not leak into the next
Host db1
    HostName db1.example.com
    User alice
    Port 2222 # the port of the database host
    IdentityFile ~/.ssh/id_db1
    LocalForward 127.0.0.1:8080 db:5432
    LocalForward 9090 web:80
    RemoteForward 0.0.0.0:7070 localhost:22
    DynamicForward 1080

Host *.internal
    User ghost
    Port 4444

Host jump
    HostName jump.example.com
    User bob

host inner
    hostname=10.0.0.7
    User carol
    ProxyJump jump,db1

Match host inner
    Port 3333

Host viaproxy
    HostName 10.0.0.8
    ProxyCommand ssh jump nc %h %p
    IdentityFile "~/keys/user key"

Host tokens
    HostName %h.example.com
    User dave

Host badjump
    HostName 10.0.0.9
    ProxyJump root@jump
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
        {"Local", "*:8080", "db:5432", "Local,8080,db:5432;"},
        {"Remote", "0.0.0.0:7070", "localhost:22", "Remote,7070,localhost:22;"},
        {"Dynamic", "1080", "Any", "Dynamic(localhost),1080,Any;"},
        {"Local", "70000", "db:5432", ""},
        {"Local", "host:port", "db:5432", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SshConfigImport::tunnelRule(c.kind, c.listen, c.destination), QString(c.rule)) << c.listen;
}

TEST(SshConfigImport, HostBlocksBecomeSessions)
{
    SshConfigImport import;
    import.readText(fixture);
    QStringList labels;
    for (const Json::Value& session : import.sessions())
        labels.append(SessionFields::text(session, "session.label"));
    EXPECT_EQ(labels, QStringList({"db1", "jump", "inner", "viaproxy", "badjump"}));

    const Json::Value* db1 = byLabel(import.sessions(), "db1");
    ASSERT_TRUE(db1);
    EXPECT_EQ(SessionFields::text(*db1, "session.protocol"), "SSH");
    EXPECT_EQ(SessionFields::text(*db1, "session.group"), "Openssh sessions");
    EXPECT_EQ(SessionFields::text(*db1, "session.target"), "alice@db1.example.com");
    EXPECT_EQ((*db1)["session.port"].asInt(), 2222);
    EXPECT_EQ(SessionFields::text(*db1, "ssh.identityFilePath"), QDir::homePath() + "/.ssh/id_db1");
    EXPECT_EQ(SessionFields::text(*db1, "ssh.tunnels"),
              "Local(localhost),8080,db:5432;Local(localhost),9090,web:80;Remote,7070,localhost:22;"
              "Dynamic(localhost),1080,Any;");
    EXPECT_EQ(SessionFields::text(*db1, "session.uuid").size(), 36);

    // Neither the wildcard block nor the Match block changes its neighbours.
    const Json::Value* inner = byLabel(import.sessions(), "inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ((*inner)["session.port"].asInt(), 22);
    EXPECT_EQ(SessionFields::text(*byLabel(import.sessions(), "jump"), "session.target"), "bob@jump.example.com");

    const QString jumpUuid = SessionFields::text(*byLabel(import.sessions(), "jump"), "session.uuid");
    EXPECT_EQ(SessionFields::text(*inner, "session.proxy"), "JumpServers");
    EXPECT_EQ(SessionFields::text(*inner, "session.proxyJumpServer1"), jumpUuid + ",Openssh sessions / jump");
    EXPECT_EQ(SessionFields::text(*inner, "session.proxyJumpServer2"),
              SessionFields::text(*db1, "session.uuid") + ",Openssh sessions / db1");
    EXPECT_FALSE(inner->isMember("session.proxyJumpServer3"));

    // "host" and "user" inside values are values, not keywords.
    const Json::Value* viaProxy = byLabel(import.sessions(), "viaproxy");
    ASSERT_TRUE(viaProxy);
    EXPECT_EQ(SessionFields::text(*viaProxy, "session.proxyJumpServer1"), jumpUuid + ",Openssh sessions / jump");
    EXPECT_EQ(SessionFields::text(*viaProxy, "ssh.identityFilePath"), QDir::homePath() + "/keys/user key");

    EXPECT_FALSE(byLabel(import.sessions(), "badjump")->isMember("session.proxy"));
    EXPECT_FALSE(byLabel(import.sessions(), "tokens"));

    const QString skipped = import.skipped().join('\n');
    EXPECT_TRUE(skipped.contains("line 25: Match")) << skipped.toStdString();
    EXPECT_TRUE(skipped.contains("line 26: inside a Match block")) << skipped.toStdString();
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
        if (target.contains('@')) {
            EXPECT_EQ(target.left(target.indexOf('@')), ssh["user"].value(0));
        }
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
    ASSERT_EQ(store.userSessions()->size(), 6u);
    EXPECT_EQ(SessionFields::text((*store.userSessions())[0], "session.uuid"), "mine");
    EXPECT_NE(SessionFields::text((*store.userSessions())[1], "session.uuid"), firstUuid);
    EXPECT_EQ(store.findSession(firstUuid), nullptr);
}
