// Choosing the session kind and configuring its transport from the settings.

#include "SessionFixture.h"

#include "app/ConfigDocument.h"
#include "session/SessionFactory.h"
#include "transport/SshBridge.h"
#include "transport/TcpBridge.h"

#include <QJsonObject>
#include <QNetworkProxy>
#include <QSet>
#include <QTcpSocket>

namespace test_SessionFactoryTest {

namespace {

// Every case goes through settingsDocument, so the tests cover the conversion of the JSON settings
// as well as the choice of the kind. The result is null when the protocol names no kind.
std::unique_ptr<SuperSession> sessionFor(const Json::Value& settings)
{
    return SessionFactory::createSession(SessionFactory::settingsDocument(settings));
}

Json::Value withProtocol(const char* protocol)
{
    // The value starts as an object so that callers can add further members. The dots are part of
    // one flat member name: "session.protocol" is not a path into nested objects.
    Json::Value settings(Json::objectValue);
    settings["session.protocol"] = protocol;
    return settings;
}

} // namespace

class SessionFactoryTest : public SessionFixture {
};

TEST_F(SessionFactoryTest, ProtocolChoosesTheKindWithoutRegardToCase)
{
    const struct {
        const char* protocol;
        const char* kind; // null: no session
    } cases[] = {
        {"SSH", "SshSession"},
        {"ssh", "SshSession"},
        {"TELNET", "TelnetSession"},
        {"Tcp", "TcpSession"},
        {"serial", "SerialSession"},
        {"Shell", "ShellSession"},
        {"Sftp", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::unique_ptr<SuperSession> session = sessionFor(withProtocol(c.protocol));
        // A null kind means that no session may come back, so this row ends here: there is no
        // object whose class could be asked, and comparing with a null name would tell nothing.
        if (!c.kind) {
            EXPECT_EQ(session, nullptr) << c.protocol;
            continue;
        }
        ASSERT_NE(session, nullptr) << c.protocol;
        // The meta-object gives the name of the class the object really has, so the kinds are told
        // apart through the base pointer without including the header of each one.
        EXPECT_STREQ(session->metaObject()->className(), c.kind) << c.protocol;
    }
}

TEST_F(SessionFactoryTest, UserInTheTargetIsSplitOffAtTheFirstAtSign)
{
    const struct {
        const char* target;
        const char* wantTarget;
        const char* wantUser; // empty: not set
    } cases[] = {
        {"alice@host", "host", "alice"},
        {"a@b@host", "b@host", "a"},
        {"host", "host", ""},
    };
    // Only the first at sign counts: "a@b@host" gives the user "a" and leaves "b@host" as the
    // target, with the second sign untouched. Without a sign the target stays whole and the user
    // reads as empty text.
    for (const auto& c : cases) {
        Json::Value settings = withProtocol("SSH");
        settings["session.target"] = c.target;
        std::unique_ptr<SuperSession> session = sessionFor(settings);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->configDocument()->value("session.target").toString(), c.wantTarget);
        EXPECT_EQ(session->configDocument()->value("session.user").toString(), c.wantUser);
    }
}

TEST_F(SessionFactoryTest, ProxySettingsAreHandedToTheTransport)
{
    const struct {
        const char* proxy;
        QNetworkProxy::ProxyType want;
    } cases[] = {
        {"socks5", QNetworkProxy::Socks5Proxy},
        {"HTTP", QNetworkProxy::HttpProxy},
        {"None", QNetworkProxy::NoProxy},
        {"", QNetworkProxy::NoProxy}, // the transport's own: no setProxy call
    };
    // Host, port and user are the same in every row, so the text in session.proxy alone decides
    // the type. "None" and the empty text end without a proxy although a proxy host is set.
    for (const auto& c : cases) {
        Json::Value settings = withProtocol("Tcp");
        settings["session.proxy"] = c.proxy;
        settings["session.proxyHost"] = "proxy.example";
        settings["session.proxyPort"] = 70000 + 1080; // cut to 16 bits
        settings["session.proxyUser"] = "bob";
        std::unique_ptr<SuperSession> session = sessionFor(settings);
        ASSERT_NE(session, nullptr);
        // Decrypted by the connection set-up, which hands it over apart.
        session->setSecrets(QJsonObject(), "s3cret");
        // The socket is examined right after the bridge is created, so the proxy password has to
        // be handed to the session before this call. The cast gives null for another kind of
        // bridge, which makes the next check cover the choice of transport too.
        auto* tcp = qobject_cast<TcpBridge*>(session->createBridge());
        ASSERT_NE(tcp, nullptr);
        const QNetworkProxy proxy = tcp->socket()->proxy();
        EXPECT_EQ(proxy.type(), c.want) << c.proxy;
        // Without a proxy there is no host, port or login to compare.
        if (c.want == QNetworkProxy::NoProxy)
            continue;
        EXPECT_EQ(proxy.hostName(), "proxy.example");
        // 71080 does not fit into 16 bits; 71080 - 65536 leaves 5544, and that is the port
        // expected here.
        EXPECT_EQ(proxy.port(), quint16(70000 + 1080));
        EXPECT_EQ(proxy.user(), "bob");
        EXPECT_EQ(proxy.password(), "s3cret");
    }
}

TEST_F(SessionFactoryTest, TheAlgorithmOrdersOfTheSessionReachTheSshTransport)
{
    Json::Value settings = withProtocol("SSH");
    settings["ssh.ciphers"] = "aes256-gcm@openssh.com,chacha20-poly1305@openssh.com";
    settings["ssh.keyExchange"] = "curve25519-sha256";
    settings["ssh.macHashes"] = "hmac-sha2-512";
    settings["ssh.publicKeys"] = "ssh-ed25519";
    std::unique_ptr<SuperSession> session = sessionFor(settings);
    ASSERT_NE(session, nullptr);
    auto* ssh = qobject_cast<SshBridge*>(session->createBridge());
    ASSERT_NE(ssh, nullptr);
    // Each list is compared as one whole text, because the order of the names is the order of
    // preference: a list that was sorted or split and joined differently would fail.
    for (const char* key : {"ssh.ciphers", "ssh.keyExchange", "ssh.macHashes", "ssh.publicKeys"})
        EXPECT_EQ(ssh->options().value(QString::fromLatin1(key)).toString(),
            QString::fromStdString(settings[key].asString())) << key;
}

TEST_F(SessionFactoryTest, OptionsFallBackToTheDefaultSessionSettingsAndNeverAnswerSecrets)
{
    Json::Value settings = withProtocol("Tcp");
    settings["session.target"] = "db";
    // Even a login in clear in the settings is no login, and stays unread.
    settings["session.autoLogin"] = R"({"session.user":"carol","Password":"pw-in-settings"})";
    std::unique_ptr<SuperSession> session = sessionFor(settings);
    ASSERT_NE(session, nullptr);
    // The settings above have no session.term, so the answer comes from the store's default
    // settings, which the fixture loads from the shipped file.
    EXPECT_EQ(session->option("session.term").toString(), "xterm-256color"); // the shipped default
    EXPECT_EQ(session->name(), "db"); // no label: the target
    EXPECT_FALSE(session->hasAutoLogin());

    // The login arrives as an object of its own, apart from the settings. Its user and password
    // make hasAutoLogin true, and the stored fingerprint is read from the same object.
    const QJsonObject login{{"session.user", "carol"}, {"Password", "pw-handed-over"},
        {"ssh.serverFingerprint", "aa:bb"}};
    session->setSecrets(login, "proxy-pw");
    EXPECT_TRUE(session->hasAutoLogin());
    EXPECT_EQ(session->storedServerFingerprint(), "aa:bb");
    // Scripts call option by name, as the meta-object offers it.
    for (const char* key : {"session.autoLogin", "session.proxyPassword"}) {
        QVariant answer;
        // The session has not been moved to a running thread, so the call is made directly and the
        // answer is filled in when it returns. The call itself fails if option cannot be invoked
        // by name with a byte array.
        ASSERT_TRUE(QMetaObject::invokeMethod(session.get(), "option", Q_RETURN_ARG(QVariant, answer),
            Q_ARG(QByteArray, QByteArray(key))));
        // Both keys answer with an empty object, also the proxy password, which was handed over as
        // text. The answer is the same whether a secret is there or not.
        EXPECT_EQ(answer, QVariant(QJsonObject())) << key;
    }
}

TEST_F(SessionFactoryTest, RequestsWithoutTheRightArgumentsOrBeforeTheThreadStartsDoNothing)
{
    std::unique_ptr<SuperSession> session = sessionFor(withProtocol("Tcp"));
    ASSERT_NE(session, nullptr);
    // Not started: a blocking request answers null at once.
    EXPECT_FALSE(askSession(session.get(), SuperSession::HostName).isValid());
    EXPECT_FALSE(askSession(session.get(), SuperSession::CreateCommander, QVariantList{QByteArray(), 24, 80}).isValid());

    // Not SSH: the SSH operations give their fallbacks.
    EXPECT_EQ(session->authPassword("pw"), -1);
    // The fallbacks differ from call to call: -1 for the password and the last error, 0 for the
    // host check, empty for the fingerprint. Callers cannot test for one common value.
    EXPECT_EQ(session->verifyKnownHost(), 0);
    EXPECT_TRUE(session->fingerprint().isEmpty());
    EXPECT_EQ(session->lastError(), -1);
    EXPECT_EQ(session->state(), Tovik::Unconnected);
}

TEST_F(SessionFactoryTest, LoggerNeedsExactlyFiveSettings)
{
    std::unique_ptr<SuperSession> session = sessionFor(withProtocol("Tcp"));
    ASSERT_NE(session, nullptr);
    int created = 0;
    // A connection to a lambda without a context object runs it directly in the emitting call, so
    // the counter is already up to date when createLogger returns.
    QObject::connect(session.get(), &SuperSession::loggerCreated, [&created] { ++created; });
    // Four settings are one too few: the result is null and no signal is sent. The call below
    // differs in count by the last text, which may be empty but has to be there.
    EXPECT_EQ(session->createLogger("a", QVariantList{int(Tovik::eLogPrintable), 0, 1024, "x.log"}), nullptr);
    EXPECT_EQ(created, 0);
    // The protocol flag is set because the removal below depends on it: only with it does this
    // test show a log that outlives a request to wait.
    SessionLogger* logger = session->createLogger("a",
        QVariantList{int(Tovik::eLogPrintable | Tovik::eLogProtocol), int(Tovik::eLogOverwrite), 1024, "x.log", ""});
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(session->logger("a"), logger);

    int removed = 0;
    QObject::connect(session.get(), &SuperSession::loggerRemoved, [&removed] { ++removed; });
    // A protocol log stays until the session closes when asked to wait.
    session->removeLogger("a", true);
    EXPECT_EQ(session->logger("a"), logger);
    EXPECT_EQ(removed, 0);
    // Without the wish to wait, the same log goes at once. The count of one also shows that the
    // earlier, postponed request sent no signal.
    session->removeLogger("a", false);
    EXPECT_EQ(session->logger("a"), nullptr);
    EXPECT_EQ(removed, 1);
}

} // namespace test_SessionFactoryTest
