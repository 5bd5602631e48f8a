// The SSH wrapper against a real sshd on loopback: connection, each login,
// host keys, shell channels, SFTP and SCP.
#include "transport/ScpHandle.h"
#include "transport/SftpHandle.h"
#include "transport/SshChannelHandle.h"
#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshKnownHosts.h"
#include "transport/SshSftpException.h"

#include "testing/SshdSuite.h"
#include "testing/TestSshd.h"
#include "testing/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace test_SshPeerTest {

namespace {

// One server for the suite; the host-key test that replaces the key has its own.
class PeerSsh : public SshdSuite {};

// A connected session whose ssh folder (and so known-hosts file) is folder.
std::unique_ptr<SshHandle> connectTo(const TestSshd& server, const QString& folder)
{
    // The options have to be set before connect(), which works from them. A failed connect throws
    // Ssh::Exception, so a handle that is returned is connected but not yet logged in.
    auto handle = SshHandle::create();
    handle->setSshOption(SSH_OPTIONS_HOST, "127.0.0.1");
    handle->setSshIntOption(SSH_OPTIONS_PORT, server.port());
    handle->setSshOption(SSH_OPTIONS_SSH_DIR, QFile::encodeName(folder).constData());
    // The file name is appended directly, so folder must end in a slash. Pointing the global list
    // into the test's folder keeps the machine's own known hosts from changing a host-key result.
    const QByteArray global = QFile::encodeName(folder + QStringLiteral("global_known_hosts"));
    handle->setSshOption(SSH_OPTIONS_GLOBAL_KNOWNHOSTS, global.constData());
    // The agent is the test server's, so keys in an agent of whoever runs the tests play no part.
    const QByteArray agent = QFile::encodeName(server.agentSocket());
    handle->setSshOption(SSH_OPTIONS_IDENTITY_AGENT, agent.constData());
    handle->setSshIntOption(SSH_OPTIONS_TIMEOUT, 30);
    // Otherwise libssh would read the user's and the system's ssh configuration while connecting,
    // and the result would depend on the machine. The option is passed by address, hence the
    // variable.
    bool no = false;
    handle->setSshOption(SSH_OPTIONS_PROCESS_CONFIG, &no);
    handle->connect();
    return handle;
}

// Gives null when the server does not accept the key, so callers must check the pointer before
// they build a channel, SFTP or SCP handle on the session.
std::unique_ptr<SshHandle> loggedIn(const TestSshd& server, const QString& folder)
{
    auto handle = connectTo(server, folder);
    if (handle->authPublicKey(server.keyPath(), QByteArray(), server.user()) != Tovik::AuthSuccess)
        return nullptr;
    return handle;
}

// Reads the channel until its output holds the text or the channel ends.
QByteArray readUntil(SshChannelHandle& channel, const QByteArray& text)
{
    QByteArray seen;
    // At most 600 rounds of up to 100 ms each bound the wait at about a minute. Running out is not
    // reported here: the caller sees it because the text is missing from the result.
    for (int round = 0; round < 600 && !seen.contains(text); ++round) {
        // End of file alone is not enough to stop, since bytes received before it may still wait
        // in the channel.
        if (!channel.hasData() && channel.isEof())
            break;
        // The wait ends early when data arrives. The last argument 0 selects standard output
        // rather than standard error.
        ssh_channel_poll_timeout(channel.channel(), 100, 0);
        seen += channel.readAll();
    }
    return seen;
}

QByteArray readToEnd(SshChannelHandle& channel)
{
    QByteArray seen;
    for (int round = 0; round < 600; ++round) {
        // Reading comes before the end check, so bytes that arrived together with the end are
        // still collected.
        seen += channel.readAll();
        if (channel.isEof() && !channel.hasData())
            break;
        ssh_channel_poll_timeout(channel.channel(), 100, 0);
    }
    return seen;
}

// The fixed seed gives the same bytes on every run, so a failed transfer can be repeated. The size
// is narrowed to int and must fit one.
QByteArray randomBytes(int64_t size)
{
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    QRandomGenerator generator(20261213);
    for (char& c : bytes)
        c = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Comparing digests keeps a failure readable: it prints 64 hex digits instead of megabytes of
// binary data.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

TEST_F(PeerSsh, ConnectsAndReportsTheServer)
{
    QTemporaryDir dir;
    auto handle = connectTo(*server_, dir.path() + QLatin1Char('/'));
    EXPECT_TRUE(handle->sshServerBanner().contains("OpenSSH")) << handle->sshServerBanner().constData();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))
                    .match(QString::fromLatin1(handle->openSshVersionText()))
                    .hasMatch())
        << handle->openSshVersionText().constData();
    // The attempt must be refused, but it is needed: the server names the methods it accepts in
    // its answer to an authentication request, so the list below can't be asked for earlier.
    EXPECT_EQ(handle->authNone(server_->user()), Tovik::AuthDenied);
    const QStringList methods = handle->listAuthMethods();
    ASSERT_TRUE(methods.contains(QStringLiteral("Public Key")));
    // Password logins depend on how the server could be started, so the order of the two methods
    // is checked only when both are offered.
    if (server_->passwordLogins()) {
        EXPECT_LT(methods.indexOf(QStringLiteral("Public Key")), methods.indexOf(QStringLiteral("Password")));
    }
    EXPECT_EQ(handle->sshSendIgnore(), SSH_OK);
}

