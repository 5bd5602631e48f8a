// Pipelined SFTP transfers against the test sshd: more requests than the
// window holds, writes at an offset, a refused write, and the SFTP session
// still in step afterwards (no answer left unread).
#include "transport/SftpHandle.h"
#include "transport/SshHandle.h"
#include "transport/SshSftpException.h"

#include "testing/TestSshd.h"
#include "testing/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <atomic>

namespace test_SftpPipelinedPeerTest {

namespace {

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(11);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

class PeerSftpPipelined : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.start()) << server_.errorString().toStdString();
        ssh_ = SshHandle::create();
        ssh_->setSshOption(SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_->setSshIntOption(SSH_OPTIONS_PORT, server_.port());
        const QByteArray folder = QFile::encodeName(dir_.path() + QLatin1Char('/'));
        ssh_->setSshOption(SSH_OPTIONS_SSH_DIR, folder.constData());
        bool no = false;
        ssh_->setSshOption(SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_->connect();
        ASSERT_EQ(ssh_->authPublicKey(server_.keyPath(), QByteArray(), server_.user()), Tovik::AuthSuccess);
        sftp_ = std::make_unique<SftpHandle>(*ssh_);
        sftp_->initSftpHandle();
        ASSERT_NE(sftp_->sftp(), nullptr);
    }
    void TearDown() override
    {
        sftp_.reset();
        ssh_.reset();
    }
    QString remote(const char* name) const { return dir_.path() + QLatin1Char('/') + QLatin1String(name); }
    // Replaces the SFTP session by one whose server's pid the test knows;
    // launcher, when given, starts the server and stands in its place.
    void startOwnServer(pid_t& pid, const QByteArray& launcher = QByteArray())
    {
        const QString server = QStringLiteral("/usr/lib/openssh/sftp-server");
        ASSERT_TRUE(QFileInfo(server).isExecutable()) << "no sftp-server (scripts/setup installs openssh-server)";
        sftp_.reset();
        ssh_channel channel = ssh_channel_new(ssh_->session());
        ASSERT_NE(channel, nullptr);
        int rc = SSH_AGAIN;
        while (rc == SSH_AGAIN)
            rc = ssh_channel_open_session(channel);
        ASSERT_EQ(rc, SSH_OK);
        const QString pidPath = remote("server.pid");
        const QByteArray command =
            "sh -c 'echo $$ > " + QFile::encodeName(pidPath) + "; exec " + launcher + QFile::encodeName(server) + "'";
        rc = SSH_AGAIN;
        while (rc == SSH_AGAIN)
            rc = ssh_channel_request_exec(channel, command.constData());
        ASSERT_EQ(rc, SSH_OK);
        sftp_ = std::make_unique<SftpHandle>(*ssh_);
        sftp_->initSftpHandle(channel);
        ASSERT_NE(sftp_->sftp(), nullptr);
        pid = pid_t(TestSupport::readFile(pidPath).trimmed().toLongLong());
        ASSERT_GT(pid, 0);
    }

    TestSshd server_;
    QTemporaryDir dir_;
    std::unique_ptr<SshHandle> ssh_;
    std::unique_ptr<SftpHandle> sftp_;
};

// One read as the server logged it: where, how much was asked, how much given.
struct ServedRead {
    int64_t offset = 0;
    int64_t asked = 0;
    int64_t given = -1;
};

// The reads of the server's debug log, in the order it served them.
QList<ServedRead> servedReads(const QByteArray& log)
{
    static const QRegularExpression read("request (\\d+): read \"[^\"]*\" \\(handle \\d+\\) off (\\d+) len (\\d+)");
    static const QRegularExpression sent("request (\\d+): sent data len (\\d+)");
    QList<ServedRead> reads;
    QMap<QString, int> byRequest;
    for (const QByteArray& line : log.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch r = read.match(text);
        if (r.hasMatch()) {
            byRequest[r.captured(1)] = reads.size();
            reads.append({r.captured(2).toLongLong(), r.captured(3).toLongLong(), -1});
        }
        const QRegularExpressionMatch g = sent.match(text);
        if (g.hasMatch() && byRequest.contains(g.captured(1)))
            reads[byRequest[g.captured(1)]].given = g.captured(2).toLongLong();
    }
    return reads;
}

} // namespace

