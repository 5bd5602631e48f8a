// The SSH wrapper's own logic, without a server: the retry loop, the two
// exception types, option setters and the known-hosts line removal.
#include "transport/SftpHandle.h"
#include "transport/SshChannelHandle.h"
#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshKnownHosts.h"
#include "transport/SshRetry.h"
#include "transport/SshSftpException.h"

#include "testing/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <exception>
#include <type_traits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace test_SshWrapperTest {

// A catch clause also matches by base class, so these checks keep a handler for one SSH exception
// from swallowing the other, and keep both out of a catch of std::exception. Giving either type
// such a base breaks the build here, before a handler silently changes its meaning.
static_assert(!std::is_base_of<Ssh::Exception, Ssh::SftpException>::value, "caught apart");
static_assert(!std::is_base_of<Ssh::SftpException, Ssh::Exception>::value, "caught apart");
static_assert(!std::is_base_of<std::exception, Ssh::Exception>::value, "no generic handler catches it");
static_assert(!std::is_base_of<std::exception, Ssh::SftpException>::value, "no generic handler catches it");

namespace {

// Pauses are counted instead of slept; a pause may also raise a stop request,
// as a user's stop arriving during the sleep would.
std::vector<int> g_pauses;
bool g_stopDuringPause = false;

// Called on the thread that runs the retry loop, so currentThread() is the one whose stop request
// the loop reads. The attempt number is kept, which lets the test check both how many pauses there
// were and what the first was told.
void countingPause(int attempt)
{
    g_pauses.push_back(attempt);
    if (g_stopDuringPause)
        QThread::currentThread()->requestInterruption();
}

struct RetryCase {
    const char* name;
    // With {again, 7} the first attempt gets -2 and each later one gets 7.
    std::vector<int> answers; // one per attempt; the last repeats
    bool stopBeforeFirst;
    bool stopDuringPause;
    int calls;
    int pauses;
    // When true, an Ssh::Exception is expected and the result field is not compared.
    bool timesOut;
    int result;
};

// The stop request of a thread can only be raised while it runs, so each case
// runs on a thread of its own.
class RetryLoop : public ::testing::Test {
protected:
    // The pause function is shared by all callers of the retry loop, so the former one is kept
    // here and put back in TearDown, or later tests would count pauses instead of waiting.
    void SetUp() override { previous_ = setSshRetryPause(&countingPause); }
    void TearDown() override
    {
        setSshRetryPause(previous_);
        g_stopDuringPause = false;
    }
    SshRetryPause previous_ = nullptr;
};

} // namespace

// The loop makes at most six attempts and pauses only between two of them. With an endless "again"
// that gives 6 calls and 5 pauses, then the time-out exception. A stop request before the first
// attempt gives -1 with no call made. One raised in a pause still allows the next attempt, whose
// answer is returned as it is, such as 7, while another "again" ends in the time-out.
TEST_F(RetryLoop, AttemptsPausesStopsAndTimeOut)
{
    // The one answer that makes the loop try again; it is passed as the last argument of
    // callWithRetry. Other values, -1 included, end the loop at once.
    const int again = -2;
    const RetryCase cases[] = {
        {"at once", {0}, false, false, 1, 0, false, 0},
        {"five agains then done", {again, again, again, again, again, 0}, false, false, 6, 5, false, 0},
        {"six agains", {again}, false, false, 6, 5, true, 0},
        {"failure returned as is", {again, -1}, false, false, 2, 1, false, -1},
        {"stop before the first attempt", {0}, true, false, 0, 0, false, -1},
        {"stop in the pause, next answers again", {again}, false, true, 2, 1, true, 0},
        {"stop in the pause, next answers", {again, 7}, false, true, 2, 1, false, 7},
    };
    for (const RetryCase& c : cases) {
        // Both globals outlive a case, so they are set anew before its thread starts.
        g_pauses.clear();
        g_stopDuringPause = c.stopDuringPause;
        int calls = 0;
        // No case expects this number, so a result that was never assigned cannot pass for a
        // returned 0 or -1.
        int result = 12345;
        bool timedOut = false;
        // Only a holder: the exception must be copied out of its handler to be examined after the
        // thread has ended.
        Ssh::Exception caught(0, QByteArray());
        std::unique_ptr<QThread> thread(QThread::create([&] {
            if (c.stopBeforeFirst)
                QThread::currentThread()->requestInterruption();
            try {
                result = callWithRetry("connect", [&] {
                    // The index stops at the last answer: with the single answer {again} and calls
                    // at 3, min(3, 0) picks element 0. The counter is raised after the read, so
                    // the first attempt reads element 0.
                    const int answer = c.answers.at(std::min<size_t>(calls, c.answers.size() - 1));
                    ++calls;
                    return answer;
                }, again);
            } catch (const Ssh::Exception& e) {
                timedOut = true;
                caught = e;
            }
        }));
        thread->start();
        // The lambda works on this loop's locals by reference, so they must neither be read nor go
        // out of scope before the thread has finished.
        thread->wait();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(static_cast<int>(g_pauses.size()), c.pauses);
        // The pause is told the number of the attempt that comes next: after the first failed one
        // it receives 2.
        if (c.pauses > 0) {
            EXPECT_EQ(g_pauses.front(), 2);
        }
        EXPECT_EQ(timedOut, c.timesOut);
        if (c.timesOut) {
            EXPECT_EQ(caught.code(), -1);
            EXPECT_EQ(caught.message(), QByteArray("Time out, please try again."));
        } else {
            EXPECT_EQ(result, c.result);
        }
    }
}