TEST_F(PeerSsh, ConnectFailureThrowsTheLibraryText)
{
    // Starting a server and stopping it yields a port that was free a moment ago and that nothing
    // should be listening on now.
    TestSshd other;
    ASSERT_TRUE(other.start()) << other.errorString().toStdString();
    const quint16 port = other.port();
    other.stop();
    auto handle = SshHandle::create();
    handle->setSshOption(SSH_OPTIONS_HOST, "127.0.0.1");
    handle->setSshIntOption(SSH_OPTIONS_PORT, port);
    try {
        handle->connect();
        FAIL() << "connected to a stopped server";
    } catch (const Ssh::Exception& e) {
        // The exception must carry both a code and a text, as callers have nothing else to report
        // a failed connect with.
        EXPECT_NE(e.code(), 0);
        EXPECT_FALSE(e.message().isEmpty());
    }
}

// The outcomes differ by where the login fails: a key the server refuses gives AuthDenied, and a
// key file that can't be read gives AuthError without an exception. A wrong pass phrase throws
// instead, which is why it stands outside the table.
TEST_F(PeerSsh, KeyLogins)
{
    struct Case {
        const char* name;
        QString key;
        QByteArray passPhrase;
        Tovik::SessionAuthState expected;
    };
    const Case cases[] = {
        {"plain key", server_->keyPath(), QByteArray(), Tovik::AuthSuccess},
        {"key with pass phrase", server_->protectedKeyPath(), server_->passPhrase(), Tovik::AuthSuccess},
        {"key the server does not know", server_->strangerKeyPath(), QByteArray(), Tovik::AuthDenied},
        {"no such key file", server_->keyPath() + QStringLiteral(".missing"), QByteArray(), Tovik::AuthError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Each row gets its own connection, so failed attempts of one do not count against the
        // next.
        auto handle = connectTo(*server_, dir.path() + QLatin1Char('/'));
        EXPECT_EQ(handle->authPublicKey(c.key, c.passPhrase, server_->user()), c.expected);
    }
    QTemporaryDir dir;
    auto handle = connectTo(*server_, dir.path() + QLatin1Char('/'));
    EXPECT_THROW(handle->authPublicKey(server_->protectedKeyPath(), "wrong", server_->user()), Ssh::Exception);
}

TEST_F(PeerSsh, AgentLogin)
{
    QTemporaryDir dir;
    auto handle = connectTo(*server_, dir.path() + QLatin1Char('/'));
    // authAgent takes no user name, so it has to be set on the session first. The agent's socket
    // was already set by connectTo.
    handle->setSshUser(server_->user());
    EXPECT_EQ(handle->authAgent(), Tovik::AuthSuccess);
}

TEST_F(PeerSsh, PasswordLogin)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "password logins need root";
    // Only a run without root is skipped. As root the server must offer password logins, so their
    // absence is a failure and shows the server's reason.
    ASSERT_TRUE(server_->passwordLogins()) << "as root the server offers them: " << server_->passwordLoginsError().toStdString();
    QTemporaryDir dir;
    auto refused = connectTo(*server_, dir.path() + QLatin1Char('/'));
    EXPECT_EQ(refused->authPassword(server_->password() + "x", server_->user()), Tovik::AuthDenied);
    // The retry runs on the session that was just refused and names another user, yet succeeds,
    // because the name from the first call still applies.
    EXPECT_EQ(refused->authPassword(server_->password(), QByteArray("someone-else")), Tovik::AuthSuccess)
        << "the first user name set stays";
    auto handle = connectTo(*server_, dir.path() + QLatin1Char('/'));
    EXPECT_EQ(handle->authPassword(server_->password(), server_->user()), Tovik::AuthSuccess);
}