TEST_F(PeerSftpPipelined, AServerThatAnswersShortIsAskedInOrderForNoMoreThanItGives)
{
    // The kernel's generated files answer a page at a time, and reading one
    // anywhere but where the last read ended makes the kernel generate it
    // again from its start: gaps asked for all over the file cost the server
    // more than the transfer.
    const QString server = QStringLiteral("/usr/lib/openssh/sftp-server");
    ASSERT_TRUE(QFileInfo(server).isExecutable()) << "no sftp-server (scripts/setup installs openssh-server)";
    sftp_.reset();
    ssh_session session = ssh_->session();
    ssh_channel channel = ssh_channel_new(session);
    ASSERT_NE(channel, nullptr);
    int rc = SSH_AGAIN;
    while (rc == SSH_AGAIN)
        rc = ssh_channel_open_session(channel);
    ASSERT_EQ(rc, SSH_OK);
    // Its log, on the channel's error stream, tells what was asked and given.
    const QByteArray command = QFile::encodeName(server) + " -e -l DEBUG1";
    rc = SSH_AGAIN;
    while (rc == SSH_AGAIN)
        rc = ssh_channel_request_exec(channel, command.constData());
    ASSERT_EQ(rc, SSH_OK);
    sftp_ = std::make_unique<SftpHandle>(*ssh_);
    sftp_->initSftpHandle(channel);
    ASSERT_NE(sftp_->sftp(), nullptr);

    const QByteArray local = TestSupport::readFile("/proc/kallsyms");
    ASSERT_GT(local.size(), 256 * 1024);
    sftp_file in = sftp_->openSftpFile("/proc/kallsyms", O_RDONLY, 0);
    ASSERT_NE(in, nullptr);
    QByteArray buffer(1024 * 1024, '\0');
    QByteArray back;
    for (int64_t n; (n = sftp_->readSftpPipelined(in, buffer.data(), buffer.size())) > 0;)
        back.append(buffer.constData(), int(n));
    EXPECT_TRUE(sftp_->closeSftpFile(in));
    // Modules may come and go meanwhile; the symbols are then not the same.
    EXPECT_NEAR(double(back.count('\n')), double(local.count('\n')), 100.0);

    QByteArray log;
    TestSupport::waitUntil([&] {
        char chunk[65536];
        for (int n; (n = ssh_channel_read_nonblocking(channel, chunk, sizeof chunk, 1)) > 0;)
            log.append(chunk, n);
        return log.contains("close \"/proc/kallsyms\"") && log.endsWith('\n');
    });
    const QList<ServedRead> reads = servedReads(log);
    ASSERT_GT(reads.size(), 2) << log.left(2000).toStdString();
    const int64_t page = reads[0].given;
    ASSERT_GT(page, 0);
    ASSERT_LT(page, reads[0].asked);
    // Past the end the server only answers that it has ended.
    int64_t position = page;
    int oversized = 0;
    int moves = 0;
    int shortAnswers = 0;
    for (const ServedRead& read : reads.mid(1)) {
        if (read.offset >= back.size())
            continue;
        oversized += read.asked > page;
        moves += read.offset != position;
        shortAnswers += read.given < read.asked;
        position = read.offset + read.given;
    }
    // Only a short answer sends the server elsewhere: past the rest it held
    // back, then back to that rest, then forward again.
    EXPECT_EQ(oversized, 0) << "reads asking for more than the " << page << " bytes the first gave";
    EXPECT_LE(moves, 3 * shortAnswers) << reads.size() << " reads";
}

