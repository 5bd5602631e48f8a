// The SSH transport's own rules, without a server: options, error texts,
// authentication reports and the algorithm lists.
#include "BridgeRecorder.h"

#include "transport/SshBridge.h"
#include "transport/SshChannelHandle.h"
#include "transport/SshException.h"

#include <gtest/gtest.h>

#include <QObject>

#include <sys/socket.h>
#include <unistd.h>

namespace test_SshBridgeTest {

// Each row runs on a fresh bridge, so an option from one row can't leak into the next. The second
// row traces the conversion: 70000 minutes are cut to 60000 and kept as 60000 * 60 = 3600000
// seconds.
TEST(SshBridge, OptionsAsTheLibraryWillGetThem)
{
    // The last three fields are what the getters must return. In both rekey limits -1 stands for a
    // limit that was not set, which is also what a refused value must leave behind.
    struct Case {
        const char* name;
        QByteArray key;
        QVariant value;
        int timeout;
        int rekeyTime;
        int64_t rekeyData;
    };
    const Case cases[] = {
        {"nothing applied", "", QVariant(), 10, -1, -1},
        {"time limit capped at 60000 minutes", "ssh.rekeyTimeLimit", 70000, 10, 60000 * 60, -1},
        {"negative time limit ignored", "ssh.rekeyTimeLimit", -5, 10, -1, -1},
        {"data limit in megabytes", "ssh.rekeyDataLimit", 1, 10, -1, 1048576},
        {"data limit that is no number", "ssh.rekeyDataLimit", "lots", 10, -1, -1},
        {"zero time-out leaves the library's", "session.connectionTimeout", 0, 0, -1, -1},
        {"time-out as text", "session.connectionTimeout", "25", 25, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject session;
        SshBridge bridge(&session);
        // The first row has an empty key and applies nothing, so it pins the starting values 10,
        // -1 and -1 that the rows with ignored values are measured against.
        if (!c.key.isEmpty())
            bridge.applyOption(c.key, c.value);
        EXPECT_EQ(bridge.connectTimeout(), c.timeout);
        EXPECT_EQ(bridge.rekeyTimeLimit(), c.rekeyTime);
        EXPECT_EQ(bridge.rekeyDataLimit(), c.rekeyData);
    }
}

// Options meant for the relay and the proxy settings end up in one map, which options() returns.
// The verbose flag is kept apart from it and read through verboseLog().
TEST(SshBridge, KeepsTheRelaysOptionsAndTheVerboseFlag)
{
    QObject session;
    SshBridge bridge(&session);
    bridge.applyOption("session.user", "someone"); // nothing to apply it to yet
    bridge.applyOption("session.tcpLowDelay", 0);
    bridge.applyOption("session.logType", 2);
    EXPECT_FALSE(bridge.verboseLog());
    // The value 2 left the flag off, while 4 | 1 = 5 turns it on. The 0 that follows must not turn
    // it off again.
    bridge.applyOption("session.logType", 4 | 1);
    bridge.applyOption("session.logType", 0);
    EXPECT_TRUE(bridge.verboseLog()) << "only switched on by the option";
    // setProxy writes into the same map as applyOption: the type 1 is read back under
    // session.proxy, the false under session.proxyDns and 1080 under session.proxyPort.
    bridge.setProxy(1, false, QStringLiteral("proxy.example"), 1080, QStringLiteral("u"), QStringLiteral("p"));
    const QVariantMap& options = bridge.options();
    EXPECT_FALSE(options.contains(QStringLiteral("session.user")));
    EXPECT_EQ(options.value(QStringLiteral("session.tcpLowDelay")).toInt(), 0);
    EXPECT_EQ(options.value(QStringLiteral("session.proxy")).toInt(), 1);
    EXPECT_FALSE(options.value(QStringLiteral("session.proxyDns")).toBool());
    EXPECT_EQ(options.value(QStringLiteral("session.proxyPort")).toInt(), 1080);
}

// The check works on the text alone and needs no bridge. The rows fix its limits: letter case does
// not matter ("Read TIMEOUT"), markup around the word does not hide it, and "not closed yet" is no
// loss although it contains "closed".
TEST(SshBridge, TellsALostConnectionByItsMessage)
{
    const struct {
        const char* message;
        bool lost;
    } cases[] = {
        {"Received SSH_MSG_DISCONNECT: 2:Too many authentication failures", true},
        {"Socket error: disconnected", true},
        {"Connection closed by the server", true},
        {"Channel not closed yet", false},
        {"Timeout connecting to 10.0.0.1", true},
        {"Read TIMEOUT", true},
        {"Access denied for 'publickey'", false},
        {"<b>closed</b>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(SshBridge::meansConnectionLost(c.message), c.lost);
    }
}

// The first half feeds results straight into reportAuthResult and compares what the recorder
// noted. The second half calls the session methods on a bridge that was never set up, where each
// must return its failure value instead of reaching for a library session.
TEST(SshBridge, AuthenticationReports)
{
    struct Case {
        const char* name;
        QString method;
        int result;
        // The lists are compared whole, so an event too many or in another order fails as well. A
        // refused password must give state 8 and then state 9, a refused "None" only state 8.
        QStringList events;
    };
    const Case cases[] = {
        {"refused none changes no state", "None", Tovik::AuthDenied, {"state 8"}},
        {"refused password", "Password", Tovik::AuthDenied, {"state 8", "state 9"}},
        {"partial success: the allowed methods, then the state", "Public Key", Tovik::AuthPartial, {"state 8", "state 8"}},
        {"success", "Agent", Tovik::AuthSuccess, {"state 7"}},
        {"error", "Password", Tovik::AuthError, {"state 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject session;
        SshBridge bridge(&session);
        // The recorder has to exist before the report, or it would miss the events raised during
        // that call.
        BridgeRecorder recorder(&bridge);
        bridge.reportAuthResult(c.method, c.result);
        EXPECT_EQ(recorder.events, c.events);
    }
    QObject session;
    SshBridge bridge(&session);
    BridgeRecorder recorder(&bridge);
    EXPECT_EQ(bridge.authPassword("secret", "me"), Tovik::AuthError) << "no library session";
    // The result is a QVariant, so the error code has to be taken out of it as a number before it
    // can be compared.
    EXPECT_EQ(bridge.authKeyboardInteractive({}, "me").toInt(), Tovik::AuthError);
    EXPECT_EQ(bridge.checkKnownHost(), Tovik::ServerUnknown);
    // With no server key to look up, the check answers ServerUnknown, and the bridge still stands
    // at HostVerified afterwards.
    EXPECT_EQ(bridge.state(), Tovik::HostVerified);
    EXPECT_EQ(bridge.updateKnownHost(Tovik::ServerKnown), -1);
    EXPECT_TRUE(bridge.hostKeyFingerprint(Tovik::Md5).isEmpty());
    EXPECT_EQ(bridge.openShellChannel(false, QString(), QString(), "xterm", 24, 80), nullptr);
    EXPECT_FALSE(bridge.resizePty(nullptr, 24, 80));
}

// An error text can come from the server, so it must arrive exactly as sent: the tag is not
// escaped or dropped, %1 is not taken as a placeholder, and the bytes c3 a9 are decoded as one
// UTF-8 character.
TEST(SshBridge, ErrorTextsStayData)
{
    QObject session;
    SshBridge bridge(&session);
    BridgeRecorder recorder(&bridge);
    const QByteArray text("<a href='x'>%1 \xc3\xa9</a>");
    bridge.reportError(Ssh::Exception(7, text));
    ASSERT_EQ(recorder.errorTexts.size(), 1);
    EXPECT_EQ(recorder.errorTexts.first(), QString::fromUtf8(text));
    EXPECT_EQ(recorder.events, QStringList{"error 7"});
}

// Both events must come even though nothing was ever connected, so that code waiting for the end
// of a close is not left waiting.
TEST(SshBridge, CloseWithoutAConnection)
{
    QObject session;
    SshBridge bridge(&session);
    BridgeRecorder recorder(&bridge);
    bridge.close();
    EXPECT_EQ(recorder.events, (QStringList{"detaching", "detached"}));
}

// The rows separate two kinds of failure. A list without a usable name must stop the set-up before
// it connects, while a list with at least one usable name must get as far as connecting and fail
// only there.
TEST(SshBridge, AlgorithmListsWithoutAUsableNameAreRefused)
{
    struct Case {
        const char* name;
        QByteArray key;
        QVariant value;
        const char* error; // empty: the lists pass and the set-up goes on to connect
    };
    const Case cases[] = {
        {"unknown cipher only", "ssh.ciphers", "rot13-cbc", "No cipher in the session's list is supported"},
        {"legacy cipher only", "ssh.ciphers", "3des-cbc,blowfish-cbc", "No cipher"},
        {"legacy key exchange only", "ssh.keyExchange", "diffie-hellman-group1-sha1", "No key exchange"},
        {"SHA-1 key exchanges only", "ssh.keyExchange",
            "diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1,diffie-hellman-group1-sha1",
            "No key exchange"},
        {"unknown MAC", "ssh.macHashes", QStringList{"hmac-none"}, "No MAC hash"},
        {"dss host keys only", "ssh.publicKeys", "ssh-dss", "No host key type"},
        {"stored order with names this build lacks", "ssh.ciphers",
            "aes256-gcm@openssh.com,blowfish-cbc,aes128-ctr,chacha20-poly1305@openssh.com", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject session;
        SshBridge bridge(&session);
        BridgeRecorder recorder(&bridge);
        // The option must be in place before setupSession, which is where an unusable list is
        // reported.
        bridge.applyOption(c.key, c.value);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ::close(pair[1]); // a server that is gone at once: the connect fails fast
        bridge.setupSession(QStringLiteral("127.0.0.1"), 22, pair[0]);
        // Both kinds of row end in an error, so the first text can be read below without a further
        // check.
        ASSERT_FALSE(recorder.errorTexts.isEmpty());
        // The expected text is compared as a prefix, which lets most rows name only the kind of
        // algorithm that was refused.
        if (*c.error) {
            EXPECT_TRUE(recorder.errorTexts.first().startsWith(QLatin1String(c.error)))
                << recorder.errorTexts.first().toStdString();
            EXPECT_FALSE(recorder.events.contains(QStringLiteral("state 2"))) << "never got to connect";
        } else {
            // The library's own failure: the relay's end of the connection
            // then closes the transport.
            EXPECT_TRUE(recorder.events.contains(QStringLiteral("state 2")))
                << recorder.errorTexts.first().toStdString();
            continue;
        }
        // Only the refused rows get here. Their bridge must be back at Unconnected, not stuck
        // halfway through the set-up.
        EXPECT_EQ(bridge.state(), Tovik::Unconnected);
    }
}

} // namespace test_SshBridgeTest