// The login takes two calls. The first starts it and returns the prompts as a string list, the
// second hands in the answers. An int in the returned QVariant means a final result, a string list
// means there is more to answer.
TEST_F(PeerSsh, KeyboardInteractiveLogin)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "keyboard-interactive needs root";
    ASSERT_TRUE(server_->passwordLogins()) << "as root the server offers them: " << server_->passwordLoginsError().toStdString();
    QTemporaryDir dir;
    auto handle = connectTo(*server_, dir.path() + QLatin1Char('/'));
    const QVariant first = handle->authInteractive({}, server_->user());
    ASSERT_EQ(first.userType(), QMetaType::QStringList) << first.toString().toStdString();
    const QStringList prompts = first.toStringList();
    ASSERT_EQ(prompts.size(), 1);
    // Leaving out the first letter accepts both "Password" and "password".
    EXPECT_TRUE(prompts.front().contains(QStringLiteral("assword"))) << prompts.front().toStdString();
    // Too few answers send nothing and give the same prompts back.
    EXPECT_EQ(handle->authInteractive({}, QByteArray()).toStringList(), prompts);
    // The user name can be empty here because the call that started the exchange already set it.
    const QVariant done = handle->authInteractive({server_->password()}, QByteArray());
    ASSERT_EQ(done.userType(), QMetaType::Int) << done.toStringList().join('|').toStdString();
    EXPECT_EQ(done.toInt(), Tovik::AuthSuccess);

    auto wrong = connectTo(*server_, dir.path() + QLatin1Char('/'));
    ASSERT_EQ(wrong->authInteractive({}, server_->user()).userType(), QMetaType::QStringList);
    const QVariant refused = wrong->authInteractive({"not the password"}, QByteArray());
    // PAM may ask again after a wrong answer; either way this is no success.
    if (refused.userType() == QMetaType::Int) {
        EXPECT_EQ(refused.toInt(), Tovik::AuthDenied);
    } else {
        EXPECT_FALSE(refused.toStringList().isEmpty());
    }
}