TEST_F(PeerSftpPipelined, WriteThenReadBackThroughMoreRequestsThanTheWindow)
{
    // Over twice the requests in flight at once, in an odd size.
    const int64_t window = int64_t(SftpHandle::kWriteSlots) * SftpHandle::kWritePiece;
    const QByteArray data = randomBytes(int(2 * window + 12345));
    const QString path = remote("pipelined.bin");
    sftp_file out = sftp_->openSftpFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_NE(out, nullptr);
    // A head written alone, then the rest behind it: each write goes where
    // the file stands.
    EXPECT_EQ(sftp_->writeSftpPipelined(out, data.constData(), 1000), 1000);
    EXPECT_EQ(int64_t(sftp_tell64(out)), 1000);
    EXPECT_EQ(sftp_->writeSftpPipelined(out, data.constData() + 1000, data.size() - 1000), data.size() - 1000);
    EXPECT_EQ(int64_t(sftp_tell64(out)), data.size());
    EXPECT_TRUE(sftp_->closeSftpFile(out));
    EXPECT_EQ(QCryptographicHash::hash(TestSupport::readFile(path), QCryptographicHash::Sha256),
        QCryptographicHash::hash(data, QCryptographicHash::Sha256));

    // Read back with a buffer larger than the read window, to the end.
    sftp_file in = sftp_->openSftpFile(path, O_RDONLY, 0);
    ASSERT_NE(in, nullptr);
    QByteArray buffer(int(int64_t(SftpHandle::kReadSlots) * SftpHandle::kReadPiece + 777777), '\0');
    QByteArray back;
    for (int64_t n; (n = sftp_->readSftpPipelined(in, buffer.data(), buffer.size())) > 0;)
        back.append(buffer.constData(), int(n));
    EXPECT_EQ(back.size(), data.size());
    EXPECT_TRUE(back == data);
    // Every answer to the reads was taken, those past the end too: a request
    // made now reads the answers still on their way into the library's queue
    // before its own, so an answer left behind would be found there.
    sftp_attributes attributes = sftp_->sftpLstat(path);
    ASSERT_NE(attributes, nullptr);
    sftp_attributes_free(attributes);
    EXPECT_EQ(sftp_->sftp()->queue, nullptr);
    EXPECT_TRUE(sftp_->closeSftpFile(in));
}

TEST_F(PeerSftpPipelined, ReadsAskingAheadStayInStepWithEverythingElseOnTheSession)
{
    const int64_t piece = SftpHandle::kReadPiece;
    const QByteArray data = randomBytes(int(10 * piece + 4321));
    const QString path = remote("ahead.bin");
    ASSERT_TRUE(TestSupport::writeFile(path, data));
    sftp_file in = sftp_->openSftpFile(path, O_RDONLY, 0);
    ASSERT_NE(in, nullptr);
    // Room past the end: the last call asks for more than is left.
    QByteArray back(int(data.size() + 2 * piece), '\0');
    int64_t at = 0;
    const auto read = [&](int64_t size, int64_t ahead) {
        const int64_t n = sftp_->readSftpPipelined(in, back.data() + at, size, ahead);
        at += n;
        return n;
    };
    // Calls of one size going on from each other, one of another size whose
    // end falls inside a request made ahead, and one asking ahead past the end.
    EXPECT_EQ(read(piece + 100, piece + 100), piece + 100);
    EXPECT_EQ(read(piece + 100, 3 * piece), piece + 100);
    EXPECT_EQ(read(piece / 2, piece), piece / 2);
    // Other work on the session in between: a status, a write read back
    // raw off the channel, and the file moved elsewhere.
    sftp_attributes attributes = sftp_->sftpLstat(path);
    ASSERT_NE(attributes, nullptr);
    sftp_attributes_free(attributes);
    EXPECT_EQ(read(piece, piece), piece);
    sftp_file out = sftp_->openSftpFile(remote("other.bin"), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(sftp_->writeSftpPipelined(out, data.constData(), 3 * piece), 3 * piece);
    EXPECT_TRUE(sftp_->closeSftpFile(out));
    EXPECT_EQ(read(piece, 2 * piece), piece);
    ASSERT_TRUE(sftp_->sftpSeek(in, at - 1000));
    at -= 1000;
    EXPECT_EQ(read(piece, 100 * piece), piece);
    const int64_t rest = data.size() - at;
    EXPECT_EQ(read(rest + piece, 0), rest);
    EXPECT_TRUE(back.left(data.size()) == data);
    EXPECT_EQ(TestSupport::readFile(remote("other.bin")), data.left(int(3 * piece)));
    // Closed with requests still out: their answers were taken.
    ASSERT_TRUE(sftp_->sftpSeek(in, 0));
    EXPECT_EQ(sftp_->readSftpPipelined(in, back.data(), piece, 5 * piece), piece);
    EXPECT_TRUE(sftp_->closeSftpFile(in));
    attributes = sftp_->sftpLstat(path);
    ASSERT_NE(attributes, nullptr);
    sftp_attributes_free(attributes);
    EXPECT_EQ(sftp_->sftp()->queue, nullptr);
}

TEST_F(PeerSftpPipelined, RefusedWriteThrowsAndTheSessionStaysInStep)
{
    const QString path = remote("readonly.bin");
    ASSERT_TRUE(TestSupport::writeFile(path, "original"));
    // Opened for reading only: the server refuses every write request.
    sftp_file file = sftp_->openSftpFile(path, O_RDONLY, 0);
    ASSERT_NE(file, nullptr);
    const QByteArray data = randomBytes(SftpHandle::kWritePiece * 3);
    int code = 0;
    try {
        sftp_->writeSftpPipelined(file, data.constData(), data.size());
    } catch (const Ssh::SftpException& e) {
        code = e.code();
    }
    EXPECT_NE(code, 0);
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("original"));
    // Every answer was read: the next request gets its own answer.
    char buffer[16] = {};
    ASSERT_TRUE(sftp_->sftpSeek(file, 0));
    EXPECT_EQ(sftp_->readSftpPipelined(file, buffer, sizeof buffer), 8);
    EXPECT_EQ(QByteArray(buffer, 8), QByteArray("original"));
    EXPECT_TRUE(sftp_->closeSftpFile(file));
    sftp_attributes attributes = sftp_->sftpLstat(path);
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->size, 8u);
    sftp_attributes_free(attributes);
}