// Texts exist for the codes 0 to 13; a code on either side of that range gives an empty text.
// Exceptions built from null handles carry code 0 and no message, so they can be made without a
// session to ask.
TEST(SshExceptions, SftpStatusTexts)
{
    EXPECT_EQ(Ssh::sftpStatusText(0), QByteArray("no error"));
    EXPECT_EQ(Ssh::sftpStatusText(2), QByteArray("file does not exist"));
    EXPECT_EQ(Ssh::sftpStatusText(13), QByteArray("no media was in remote drive"));
    EXPECT_TRUE(Ssh::sftpStatusText(14).isEmpty());
    EXPECT_TRUE(Ssh::sftpStatusText(-1).isEmpty());

    const Ssh::SftpException none(nullptr, nullptr);
    EXPECT_EQ(none.code(), 0);
    EXPECT_TRUE(none.message().isEmpty());
    const Ssh::Exception noSession(nullptr);
    EXPECT_EQ(noSession.code(), 0);
    EXPECT_TRUE(noSession.message().isEmpty());
}

TEST(SshHandleOptions, FirstUserStaysAndPortReadsBack)
{
    auto handle = SshHandle::create();
    // An empty name does not count as the first user, so "alice" can still be set after it. From
    // then on the name is fixed and "bob" is ignored, both in the handle and in the library's
    // option.
    handle->setSshUser(QByteArray());
    handle->setSshUser("alice");
    handle->setSshUser("bob");
    EXPECT_EQ(handle->user(), QByteArray("alice"));
    EXPECT_EQ(handle->getSshOption(SSH_OPTIONS_USER), QByteArray("alice"));
    handle->setSshIntOption(SSH_OPTIONS_PORT, 443);
    // Options are read back as text, even one that was set as an integer.
    EXPECT_EQ(handle->getSshOption(SSH_OPTIONS_PORT), QByteArray("443"));
    // A value the library refuses comes back as the session's error.
    EXPECT_THROW(handle->setSshOption(SSH_OPTIONS_CIPHERS_C_S, "no-such-cipher"), Ssh::Exception);

    // Made directly and not through create(), this handle answers with fallback values: port "0",
    // an empty user, AuthError and ServerUnknown. The key hash is the one call here that throws.
    SshHandle empty;
    EXPECT_EQ(empty.getSshOption(SSH_OPTIONS_PORT), QByteArray("0"));
    EXPECT_TRUE(empty.getSshOption(SSH_OPTIONS_USER).isEmpty());
    EXPECT_EQ(empty.authPassword("x", "y"), Tovik::AuthError);
    EXPECT_EQ(empty.isServerKnown(), Tovik::ServerUnknown);
    EXPECT_EQ(empty.sshHasError(), 0);
    EXPECT_THROW(empty.serverKeyHash(SSH_PUBLICKEY_HASH_SHA1), Ssh::Exception);
}

TEST(SshChannelHandles, WithoutChannelAndAfterTheSessionIsGone)
{
    auto session = SshHandle::create();
    // The wrapper is tied to the session but holds no channel until newSshChannel succeeds. Before
    // that, requests return -1, while write reports 0 bytes taken and reading yields nothing.
    SshChannelHandle bare(*session);
    EXPECT_EQ(bare.listenForward(nullptr, 2222, nullptr), -1);
    EXPECT_EQ(bare.openSession(), -1);
    EXPECT_EQ(bare.changePtySize(24, 80), -1);
    EXPECT_EQ(bare.write("x", 1), 0);
    EXPECT_TRUE(bare.readAll().isEmpty());
    EXPECT_FALSE(bare.hasData());

    // The library makes channels only on a logged-in session.
    try {
        bare.newSshChannel();
        FAIL() << "a channel before login";
    } catch (const Ssh::Exception& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_EQ(e.message(), QByteArray("Channel init failed."));
    }
    // A failed creation leaves the wrapper as it was, without a channel.
    EXPECT_EQ(bare.channel(), nullptr);
}