TEST_F(PeerSsh, HostKeyRecordedThenChanged)
{
    // Replacing the host key would disturb the other tests on the shared server, so this test
    // starts its own.
    TestSshd own;
    ASSERT_TRUE(own.start()) << own.errorString().toStdString();
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // A known-hosts entry for a port other than 22 is written as [host]:port. The same string is
    // used to check the line and to remove it later.
    const QByteArray host = "[127.0.0.1]:" + QByteArray::number(own.port());

    auto first = connectTo(own, folder);
    EXPECT_EQ(first->isServerKnown(), Tovik::ServerUnknown);
    const QByteArray sha1 = first->serverKeyHash(SSH_PUBLICKEY_HASH_SHA1);
    // The hash is printed as hex bytes joined by colons: the 20 bytes of SHA-1 give 19 colons, the
    // 16 bytes of MD5 give 15.
    EXPECT_EQ(sha1.count(':'), 19) << sha1.constData();
    EXPECT_EQ(first->serverKeyHash(SSH_PUBLICKEY_HASH_MD5).count(':'), 15);
    EXPECT_EQ(first->writeKnownHost(), 0);
    EXPECT_TRUE(TestSupport::readFile(folder + QStringLiteral("known_hosts")).startsWith(host + ' '));

    // A new session with the same folder has only the file to go by, so this shows that the
    // recorded line is found again.
    EXPECT_EQ(connectTo(own, folder)->isServerKnown(), Tovik::ServerKnown);

    ASSERT_TRUE(own.regenerateHostKey()) << own.errorString().toStdString();
    // The session has to be opened after the key was replaced, since a connection keeps the key it
    // was given when it was made.
    auto changed = connectTo(own, folder);
    EXPECT_EQ(changed->isServerKnown(), Tovik::ServerChanged);
    EXPECT_NE(changed->serverKeyHash(SSH_PUBLICKEY_HASH_SHA1), sha1);

    // Accepting the new key: the old line goes, the new key is appended.
    EXPECT_EQ(removeKnownHostEntry(folder, host), 0);
    // The same session now answers Unknown instead of Changed, so the check looks at the file
    // again on each call and does not keep its first answer.
    EXPECT_EQ(changed->isServerKnown(), Tovik::ServerUnknown);
    EXPECT_EQ(changed->writeKnownHost(), 0);
    EXPECT_EQ(connectTo(own, folder)->isServerKnown(), Tovik::ServerKnown);
}

TEST_F(PeerSsh, ShellChannelWithPseudoTerminal)
{
    QTemporaryDir dir;
    auto session = loggedIn(*server_, dir.path() + QLatin1Char('/'));
    ASSERT_TRUE(session);
    // Declared after the session and so destroyed before it. The calls below must keep their
    // order: create the channel, open it, request the terminal, then start the shell.
    SshChannelHandle channel(*session);
    channel.newSshChannel();
    ASSERT_EQ(channel.openSession(), 0);
    // The size is given as rows, then columns, the same order in which stty prints it: "33 101".
    ASSERT_EQ(channel.requestPty("vt100", 33, 101), 0);
    ASSERT_EQ(channel.requestShell(), 0);

    // The terminal may echo the typed line, but the echo holds "T=$TERM." and not "T=vt100.", so
    // only the shell's own output can match.
    const QByteArray command = "echo T=$TERM.; stty size\n";
    ASSERT_EQ(channel.write(command.constData(), command.size()), command.size());
    const QByteArray first = readUntil(channel, "33 101");
    EXPECT_TRUE(first.contains("T=vt100.")) << first.constData();
    EXPECT_TRUE(first.contains("33 101")) << first.constData();

    ASSERT_EQ(channel.changePtySize(40, 120), 0);
    // A size change asks no reply, so the server may hand the next line to
    // the shell before the pseudo-terminal takes the size: ask a few times.
    const QByteArray resize =
        "for i in 1 2 3 4 5 6 7 8 9 10; do s=$(stty size);"
        " [ \"$s\" = '40 120' ] && break; sleep 0.3; done; echo \"S=$s.\"; exit\n";
    channel.write(resize.constData(), resize.size());
    // The command ends in exit, so reading to the end finishes when the shell does and not at the
    // round limit.
    const QByteArray rest = readToEnd(channel);
    EXPECT_TRUE(rest.contains("S=40 120.")) << rest.constData();
    // exit ends the shell and the server closes the channel's input.
    EXPECT_TRUE(channel.isEof());
    channel.close();
    EXPECT_EQ(channel.channel(), nullptr);
}