TEST_F(PeerSftpPipelined, RefusalsOfWritesLeftInFlightComeWithTheNextWriteOrTheClose)
{
    const QString path = remote("readonly.bin");
    ASSERT_TRUE(TestSupport::writeFile(path, "original"));
    const QByteArray data = randomBytes(SftpHandle::kWritePiece * 3);
    // The server's status for such a write, as a settled call throws it.
    int refusal = 0;
    sftp_file first = sftp_->openSftpFile(path, O_RDONLY, 0);
    ASSERT_NE(first, nullptr);
    try {
        sftp_->writeSftpPipelined(first, data.constData(), data.size());
    } catch (const Ssh::SftpException& e) {
        refusal = e.code();
    }
    ASSERT_GT(refusal, SSH_FX_EOF);
    EXPECT_TRUE(sftp_->closeSftpFile(first));
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "next write");
        // Opened for reading only: the server refuses every write request,
        // but the call returns before the answers come.
        sftp_file file = sftp_->openSftpFile(path, O_RDONLY, 0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(sftp_->writeSftpPipelined(file, data.constData(), data.size(), false), data.size());
        // Another file's work in between takes the answers and keeps the refusal.
        sftp_attributes attributes = sftp_->sftpLstat(path);
        ASSERT_NE(attributes, nullptr);
        sftp_attributes_free(attributes);
        int code = 0;
        try {
            if (byClose)
                sftp_->closeSftpFile(file);
            else
                sftp_->writeSftpPipelined(file, data.constData(), data.size());
        } catch (const Ssh::SftpException& e) {
            code = e.code();
        }
        EXPECT_EQ(code, refusal);
        if (!byClose) {
            EXPECT_TRUE(sftp_->closeSftpFile(file));
        }
        // In step: the next request gets its own answer.
        attributes = sftp_->sftpLstat(path);
        ASSERT_NE(attributes, nullptr);
        EXPECT_EQ(attributes->size, 8u);
        sftp_attributes_free(attributes);
    }
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("original"));
}