namespace {

struct RemovalCase {
    const char* name;
    QByteArray before;
    QByteArray host;
    // The expected file content in the removal test; the fingerprint test reuses the struct and
    // puts the expected fingerprint here.
    QByteArray after;
};

} // namespace

TEST(KnownHostsRemoval, RemovesOnlyTheFirstMatchingLineByReplacingTheFile)
{
    // The host is compared with the whole text before the first space, so "a" matches neither "ab"
    // nor "[a]:22". A line without a space is compared as a whole: from "h\nh k\n" the bare "h"
    // goes and "h k\n" stays. A last line without a newline is kept without one.
    const RemovalCase cases[] = {
        {"first of two", "a k1\nb k2\na k3\n", "a", "b k2\na k3\n"},
        {"absent host", "a k1\nb k2\n", "c", "a k1\nb k2\n"},
        {"prefix is not a match", "ab k1\n[a]:22 k2\n", "a", "ab k1\n[a]:22 k2\n"},
        {"bracketed port", "[h]:2222 k1\nh k2", "[h]:2222", "h k2"},
        {"line without a space", "h\nh k\n", "h", "h k\n"},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        const QString file = folder + QStringLiteral("known_hosts");
        ASSERT_TRUE(TestSupport::writeFile(file, c.before));
        // A second name for the old file shows whether it was rewritten in
        // place or replaced.
        const QString keep = folder + QStringLiteral("old");
        // A hard link shares the file's data, so writing in place would change what both names
        // show.
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(keep).constData()), 0);
        // 0 is also the answer when the host is absent and nothing had to be removed; the missing
        // file at the end of this test gives -1.
        EXPECT_EQ(removeKnownHostEntry(folder, c.host), 0);
        EXPECT_EQ(TestSupport::readFile(file), c.after);
        EXPECT_EQ(TestSupport::readFile(keep), c.before);
    }
    QTemporaryDir empty;
    EXPECT_EQ(removeKnownHostEntry(empty.path() + QLatin1Char('/'), "h"), -1);
}

// The key a changed one would replace, in the form ssh-keygen -l shows.
TEST(KnownHostsRemoval, TheLineToBeReplacedIsNamedByItsKeysSha256)
{
    const QByteArray one = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDaNMrtZu6bHqDotDkriyRvgmeI0Ns/XrBBxEBER5L3+";
    const QByteArray two = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB2ZVp9R3nBT6x3kQ0i7yVq3xYdPl1G8cS3TV2Qn5Bpx";
    // The hash covers the decoded key bytes. Its 32 bytes make 44 Base64 characters, of which the
    // final "=" is dropped, leaving 43.
    const QByteArray oneSha256 = "SHA256:joRNQ/e3F/MSm+HZdjWRX+jJKz9cHs8DAMjpglr4AqI";
    const QByteArray twoSha256 = "SHA256:SSm5OXPW5MZFJ/iooNmaLjNoBTfPOX1CsbzfzwBiJ0c";
    // As in removal, the first line of the host counts, and the port is part of the name: "h" and
    // "[h]:2222" are different hosts. A trailing comment does not enter the hash. An undecodable
    // or absent key gives an empty result, as an unknown host does.
    const RemovalCase cases[] = {
        {"first of two", "[h]:2222 " + one + "\n[h]:2222 " + two + "\n", "[h]:2222", oneSha256},
        {"the host's own line", "h " + one + "\n[h]:2222 " + two + " comment\n", "[h]:2222", twoSha256},
        {"absent host", "h " + one + "\n", "[h]:2222", ""},
        {"a key that is no Base64", "h ssh-ed25519 AAAA*==\n", "h", ""},
        {"no key", "h\nh ssh-ed25519\n", "h", ""},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        ASSERT_TRUE(TestSupport::writeFile(folder + QStringLiteral("known_hosts"), c.before));
        EXPECT_EQ(knownHostKeySha256(folder, c.host), c.after);
    }
    QTemporaryDir empty;
    EXPECT_EQ(knownHostKeySha256(empty.path() + QLatin1Char('/'), "h"), QByteArray());
}

} // namespace test_SshWrapperTest