TEST_F(PeerSsh, HandlesOutlivingTheirSessionLeaveItAlone)
{
    QTemporaryDir dir;
    auto session = loggedIn(*server_, dir.path() + QLatin1Char('/'));
    ASSERT_TRUE(session);
    // Held by pointer so that the test can destroy the session first and the handles after it, the
    // reverse of the usual order.
    auto channel = std::make_unique<SshChannelHandle>(*session);
    channel->newSshChannel();
    const ssh_channel first = channel->channel();
    ASSERT_NE(first, nullptr);
    // A second call must keep the channel already there. Replacing it would lose the pointer to
    // the first.
    channel->newSshChannel();
    EXPECT_EQ(channel->channel(), first);
    ASSERT_EQ(channel->openSession(), 0);
    // Wraps a raw library channel in a handle of its own, which must belong to the same session as
    // the handle that made it.
    auto forwarded = channel->wrapChannel(ssh_channel_new(session->session()));
    EXPECT_EQ(forwarded->session(), session->session());

    // The library frees a session's channels with it; the handles must then
    // leave their pointers alone (the sanitizer sees any second free).
    session.reset();
    channel.reset();
    forwarded.reset();
}

TEST_F(PeerSsh, ReadAllDrainsBothStreams)
{
    QTemporaryDir dir;
    auto session = loggedIn(*server_, dir.path() + QLatin1Char('/'));
    ASSERT_TRUE(session);
    SshChannelHandle channel(*session);
    channel.newSshChannel();
    ASSERT_EQ(channel.openSession(), 0);
    // No pseudo-terminal, so standard error stays its own stream.
    ASSERT_EQ(ssh_channel_request_exec(channel.channel(), "head -c 10000 /dev/zero | tr '\\0' a; echo oops >&2"), SSH_OK);
    // The command writes 10000 times the letter a to standard output and "oops" with a line end, 5
    // bytes, to standard error: 10005 in all. The order of the two streams is not fixed, so only
    // counts and contents are checked.
    const QByteArray all = readToEnd(channel);
    EXPECT_EQ(all.count('a'), 10000);
    EXPECT_TRUE(all.contains("oops\n"));
    EXPECT_EQ(all.size(), 10005);
}