// A server that stops answering without closing (its process stopped) in
// the middle of a read that asks ahead: with a wait, the read gives up for
// now and takes nothing half; the same call goes on once the server does,
// and every byte comes in its place. So do single requests with nothing
// asked ahead that take over from there, as a download's trial of them
// does, with the requests made ahead still due.
TEST_F(PeerSftpPipelined, AReadWhoseServerStopsGivesUpForNowAndGoesOnWhole)
{
    const QByteArray bytes = randomBytes(20 * 1024 * 1024);
    ASSERT_TRUE(TestSupport::writeFile(remote("stall.bin"), bytes));
    constexpr int64_t piece = 1024000;
    struct Case {
        const char* name;
        int64_t pieceAfter; // each read's size from the stop on
        bool aheadAfter;    // whether those ask ahead
    };
    const Case cases[] = {{"pipelined", piece, true}, {"single requests", 64000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = 0;
        ASSERT_NO_FATAL_FAILURE(startOwnServer(pid));
        sftp_file in = sftp_->openSftpFile(remote("stall.bin"), O_RDONLY, 0);
        ASSERT_NE(in, nullptr);
        const int64_t size = bytes.size();
        QByteArray back(bytes.size(), '\0');
        // Only calls while the server is stopped count: on a busy machine a
        // running server can be late too.
        bool stopped = false;
        bool resumed = false;
        int lateCalls = 0;
        for (int64_t at = 0; at < size;) {
            if (!stopped && at >= 2 * piece) {
                ASSERT_EQ(::kill(pid, SIGSTOP), 0);
                stopped = true;
            }
            const int64_t ask = std::min(stopped ? c.pieceAfter : piece, size - at);
            const bool ahead = !stopped || c.aheadAfter;
            const int64_t n = sftp_->readSftpPipelined(
                in, back.data() + at, ask, ahead ? std::min(SftpHandle::kReadDepth, size - at - ask) : 0, 20);
            if (n == SftpHandle::kAnswersLate) {
                // Late again and again while stopped; the call goes on when it is not.
                if (stopped && !resumed && ++lateCalls == 3) {
                    ASSERT_EQ(::kill(pid, SIGCONT), 0);
                    resumed = true;
                }
                continue;
            }
            ASSERT_GT(n, 0) << "at " << at;
            at += n;
        }
        ::kill(pid, SIGCONT);
        EXPECT_GE(lateCalls, 3);
        EXPECT_TRUE(back == bytes);
        EXPECT_TRUE(sftp_->closeSftpFile(in));
        sftp_attributes attributes = sftp_->sftpLstat(remote("stall.bin"));
        ASSERT_NE(attributes, nullptr);
        EXPECT_EQ(int64_t(attributes->size), size);
        sftp_attributes_free(attributes);
    }
}

// Answers to reads made ahead, taken in part before the server stopped (a
// request that gave up waiting for the rest): the reads that go on from
// there ask again for what was not taken, and every byte lands in its
// place.
TEST_F(PeerSftpPipelined, ReadsAfterReadsAheadTakenInPartPutEveryByteInItsPlace)
{
    const QByteArray bytes = randomBytes(12 * 1024 * 1024);
    ASSERT_TRUE(TestSupport::writeFile(remote("part.bin"), bytes));
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(startOwnServer(pid));
    sftp_file in = sftp_->openSftpFile(remote("part.bin"), O_RDONLY, 0);
    ASSERT_NE(in, nullptr);
    const int64_t size = bytes.size();
    QByteArray back(bytes.size(), '\0');
    constexpr int64_t piece = 1024000;
    const auto read = [&](int64_t at) {
        const int64_t ask = std::min(piece, size - at);
        return sftp_->readSftpPipelined(in, back.data() + at, ask, std::min(SftpHandle::kReadDepth, size - at - ask), 50);
    };
    int64_t at = 0;
    while (at == 0) {
        const int64_t n = read(0);
        ASSERT_NE(n, 0);
        at = std::max<int64_t>(n, 0);
    }
    // Some of the answers made ahead come meanwhile: the channel's window
    // holds the rest back until they are read.
    QThread::msleep(20);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    sftp_->settleReadAhead(20);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    while (at < size) {
        const int64_t n = read(at);
        if (n == SftpHandle::kAnswersLate)
            continue;
        ASSERT_GT(n, 0) << "at " << at;
        at += n;
    }
    EXPECT_TRUE(back == bytes);
    EXPECT_TRUE(sftp_->closeSftpFile(in));
}

// A file shorter than its reader thinks (it shrank meanwhile): the read
// that finds its end drops the requests it made ahead, past the end, and a
// server that does not answer those holds it no longer than any answer.
// The bytes read come back at once; what follows is late until the server
// answers, then finds the end, in step.
TEST_F(PeerSftpPipelined, ReadAheadDroppedAtTheEndWaitsNoLongerThanAnyAnswer)
{
    const QByteArray bytes = randomBytes(100000);
    ASSERT_TRUE(TestSupport::writeFile(remote("shrunk.bin"), bytes));
    constexpr int64_t piece = 1024 * 1024;
    pid_t relay = 0;
    const QByteArray launcher = "python3 "
        + QFile::encodeName(TestSupport::sourcePath(QStringLiteral("transport/tests/held_reads_sftp_relay.py")))
        + ' ' + QByteArray::number(qlonglong(piece)) + ' ';
    ASSERT_NO_FATAL_FAILURE(startOwnServer(relay, launcher));
    sftp_file in = sftp_->openSftpFile(remote("shrunk.bin"), O_RDONLY, 0);
    ASSERT_NE(in, nullptr);
    QByteArray back(int(piece), '\0');
    // On a thread that is told to stop when the read never comes back: a
    // read without a deadline waits until then.
    std::atomic<int64_t> got{SftpHandle::kAnswersLate};
    std::unique_ptr<QThread> reader(QThread::create([&] {
        int64_t n = SftpHandle::kAnswersLate;
        while (n == SftpHandle::kAnswersLate && !QThread::currentThread()->isInterruptionRequested())
            n = sftp_->readSftpPipelined(in, back.data(), piece, SftpHandle::kReadDepth, 50);
        got = n;
    }));
    reader->start();
    const bool returned = reader->wait(30000);
    if (!returned) {
        reader->requestInterruption();
        ::kill(relay, SIGUSR1);
        reader->wait();
    }
    ASSERT_TRUE(returned) << "the read waited on for the requests past the end";
    ASSERT_EQ(got.load(), bytes.size());
    EXPECT_TRUE(back.left(bytes.size()) == bytes);
    EXPECT_EQ(int64_t(sftp_tell64(in)), bytes.size());
    EXPECT_EQ(sftp_->readSftpPipelined(in, back.data(), piece, 0, 50), SftpHandle::kAnswersLate);
    ASSERT_EQ(::kill(relay, SIGUSR1), 0);
    int64_t n = SftpHandle::kAnswersLate;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        n = sftp_->readSftpPipelined(in, back.data(), piece, 0, 50);
        return n != SftpHandle::kAnswersLate;
    }));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(sftp_->closeSftpFile(in));
    sftp_attributes attributes = sftp_->sftpLstat(remote("shrunk.bin"));
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(int64_t(attributes->size), bytes.size());
    sftp_attributes_free(attributes);
    EXPECT_EQ(sftp_->sftp()->queue, nullptr);
}

