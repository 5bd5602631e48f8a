// The SSH transport against a real sshd on loopback: the relay (direct and
// through both proxies), every login, host keys, the shell channel, channels
// the server never confirmed and a stop that ends a blocked call.
#include "BridgeRecorder.h"
#include "TestProxies.h"

#include "transport/ForwardingHandler.h"
#include "transport/SshBridge.h"
#include "transport/SshChannelHandle.h"
#include "transport/SshCommander.h"
#include "transport/SshException.h"

#include "testing/SshdSuite.h"
#include "testing/TestSshd.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <libssh/libssh.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace test_SshBridgePeerTest {

using TestSupport::waitUntil;

namespace {

// Adds nothing to the suite class it derives from; it gives the tests below their suite name, and
// server_ reaches them by inheritance.
class PeerSshBridge : public SshdSuite {};

// One SSH transport under a stand-in session object, with its own profile
// folder, started towards a server and followed by a recorder.
struct Connection {
    // Leaves the bridge configured but idle, so that a test can still apply options or a proxy
    // before connect() starts it.
    explicit Connection(const TestSshd& server, const QString& folder = QString())
        : bridge(new SshBridge(&session))
        , recorder(bridge)
    {
        // The folder is a plain prefix to which file names are appended, hence the trailing slash;
        // a caller that passes its own folder must include it.
        bridge->setSshFolder(folder.isEmpty() ? dir.path() + QLatin1Char('/') : folder);
        bridge->setAgentSocket(server.agentSocket());
        bridge->applyOption("session.connectionTimeout", 30);
        port = server.port();
    }
    // Connects to the server (or to target when given) and waits for the outcome.
    bool connect(quint16 target = 0)
    {
        // A target of 0 stands for the port taken from the server at construction; another value
        // sends the same setup elsewhere, as the interrupt test does with its silent listener.
        bridge->start(QStringLiteral("127.0.0.1"), target ? target : port);
        // The wait ends on the first error text as well as on success, so a refused connection
        // does not use up the 60 seconds. The state is then tested again because the wait alone
        // does not tell the two apart. Error texts accumulate, so a second call after a failure
        // would stop waiting at once.
        return waitUntil([this] { return bridge->state() == Tovik::Connected || !recorder.errorTexts.isEmpty(); },
                   60000)
            && bridge->state() == Tovik::Connected;
    }
    // Joins what the recorder has gathered so far, for use as the message of a failed assertion.
    QString errors() const { return recorder.errorTexts.join(QLatin1Char('\n')); }