TEST_F(PeerSsh, SftpPutGetAndRandomReads)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    auto session = loggedIn(*server_, folder);
    ASSERT_TRUE(session);
    SftpHandle sftp(*session);
    sftp.initSftpHandle();
    ASSERT_NE(sftp.sftp(), nullptr);

    // 3158073 bytes, no multiple of the piece or buffer sizes used below, so that the last write
    // and the last read are short ones.
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 12345);
    const QString remote = folder + QStringLiteral("remote.bin");
    sftp_file out = sftp.openSftpFile(remote, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_NE(out, nullptr);
    for (int64_t done = 0; done < data.size();) {
        const int64_t piece = std::min<int64_t>(data.size() - done, 32768);
        // A write may take fewer bytes than offered, so the position moves by what was taken. The
        // check on n also keeps a failing write from looping for ever.
        const ssize_t n = sftp_write(out, data.constData() + done, static_cast<size_t>(piece));
        ASSERT_GT(n, 0);
        done += n;
    }
    EXPECT_TRUE(sftp.closeSftpFile(out));
    // The server's disk is ours: the upload is checked at its source.
    EXPECT_EQ(sha256(TestSupport::readFile(remote)), sha256(data));

    sftp_file in = sftp.openSftpFile(remote, O_RDONLY, 0);
    ASSERT_NE(in, nullptr);
    QByteArray back;
    QByteArray buffer(1024000, '\0');
    // Three full buffers of 1024000 bytes leave 86073 for the fourth read, and the next returns 0.
    // An error also ends the loop and then shows as a different digest.
    for (int64_t n; (n = sftp.readSftpPipelined(in, buffer.data(), buffer.size())) > 0;)
        back.append(buffer.constData(), static_cast<int>(n));
    EXPECT_EQ(sha256(back), sha256(data));
    // An id of -1 marks a slot with no request under way. After reading to the end none may be
    // left, or a late answer could be taken for part of a later read.
    for (const SftpReadRequest& slot : sftp.readSlots())
        EXPECT_EQ(slot.id, -1);

    // Random places and sizes, some running past the end of the file.
    QRandomGenerator generator(7);
    const int64_t size = data.size();
    // The fixed places cover the end of the file: 100000 bytes asked 70000 before it give 70000,
    // at the end they give 0, and one byte before it a full buffer's request gives 1.
    std::vector<std::pair<int64_t, int64_t>> reads = {{size - 70000, 100000}, {size, 100000}, {0, 1}, {size - 1, 1024000}};
    // The random offsets lie inside the file and the lengths run from 1 to 1024000, which is as
    // much as the buffer holds.
    for (int i = 0; i < 12; ++i)
        reads.emplace_back(generator.bounded(static_cast<int>(size)), 1 + generator.bounded(1024000));
    for (const auto& [offset, length] : reads) {
        SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
        // The seek is needed every time because the reads before it have moved the position.
        ASSERT_TRUE(sftp.sftpSeek(in, offset));
        const int64_t expected = std::min(length, size - offset);
        EXPECT_EQ(sftp.readSftpPipelined(in, buffer.data(), length), expected);
        EXPECT_EQ(buffer.left(static_cast<int>(expected)), data.mid(static_cast<int>(offset), static_cast<int>(expected)));
        // The file stands just after what was returned.
        EXPECT_EQ(static_cast<int64_t>(sftp_tell64(in)), offset + expected);

        // One request, nothing asked ahead, each answer waited for a while
        // at a time.
        ASSERT_TRUE(sftp.sftpSeek(in, offset));
        const int64_t one = std::min<int64_t>(length, 60000);
        // Starting with the "late" value makes the loop run at least once. It repeats the same
        // call without seeking until the answer is there, so a late answer must neither move the
        // position nor lose the request.
        int64_t got = SftpHandle::kAnswersLate;
        while (got == SftpHandle::kAnswersLate)
            got = sftp.readSftpPipelined(in, buffer.data(), one, 0, 50);
        EXPECT_EQ(got, std::min(one, size - offset));
        EXPECT_EQ(buffer.left(static_cast<int>(got)), data.mid(static_cast<int>(offset), static_cast<int>(got)));
    }
    EXPECT_TRUE(sftp.closeSftpFile(in));
}