// The same for writes: more than the channel's window holds, the server
// stopped after the first piece. Each call gives up for now rather than
// wait in an answer or in the full window; the same call goes on once the
// server does, and the file is whole.
TEST_F(PeerSftpPipelined, AWriteWhoseServerStopsGivesUpForNowAndGoesOnWhole)
{
    pid_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(startOwnServer(pid));
    const QByteArray bytes = randomBytes(8 * 1024 * 1024);
    const QString path = remote("stalled-upload.bin");
    sftp_file out = sftp_->openSftpFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_NE(out, nullptr);
    const int64_t size = bytes.size();
    constexpr int64_t piece = 1024 * 1024;
    bool stopped = false;
    bool resumed = false;
    int lateCalls = 0;
    for (int64_t at = 0; at < size;) {
        if (!stopped && at >= piece) {
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
            stopped = true;
        }
        const int64_t n = sftp_->writeSftpPipelined(out, bytes.constData() + at, piece, at + piece >= size, 20);
        if (n == SftpHandle::kAnswersLate) {
            if (stopped && !resumed && ++lateCalls == 3) {
                ASSERT_EQ(::kill(pid, SIGCONT), 0);
                resumed = true;
            }
            continue;
        }
        ASSERT_EQ(n, piece);
        at += n;
    }
    ::kill(pid, SIGCONT);
    EXPECT_GE(lateCalls, 3);
    EXPECT_TRUE(sftp_->closeSftpFile(out));
    EXPECT_TRUE(TestSupport::readFile(path) == bytes);
}

} // namespace test_SftpPipelinedPeerTest