    // The order of the members matters. The bridge is built from session, and the recorder from
    // the bridge, so both must come later in this list. Destruction runs backwards: the recorder
    // goes first, then session, and the temporary folder last.
    QTemporaryDir dir;
    QObject session;
    SshBridge* bridge;
    BridgeRecorder recorder;
    quint16 port = 0;
};

// Runs a proxy on a thread of its own: the transport's library calls block
// the test's thread, and the proxy must go on relaying meanwhile.
template <typename Proxy>
class ProxyThread {
public:
    // On return the proxy exists and proxy_ is set, because the constructor blocks until the
    // lambda has run in the other thread.
    ProxyThread()
    {
        thread_.start();
        // A functor passed to invokeMethod runs in the thread of its context object, and no proxy
        // exists yet to play that part. This temporary object is moved over for the purpose, so
        // the proxy and the Qt objects it makes belong to the thread whose event loop serves them.
        QObject context;
        context.moveToThread(&thread_);
        QMetaObject::invokeMethod(&context, [this] { proxy_ = new Proxy; }, Qt::BlockingQueuedConnection);
    }
    ~ProxyThread()
    {
        // The proxy must be deleted in its own thread and before quit(): once the event loop has
        // ended, nothing would run the queued call and this blocking one would never return.
        QMetaObject::invokeMethod(proxy_, [this] { delete proxy_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        // A QThread must not be destroyed while it is running, so the end of the loop is awaited
        // before thread_ goes away.
        thread_.wait();
    }
    // Calls made this way run in the caller's thread, unlike requests(); the tests use it only to
    // read the port.
    Proxy* operator->() const { return proxy_; }
    // Read in the proxy's thread.
    QList<TestProxy::Request> requests() const
    {
        QList<TestProxy::Request> copy;
        // The caller stands still until the lambda has finished, so the reference to the local
        // copy stays valid and the proxy does not change its list during the copying. Calling this
        // from the proxy's own thread would deadlock.
        QMetaObject::invokeMethod(proxy_, [&] { copy = proxy_->requests(); }, Qt::BlockingQueuedConnection);
        return copy;
    }

private:
    QThread thread_;
    Proxy* proxy_ = nullptr;
};

// Reads a channel through the transport until the output holds every text,
// or the channel ends.
QByteArray readUntil(SshBridge& bridge, SshChannelHandle* channel, const QList<QByteArray>& texts)
{
    // Collects across reads, since a text may arrive split between two of them and would be found
    // in neither part alone.
    QByteArray seen;
    const auto done = [&] {
        for (const QByteArray& text : texts) {
            if (!seen.contains(text))
                return false;
        }
        return true;
    };
    // Each round reads before it tests, so output that came together with the end of the channel
    // still counts. After 30 seconds the wait gives up and whatever was collected is returned;
    // callers therefore check the texts again themselves.
    waitUntil([&] {
        seen += bridge.readAll(channel);
        return done() || !channel->channel() || channel->isEof();
    }, 30000);
    return seen;
}

QByteArray knownHostsOf(const Connection& connection)
{
    return TestSupport::readFile(connection.bridge->sshFolder() + QStringLiteral("known_hosts"));
}

// Tells a replaced file from one rewritten in place, as a new file moved over the old name has
// another inode. A failed stat gives 0, which also differs from a real inode, so the tests check
// the contents besides.
ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

TEST_F(PeerSshBridge, Logins)
{
    struct Case {
        const char* name;
        // Marks the cases that depend on password logins, which are skipped unless the test runs
        // as root.
        bool needsPassword;
        std::function<int(SshBridge&)> login;
    };
    const QByteArray user = server_->user();
    const Case cases[] = {
        {"public key", false, [&](SshBridge& b) { return b.authPublicKey(server_->keyPath(), QByteArray(), user); }},
        {"key with pass phrase", false,
            [&](SshBridge& b) { return b.authPublicKey(server_->protectedKeyPath(), server_->passPhrase(), user); }},
        {"agent", false, [&](SshBridge& b) { return b.authAgent(user); }},
        {"password", true, [&](SshBridge& b) { return b.authPassword(server_->password(), user); }},
        {"keyboard-interactive", true,
            [&](SshBridge& b) {
                // Keyboard-interactive takes two calls: with no answers the first one returns the
                // server's prompts as a string list, and the second sends one answer per prompt
                // and returns the login result as a number.
                const QVariant prompts = b.authKeyboardInteractive({}, user);
                // Exactly one prompt is expected, for the password. Anything else returns -100,
                // which differs from the expected success and so fails the case.
                if (prompts.type() != QVariant::StringList || prompts.toStringList().size() != 1)
                    return -100;
                return b.authKeyboardInteractive({server_->password()}, user).toInt();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPassword && ::geteuid() != 0)
            continue; // the server offers password logins only as root
        if (c.needsPassword) {
            ASSERT_TRUE(server_->passwordLogins()) << "as root the server offers them (in a private mount namespace)";
        }
        // A new connection for each case, since a successful login on a shared one would leave
        // nothing for the next method to prove.
        Connection connection(*server_);
        ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
        EXPECT_TRUE(connection.bridge->serverBanner().startsWith("SSH-2.0-OpenSSH"));
        // The none request comes first, so the real login is also shown to work after a refusal on
        // the same connection.
        EXPECT_EQ(connection.bridge->authNone(user), Tovik::AuthDenied);
        EXPECT_EQ(connection.bridge->state(), Tovik::Connected) << "a refused none changes no state";
        EXPECT_EQ(c.login(*connection.bridge), Tovik::AuthSuccess) << connection.errors().toStdString();
        EXPECT_EQ(connection.bridge->state(), Tovik::HostAuthed);
        EXPECT_TRUE(connection.recorder.events.contains(QStringLiteral("attached")));
    }
}

TEST_F(PeerSshBridge, TheCipherIsTheFirstTheServerKnowsOfTheSessionsOrderOrTheDefaultOne)
{
    const struct {
        const char* name;
        // An invalid QVariant stands for a session that sets no order, which leaves the choice to
        // the transport's default.
        QVariant order;
        const char* cipher;
    } cases[] = {
        {"no order of its own", QVariant(), "aes256-gcm@openssh.com"},
        {"an order of its own", "chacha20-poly1305@openssh.com,aes128-gcm@openssh.com",
            "chacha20-poly1305@openssh.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection(*server_);
        // Ciphers are agreed on during the key exchange, so the order has to be set before
        // connect().
        connection.bridge->applyOption("ssh.ciphers", c.order);
        ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
        // SSH negotiates each direction separately, so both are checked. The client's order
        // decides: in the second case chacha20-poly1305 is listed before aes128-gcm and the server
        // knows it, so it wins.
        EXPECT_STREQ(ssh_get_cipher_in(connection.bridge->librarySession()), c.cipher);
        EXPECT_STREQ(ssh_get_cipher_out(connection.bridge->librarySession()), c.cipher);
    }
}

// Makes three attempts on one connection, so the last one also shows that neither a denied key nor
// an unreadable one spoils it for a later login.
TEST_F(PeerSshBridge, RefusedLoginsAreReported)
{
    Connection connection(*server_);
    ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
    EXPECT_EQ(connection.bridge->authPublicKey(server_->strangerKeyPath(), QByteArray(), server_->user()),
        Tovik::AuthDenied);
    EXPECT_EQ(connection.bridge->state(), Tovik::HostDenied);
    // A key file that does not exist is an error and no denial: the result is AuthError, and the
    // state reads HostAuthing where the stranger's key left HostDenied.
    EXPECT_EQ(connection.bridge->authPublicKey(server_->keyPath() + QStringLiteral(".missing"), QByteArray(),
                  server_->user()),
        Tovik::AuthError);
    EXPECT_EQ(connection.bridge->state(), Tovik::HostAuthing);
    EXPECT_EQ(connection.bridge->authPublicKey(server_->keyPath(), QByteArray(), server_->user()), Tovik::AuthSuccess);
}

TEST_F(PeerSshBridge, KnownHostFromUnknownToChanged)
{
    // The test replaces the host key halfway through, so it starts a server of its own and leaves
    // server_ with the key it has.
    TestSshd server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    // The three connections below share this folder, which is how a host accepted by the first is
    // known to the second and found changed by the third.
    QTemporaryDir profile;
    const QString folder = profile.path() + QLatin1Char('/');
    const QString file = folder + QStringLiteral("known_hosts");
    // An entry for an unrelated host, which must survive each update of the file unchanged.
    const QByteArray otherLine = "[other.example]:2200 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n";
    ASSERT_TRUE(TestSupport::writeFile(file, otherLine));
    // Hosts on a port other than 22 are written in brackets with their port. The trailing space
    // ends the pattern, so port 220 would not be counted in a line for port 2200.
    const QByteArray host = "[127.0.0.1]:" + QByteArray::number(server.port()) + " ";

    QByteArray fingerprint;
    {
        Connection connection(server, folder);
        ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
        EXPECT_EQ(connection.bridge->checkKnownHost(), Tovik::ServerUnknown);
        EXPECT_EQ(connection.bridge->state(), Tovik::HostVerified);
        fingerprint = connection.bridge->hostKeyFingerprint(Tovik::Sha1);
        // A SHA-1 digest has 20 bytes and so 19 colons between its hex pairs; the 16 bytes of MD5
        // give 15.
        EXPECT_EQ(fingerprint.count(':'), 19) << fingerprint.constData();
        EXPECT_EQ(connection.bridge->hostKeyFingerprint(5).count(':'), 15) << "any other type is MD5";
        const ino_t before = inodeOf(file);
        EXPECT_EQ(connection.bridge->updateKnownHost(Tovik::ServerKnown), 0);
        EXPECT_NE(inodeOf(file), before) << "the file is replaced, not written in place";
        const QByteArray written = knownHostsOf(connection);
        EXPECT_TRUE(written.startsWith(otherLine)) << written.constData();
        EXPECT_EQ(written.count(host), 1) << written.constData();
        // The return value tells the two outcomes apart: 0 after the file was written, ServerKnown
        // when the host was already in it.
        EXPECT_EQ(connection.bridge->updateKnownHost(Tovik::ServerKnown), Tovik::ServerKnown) << "nothing to do";
    }
    {
        Connection connection(server, folder);
        ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
        EXPECT_EQ(connection.bridge->checkKnownHost(), Tovik::ServerKnown);
    }
    ASSERT_TRUE(server.regenerateHostKey()) << server.errorString().toStdString();
    {
        Connection connection(server, folder);
        ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
        const int changed = connection.bridge->checkKnownHost();
        // Either answer counts as a changed host here; the test does not depend on which of the
        // two the library's lookup leads to.
        EXPECT_TRUE(changed == Tovik::ServerChanged || changed == Tovik::ServerMismatched) << changed;
        EXPECT_NE(connection.bridge->hostKeyFingerprint(Tovik::Sha1), fingerprint);
        // Accepting the new key replaces the host's line.
        EXPECT_EQ(connection.bridge->updateKnownHost(Tovik::ServerKnown), 0);
        // Asked again on the same connection, so the answer must follow the updated file and not
        // the result of the earlier check.
        EXPECT_EQ(connection.bridge->checkKnownHost(), Tovik::ServerKnown);
        const QByteArray written = knownHostsOf(connection);
        EXPECT_EQ(written.count(host), 1) << written.constData();
        // Forgetting the host removes only its line.
        const ino_t before = inodeOf(file);
        // The argument is the wanted state of the host: ServerKnown stores its key, ServerUnknown
        // removes its entry.
        EXPECT_EQ(connection.bridge->updateKnownHost(Tovik::ServerUnknown), 0);
        EXPECT_NE(inodeOf(file), before);
        // Compared as a whole: after adding, replacing and forgetting the host, the file must hold
        // the same bytes as at the start.
        EXPECT_EQ(knownHostsOf(connection), otherLine);
        EXPECT_EQ(connection.bridge->checkKnownHost(), Tovik::ServerUnknown);
    }
}

TEST_F(PeerSshBridge, ShellChannelSizesAndEnds)
{
    Connection connection(*server_);
    ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
    SshBridge& bridge = *connection.bridge;
    ASSERT_EQ(bridge.authPublicKey(server_->keyPath(), QByteArray(), server_->user()), Tovik::AuthSuccess);
    // The type as a session may hold it: the server's programs know it by
    // its lower-case name.
    std::unique_ptr<SshChannelHandle> shell
        = bridge.openShellChannel(false, QString(), QString(), "XTERM-256Color", 30, 100);
    ASSERT_TRUE(shell) << connection.errors().toStdString();
    QList<void*> closed;
    // The signal carries the handle as an untyped pointer. It is collected in a list, so the
    // comparison below catches a wrong channel as well as a repeated signal.
    QObject::connect(&bridge, &SshBridge::channelClosed, [&](void* channel) { closed << channel; });

    // The terminal echoes the typed line too, but that holds T=$TERM unexpanded, so the awaited
    // text can only come from the shell's output. stty prints rows before columns, hence 30 100
    // for the size requested above.
    bridge.write(QByteArray("echo T=$TERM; stty size\n"), static_cast<QObject*>(nullptr), shell.get());
    QByteArray seen = readUntil(bridge, shell.get(), {"T=xterm-256color", "30 100"});
    EXPECT_TRUE(seen.contains("T=xterm-256color")) << seen.constData();
    EXPECT_TRUE(seen.contains("30 100")) << seen.constData();

    EXPECT_TRUE(bridge.resizePty(shell.get(), 40, 120));
    bridge.write(QByteArray("stty size\n"), static_cast<QObject*>(nullptr), shell.get());
    // This reading starts with an empty buffer, so the size printed before the resize cannot
    // satisfy it.
    seen = readUntil(bridge, shell.get(), {"40 120"});
    EXPECT_TRUE(seen.contains("40 120")) << seen.constData();

    // The shell ending is noticed on the next read, and ends the session.
    bridge.write(QByteArray("exit\n"), static_cast<QObject*>(nullptr), shell.get());
    // The read sits inside the condition because it is what discovers the end of the channel; its
    // data is of no interest here.
    EXPECT_TRUE(waitUntil([&] {
        bridge.readAll(shell.get());
        return !closed.isEmpty();
    }, 30000));
    EXPECT_EQ(closed, QList<void*>{shell.get()});
    EXPECT_TRUE(waitUntil([&] { return connection.recorder.events.contains(QStringLiteral("detached")); }, 30000));
    EXPECT_EQ(bridge.state(), Tovik::Unconnected);
    // Counted after the wait, since contains() alone would also accept a session that was detached
    // twice.
    EXPECT_EQ(connection.recorder.count(QStringLiteral("detached")), 1);
}

TEST_F(PeerSshBridge, CommanderClosesItsChannelWithoutEndingTheSession)
{
    Connection connection(*server_);
    ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
    SshBridge& bridge = *connection.bridge;
    ASSERT_EQ(bridge.authPublicKey(server_->keyPath(), QByteArray(), server_->user()), Tovik::AuthSuccess);
    auto commander = std::make_unique<SshCommander>(nullptr, &bridge);
    // The channel is handed over as a temporary unique_ptr, so from here on the commander holds it
    // and the test reaches it only through shellChannel().
    commander->setShellChannel(bridge.openShellChannel(false, QString(), QString(), "vt100", 24, 80));
    ASSERT_TRUE(commander->shellChannel());
    EXPECT_EQ(commander->write(QByteArray()), 0);
    commander->closeChannel();
    EXPECT_EQ(commander->shellChannel(), nullptr);
    // Gives a delayed reaction to the closing time to arrive; without it the state would be read
    // too early to show a session that ends shortly afterwards.
    TestSupport::spin(50);
    EXPECT_EQ(bridge.state(), Tovik::HostAuthed) << "a channel the terminal closed is no server's end";
}

TEST_F(PeerSshBridge, ThroughProxies)
{
    ProxyThread<TestHttpProxy> http;
    ProxyThread<TestSocks5Proxy> socks;
    struct Case {
        const char* name;
        int type;
        quint16 port;
        // The two proxies are of different template types, so each case wraps its own requests()
        // call to fit one table.
        std::function<QList<TestProxy::Request>()> requests;
    };
    const Case cases[] = {
        {"HTTP CONNECT", 3, http->port(), [&] { return http.requests(); }},
        {"SOCKS5", 1, socks->port(), [&] { return socks.requests(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.port, 0);
        Connection connection(*server_);
        // Must precede connect(), as the proxy decides where the TCP connection goes.
        connection.bridge->setProxy(c.type, true, QStringLiteral("127.0.0.1"), c.port, QString(), QString());
        ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
        EXPECT_EQ(connection.bridge->authPublicKey(server_->keyPath(), QByteArray(), server_->user()),
            Tovik::AuthSuccess);
        const QList<TestProxy::Request> requests = c.requests();
        // One request proves that the connection went through the proxy and did not reach the
        // server directly, which would pass the login just as well.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().port, server_->port());
        // The library still names the real server, for its host-key lookup.
        EXPECT_EQ(connection.bridge->checkKnownHost(), Tovik::ServerUnknown);
        EXPECT_EQ(connection.bridge->updateKnownHost(Tovik::ServerKnown), 0);
        // Each connection has a fresh folder, so the new entry is the first in the file. It must
        // carry the server's port and not the proxy's.
        EXPECT_TRUE(knownHostsOf(connection).startsWith("[127.0.0.1]:" + QByteArray::number(server_->port())));
    }
}

TEST_F(PeerSshBridge, InterruptEndsABlockedConnect)
{
    // A listener that never accepts: the TCP connection completes in the
    // kernel and the library then waits for an identification that never comes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, so the kernel picks a free one, and getsockname() below reads back
    // which.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    // Only the setup is taken from server_; connect() is given the listener's port instead.
    Connection connection(*server_);
    // Replaces the 30 set by the constructor, so that the interrupt and not the timeout is what
    // ends the attempt.
    connection.bridge->applyOption("session.connectionTimeout", 3600);
    SshBridge* bridge = connection.bridge;
    // Has to run before connect() is called, because that call blocks this thread. It waits for
    // the Connecting state so that the interrupt meets an attempt already under way.
    std::thread stopper([bridge] {
        while (bridge->state() != Tovik::Connecting)
            std::this_thread::yield();
        bridge->interrupt();
    });
    EXPECT_FALSE(connection.connect(ntohs(address.sin_port)));
    // The thread uses the bridge, so it must have ended before the connection goes out of scope.
    stopper.join();
    ::close(listener);
    EXPECT_FALSE(connection.recorder.errorTexts.isEmpty());
    // The return to Unconnected may come after the error text that ended connect(), so it is
    // awaited separately.
    EXPECT_TRUE(waitUntil([&] { return bridge->state() == Tovik::Unconnected; }, 30000))
        << connection.errors().toStdString();
}

TEST_F(PeerSshBridge, OutputIsReadToTheEndOnReadyReadAlone)
{
    // The library takes a few kilobytes per call; what one read leaves in its
    // socket must be announced again, or a reader driven by readyRead waits
    // while the server waits for window space.
    Connection connection(*server_);
    ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
    SshBridge& bridge = *connection.bridge;
    ASSERT_EQ(bridge.authPublicKey(server_->keyPath(), QByteArray(), server_->user()), Tovik::AuthSuccess);
    std::unique_ptr<SshChannelHandle> channel = bridge.newChannel();
    ASSERT_TRUE(channel);
    ASSERT_EQ(channel->openSession(), 0);
    // Base64 turns 3 bytes into 4 characters: 6,000,000 bytes make 8,000,000, without padding as
    // the input divides by 3, and -w 0 keeps line breaks out of the count.
    ASSERT_EQ(ssh_channel_request_exec(channel->channel(), "head -c 6000000 /dev/zero | base64 -w 0"), SSH_OK);
    int64_t received = 0;
    // The only place that reads the channel. The wait below merely looks at the counter, so a
    // signal that fails to come leaves the count short.
    QObject::connect(&bridge, &TermTransport::readyRead, [&] { received += bridge.readAll(channel.get()).size(); });
    EXPECT_TRUE(waitUntil([&] { return received >= 8000000; }, 120000)) << received;
    // The wait accepts more than the expected amount; this exact comparison also catches bytes
    // delivered twice.
    EXPECT_EQ(received, 8000000);
}

TEST_F(PeerSshBridge, ChannelsThatNeverOpenedAreFreedWithoutAWordToTheServer)
{
    // The server numbers its channels from 0, so the terminal's shell is its
    // channel 0: a message meant for a channel the server never confirmed
    // would reach the shell (and end it) or end the whole connection.
    struct Case {
        const char* name;
        // Creates and frees channels while the shell is open; the loop below then checks that the
        // shell has not noticed.
        std::function<void(SshBridge&)> run;
    };
    const Case cases[] = {
        {"never opened", [](SshBridge& b) { b.newChannel().reset(); }},
        {"forward the server refused",
            [](SshBridge& b) {
                std::unique_ptr<SshChannelHandle> channel = b.newChannel();
                // Port 1 on loopback: nothing listens there.
                EXPECT_THROW(channel->openForward("127.0.0.1", 1), Ssh::Exception);
            }},
        {"session channel the server refused",
            [](SshBridge& b) {
                // The server's default allows ten session channels on one
                // connection; the shell is the first.
                std::vector<std::unique_ptr<SshChannelHandle>> held;
                // Nine held channels and the shell make ten, so the shell channel requested after
                // the loop is the eleventh and must be refused with a null handle. The nine stay
                // open until held is destroyed at the end of the case.
                for (int i = 0; i < 9; ++i) {
                    held.push_back(b.newChannel());
                    ASSERT_EQ(held.back()->openSession(), 0) << i;
                }
                EXPECT_EQ(b.openShellChannel(false, QString(), QString(), "vt100", 24, 80), nullptr);
            }},
        {"remote-forward listener",
            [](SshBridge& b) {
                EXPECT_GT(b.listenForward(0, QStringLiteral("127.0.0.1"), 1, true), 0);
                // Deleted while the connection is still up, so that whatever this sends would
                // reach the server before the shell is tested.
                delete b.forwardingHandler();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection(*server_);
        ASSERT_TRUE(connection.connect()) << connection.errors().toStdString();
        SshBridge& bridge = *connection.bridge;
        ASSERT_EQ(bridge.authPublicKey(server_->keyPath(), QByteArray(), server_->user()), Tovik::AuthSuccess);
        // Opened before the case runs, so that it is the server's channel 0, the one a stray
        // message would hit.
        std::unique_ptr<SshChannelHandle> shell = bridge.openShellChannel(false, QString(), QString(), "vt100", 24, 80);
        ASSERT_TRUE(shell) << connection.errors().toStdString();
        c.run(bridge);
        // The shell drops the empty quotes and prints alive, while the terminal's echo of the
        // typed line still contains them. Finding alive therefore proves that the shell ran the
        // command.
        bridge.write(QByteArray("echo al''ive\n"), static_cast<QObject*>(nullptr), shell.get());
        const QByteArray seen = readUntil(bridge, shell.get(), {"alive"});
        EXPECT_TRUE(seen.contains("alive")) << seen.constData();
        // A shell that answers is not enough: the session must also still be logged in, with no
        // channel's end taken for its own.
        EXPECT_EQ(bridge.state(), Tovik::HostAuthed) << connection.errors().toStdString();
    }
}

} // namespace test_SshBridgePeerTest