TEST_F(PeerSsh, SftpPathOperationsAndErrors)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    auto session = loggedIn(*server_, folder);
    ASSERT_TRUE(session);
    SftpHandle sftp(*session);
    sftp.initSftpHandle();
    ASSERT_NE(sftp.sftp(), nullptr);

    const QString sub = folder + QStringLiteral("sub");
    EXPECT_TRUE(sftp.sftpMkdir(sub, 0700));
    // A folder that already exists gives false and no exception, unlike removing a missing one at
    // the end of this test, which throws.
    EXPECT_FALSE(sftp.sftpMkdir(sub, 0700));
    EXPECT_EQ(sftp.sftpCanonicalizePath(sub + QStringLiteral("/../sub")), QFileInfo(sub).canonicalFilePath());
    ASSERT_TRUE(TestSupport::writeFile(sub + QStringLiteral("/a"), "x"));
    ASSERT_TRUE(TestSupport::writeFile(sub + QStringLiteral("/b"), "y"));
    EXPECT_TRUE(sftp.sftpRename(sub + QStringLiteral("/b"), sub + QStringLiteral("/c")));
    // The new link's path comes first and its target second. The lstat below confirms it, since it
    // looks at the link itself and does not follow it.
    EXPECT_TRUE(sftp.sftpSymlink(sub + QStringLiteral("/link"), sub + QStringLiteral("/a")));
    EXPECT_TRUE(sftp.sftpChmod(sub + QStringLiteral("/a"), 0640));

    sftp_attributes link = sftp.sftpLstat(sub + QStringLiteral("/link"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->type, SSH_FILEXFER_TYPE_SYMLINK);
    // Attributes returned by the handle belong to the caller and must be freed, here as for every
    // directory entry below.
    sftp_attributes_free(link);

    QStringList names;
    sftp_dir listing = sftp.openSftpDir(sub);
    while (sftp_attributes entry = sftp.readSftpDir(listing)) {
        names << QString::fromUtf8(entry->name);
        sftp_attributes_free(entry);
    }
    // The server may list entries in any order, so they are sorted before being compared. The
    // listing includes "." and "..".
    names.sort();
    EXPECT_EQ(names.join(','), QStringLiteral(".,..,a,c,link"));
    EXPECT_TRUE(sftp.closeSftpDir(listing));

    // A listing left before its end counts as failed.
    sftp_dir early = sftp.openSftpDir(sub);
    sftp_attributes_free(sftp.readSftpDir(early));
    EXPECT_THROW(sftp.closeSftpDir(early), Ssh::SftpException);
    // closeSftpDir threw without closing the directory, so the test closes it through the library
    // itself.
    sftp_closedir(early);

    try {
        sftp.sftpLstat(folder + QStringLiteral("missing"));
        FAIL() << "no exception for a missing path";
    } catch (const Ssh::SftpException& e) {
        EXPECT_EQ(e.code(), SSH_FX_NO_SUCH_FILE);
        EXPECT_EQ(e.message(), QByteArray("file does not exist"));
    }
    // The folder has to be emptied first, because rmdir removes only empty ones.
    EXPECT_TRUE(sftp.sftpUnlink(sub + QStringLiteral("/link")));
    EXPECT_TRUE(sftp.sftpUnlink(sub + QStringLiteral("/a")));
    EXPECT_TRUE(sftp.sftpUnlink(sub + QStringLiteral("/c")));
    EXPECT_TRUE(sftp.sftpRmdir(sub));
    EXPECT_THROW(sftp.sftpRmdir(sub), Ssh::SftpException);
}

TEST_F(PeerSsh, ScpUploadAndDownload)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    auto session = loggedIn(*server_, folder);
    ASSERT_TRUE(session);
    const QByteArray data = randomBytes(200001);

    {
        // The inner scope ends the upload: the handle is destroyed before the file is read back
        // from disk.
        ScpHandle up(*session, SSH_SCP_WRITE, folder);
        up.initScpHandle();
        ASSERT_NE(up.scp(), nullptr);
        // SCP announces name, size and mode before the data, so exactly data.size() bytes must
        // follow.
        ASSERT_TRUE(up.scpPushFile(QStringLiteral("copy.bin"), data.size(), 0640));
        EXPECT_EQ(up.writeScp(data.constData(), data.size()), data.size());
    }
    EXPECT_EQ(sha256(TestSupport::readFile(folder + QStringLiteral("copy.bin"))), sha256(data));

    ScpHandle down(*session, SSH_SCP_READ, folder + QStringLiteral("copy.bin"));
    down.initScpHandle();
    ASSERT_NE(down.scp(), nullptr);
    // The order is fixed by the protocol: pull the request, read the size it announces, accept it,
    // and only then read data.
    ASSERT_EQ(down.scpPullRequest(), SSH_SCP_REQUEST_NEWFILE);
    ASSERT_EQ(down.scpRequestSize(), data.size());
    ASSERT_TRUE(down.scpAcceptRequest());
    // Asking for more than the file holds gives what it holds.
    QByteArray back(data.size() + 5000, '\0');
    EXPECT_EQ(down.readScp(back.data(), back.size()), data.size());
    back.truncate(data.size());
    EXPECT_EQ(sha256(back), sha256(data));
}

} // namespace test_SshPeerTest
