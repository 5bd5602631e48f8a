#pragma once

#include "transport/SftpChannelReader.h"

#include <QByteArray>
#include <QString>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SshHandle;

// One outstanding read of the pipelined SFTP read; id -1 when none. The
// offset is from the file position the read started at.
struct SftpReadRequest {
    int32_t id = -1;
    int32_t length = 0;
    int64_t offset = 0;
};

// One whole file of a batch (SftpHandle::moveSftpFiles).
struct SftpWholeFile {
    QString path;
    // Fetching: the bytes read (size of them when all went well); storing:
    // the bytes to write.
    QByteArray data;
    int64_t size = 0;     // fetching: the bytes to read
    uint32_t mode = 0600; // storing: the mode of a file that is made
    int status = 0;       // SSH_FX_OK, the first refusal, or -1 when never tried
    QByteArray message;   // the refusal's text
};

// One SFTP session on an SSH connection, with the remote file operations of
// the transfer engine. Owned by the SFTP back end through a std::unique_ptr;
// destroying it frees the SFTP session.
//
// Used on the thread of the session it belongs to. Failures throw
// Ssh::SftpException while the handle holds an SFTP session; without one the
// operations return their failure value. Remote paths go out as UTF-8.
//
// The same connection carries other channels (the terminals of its tabs),
// which the thread must go on serving while a server is slow to answer or
// has stopped. The operations that take waitMs wait at most that long for
// an answer (answerLate() then tells, and the same call made again goes on
// waiting for the answer to the request already sent); without a deadline
// they give the other channels a turn while they wait (setOtherChannels).
class SftpHandle {
public:
    explicit SftpHandle(const SshHandle& owner);
    ~SftpHandle();
    SftpHandle(const SftpHandle&) = delete;
    SftpHandle& operator=(const SftpHandle&) = delete;

    ssh_session session() const { return session_; }
    sftp_session sftp() const { return sftp_; }

    // wanted: whether another channel of the connection wants the thread
    // now (a wait with a deadline then ends early, as late); serve: gives
    // them their turn, from a wait without a deadline. Neither may use this
    // handle.
    void setOtherChannels(std::function<bool()> wanted, std::function<void()> serve);
    // Whether the last operation that took waitMs gave up at its deadline:
    // the server has not answered yet, and nothing failed.
    bool answerLate() const { return late_; }

    // Starts the SFTP subsystem. Ssh::Exception (-1, "SFTP session failed to
    // allocate.") when the library gives no session; a refused start leaves
    // the handle without one, for the caller to discard.
    void initSftpHandle();
    // The same over an open channel on which the caller started an SFTP
    // server itself (a command rather than the "sftp" subsystem); the handle
    // takes the channel over.
    void initSftpHandle(ssh_channel channel);

    // The requests on paths below give a null string or false, with
    // answerLate(), when waitMs passed without an answer.
    QString sftpCanonicalizePath(const QString& path, int waitMs = -1);
    // What a link holds, as it was made (a relative target stays relative).
    QString sftpReadlink(const QString& path, int waitMs = -1);
    bool sftpChmod(const QString& path, uint32_t mode, int waitMs = -1);
    // The caller frees the result with sftp_attributes_free.
    sftp_attributes sftpLstat(const QString& path, int waitMs = -1);
    // The attributes of an open file, or null when the server tells none;
    // the caller frees them with sftp_attributes_free.
    sftp_attributes sftpFstat(sftp_file file, int waitMs = -1);
    // False, without an exception, when the path exists already.
    bool sftpMkdir(const QString& path, uint32_t mode, int waitMs = -1);
    bool sftpSymlink(const QString& linkPath, const QString& target, int waitMs = -1);
    bool sftpRename(const QString& oldPath, const QString& newPath, int waitMs = -1);
    bool sftpRmdir(const QString& path, int waitMs = -1);
    bool sftpUnlink(const QString& path, int waitMs = -1);

    sftp_dir openSftpDir(const QString& path, int waitMs = -1);
    // Null at the end of the listing, or with answerLate() when waitMs
    // passed first. The name, when asked for, is the entry's whole name as
    // the server sent it: the entry's own C string ends at the first NUL in
    // it.
    sftp_attributes readSftpDir(sftp_dir dir, QByteArray* name = nullptr, int waitMs = -1);
    // Whether the listing's late read was given up for another request: the
    // entries it was answered with are gone, and the listing has to be
    // opened again.
    bool sftpDirReadLost(sftp_dir dir) const;
    // A listing closed before its end counts as failed and throws. A close
    // whose answer is late counts as done: the answer is taken on the way.
    bool closeSftpDir(sftp_dir dir, int waitMs = -1);
    // Lets go of a listing at once; its close goes out, unwaited for.
    void dropSftpDir(sftp_dir dir);

    sftp_file openSftpFile(const QString& path, int accessFlags, uint32_t mode, int waitMs = -1);
    bool sftpSeek(sftp_file file, int64_t offset);
    // A close that was late keeps the file for the call that goes on.
    bool closeSftpFile(sftp_file file, int waitMs = -1);
    // Lets go of a file at once; its close goes out, unwaited for.
    void dropSftpFile(sftp_file file);

    // Up to kReadSlots requests of kReadPiece bytes in flight (one only
    // until the file's first answer), each new one sent as the oldest answer
    // comes in, each answer written at its request's place. The rest of a
    // short answer is asked for again before anything past it, and later
    // requests are no longer than that answer (down to kMinReadPiece), until
    // the file's end was read. Returns the bytes read contiguously from the
    // file's position, which then stands just after them.
    // ahead is how many bytes the caller means to read next, right after
    // these: requests for them go out while the window has room and stay in
    // flight for the next call, so that the link does not fall idle between
    // calls. The answers are read off the channel here, not by the library,
    // and an answer that comes before the one awaited is kept for its
    // request. Every other operation of this handle takes the answers still
    // on their way and drops them first, so that the library's own calls
    // find the channel where an answer to them begins: no request may go
    // out on the session by any other way while they are in flight.
    // With waitMs at 0 or more, no answer is waited for longer than that: a
    // server that has stopped answering (stalled, not gone) gives
    // kAnswersLate, and everything stays as it was, for a call with the same
    // file, buffer and size to go on with, the bytes already in the buffer
    // kept. Until then the buffer must stay as it is; any other call drops
    // the late one.
    int64_t readSftpPipelined(sftp_file file, char* buffer, int64_t size, int64_t ahead = 0, int waitMs = -1);
    static constexpr int64_t kAnswersLate = -2;
    // How many answers to reads have been taken off the channel: a caller
    // whose read was late tells by it whether the server answered at all
    // meanwhile.
    uint64_t readAnswers() const { return readAnswers_; }
    // Takes and drops the answers to the requests a pipelined read left in
    // flight for the next one (or a late one left), and takes those of the
    // writes a pipelined write left in flight and of the requests whose
    // callers went on without them.
    void dropReadAhead() { settleReadAhead(-1); }
    // The same, waiting at most waitMs for any one answer; false when the
    // server has not answered them all yet (the rest are taken by the next
    // call).
    bool settleReadAhead(int waitMs);
    // Writes all of data at the file's position with up to kWriteSlots
    // requests of kWritePiece bytes in flight; the position then stands
    // after the data. Throws Ssh::SftpException with the first refusal, or
    // when the channel fails. Nothing else may use the SFTP session during
    // the call.
    // With settle, every answer is collected before it returns. Without, up
    // to kWriteSlots requests stay in flight for the next call to the same
    // file, so that the link does not fall idle between calls; any other
    // operation takes their answers first, and a refusal among them is
    // thrown by the next write to the file or by its close.
    // With waitMs at 0 or more, no answer (nor room in the channel's window)
    // is waited for longer than that: kAnswersLate, and a call with the same
    // file, data and size goes on where this one stopped. Until then the
    // data must stay as it is; any other call lets the late one go, its
    // requests taken like those left in flight.
    int64_t writeSftpPipelined(sftp_file file, const char* data, int64_t size, bool settle = true, int waitMs = -1);

    // Reads (fetch) or writes (store, made or truncated) each file whole,
    // with up to kBatchFiles files open and kBatchSlots requests in flight
    // at once, and closes every file it opened before it returns. A file
    // that fails gets its status and text and the others go on; a fetched
    // file that ends before its size fails with SSH_FX_EOF and keeps what
    // was read. Throws Ssh::SftpException when the channel fails. Nothing
    // else may use the SFTP session during the call.
    void moveSftpFiles(std::vector<SftpWholeFile>& files, bool store);

    void throwSftpError() const;
    // Throws when the handle holds an SFTP session, else gives the value back.
    template <typename T>
    T sftpFailure(T value) const
    {
        throwSftpError();
        return value;
    }

    // As many bytes asked for at once as the channel's window lets the
    // server send, so that it need not wait for the next request either.
    static constexpr int kReadSlots = 128;
    static constexpr int32_t kReadPiece = 65536;
    static constexpr int64_t kReadDepth = int64_t(kReadSlots) * kReadPiece;
    static constexpr int32_t kMinReadPiece = 512;
    static constexpr int kWriteSlots = 64;
    static constexpr int32_t kWritePiece = 65536;
    static constexpr int kBatchFiles = 48;
    static constexpr int kBatchSlots = 64;
    const std::vector<SftpReadRequest>& readSlots() const { return readSlots_; }

    // How long a wait without a deadline waits before the other channels
    // get a turn (sooner when they want it).
    static constexpr int kServeSliceMs = 50;

private:
    bool alive() const { return sftp_ && !lifetime_.expired(); }
    enum class Answer { Ready, Late, Broken };
    // Sends the request (its type, then the fields after the id) unless
    // the same was sent already and is still unanswered, and waits at most
    // waitMs (-1: serving the other channels meanwhile) for the whole
    // answer, from its type on. Late keeps the request for a call that asks
    // the same again; a call that asks anything else drops its answer.
    Answer ask(const std::string& request, std::string& answer, int waitMs);
    // The next whole answer held, waiting as ask() does.
    SftpChannelReader::Fill awaitPacket(int waitMs);
    // Takes the answers of the requests whose callers went on without them,
    // waiting as ask() does; false when one was late.
    bool dropOrphans(int waitMs);
    // Takes one such answer; false when it belongs to no such request.
    bool takeOrphan(const std::string& answer);
    // An answer that does not parse: garbage from the server.
    [[noreturn]] static void throwBadAnswer();
    // The status a status answer carries; a throw when the answer is none.
    static int statusOf(const std::string& answer);
    // Throws the server's refusal, its number kept as the library's error.
    [[noreturn]] void throwRefusal(int status);
    // A handle answered (file or folder), or a throw with the refusal.
    ssh_string handleOf(const std::string& answer);
    // Attributes answered, or a throw with the refusal.
    sftp_attributes attributesOf(const std::string& answer);
    // Asks a request the server answers with a status only: the status,
    // or -1 when the answer was late; a throw when the channel failed.
    int askStatus(const std::string& request, int waitMs);
    // The same, throwing any status but SSH_FX_OK; false when late.
    bool askDone(const std::string& request, int waitMs);
    // Asks a request answered with one name: the name, or a null string
    // when the answer was late; a throw with a refusal.
    QString askName(const std::string& request, int waitMs);
    // A request of the type with the path as its one field.
    static std::string pathRequest(uint8_t type, const QString& path);
    void sendClose(ssh_string handle);
    void giveOthersTurn();
    void startSftp();
    void ensureSftpReadSlots();
    // Lays a read request down on the channel; its id, or -1 when the
    // channel failed.
    int32_t sendSftpRead(sftp_file file, uint64_t offset, uint32_t length);
    // The answer to the slot's request, taking the answers that come before
    // it and keeping those to other requests in flight: the bytes read
    // (written at the slot's offset into buffer), 0 at the end of the file,
    // kReadRefused with the server's status in readRefusal_, or
    // kChannelBroken.
    // With answerWaitMs_ at 0 or more, kAnswersLate when no whole answer
    // came within it: nothing of the channel is taken then.
    int collectRead(SftpReadRequest& slot, char* buffer);
    // Waits, at most answerWaitMs_, until the next answer is held whole.
    SftpChannelReader::Fill awaitWholeAnswer();
    // One pipelined read, kept whole between the calls that go on with it when
    // an answer was late.
    struct PipelinedCall {
        sftp_file file = nullptr;
        char* buffer = nullptr;
        int64_t size = 0;
        uint64_t start = 0;
        int32_t piece = 0;
        size_t window = 0;
        // Lowered to the end of the file once the server reports it.
        int64_t end = 0;
        // Slots, oldest first.
        std::deque<int> inFlight;
        // Not yet asked for, lowest first.
        std::map<int64_t, int64_t> wanted;
        // Answered ranges past the contiguous run.
        std::map<int64_t, int64_t> filled;
        int64_t contiguous = 0;
        std::vector<int> freeSlots;
        // The caller's wait, also for the requests this call drops.
        int waitMs = -1;
        bool failed = false;
        bool endSeen = false;
    };
    // Null when answers still due from before were late.
    std::unique_ptr<PipelinedCall> startPipelined(
        sftp_file file, char* buffer, int64_t size, int64_t ahead, int waitMs);
    // Sends and collects until the call's bytes are in; false when an answer
    // was late.
    bool runPipelined(PipelinedCall& call);
    int64_t finishPipelined(PipelinedCall& call);
    // The late call's requests become ones to take and drop.
    void abandonLateCall();
    // Exactly length bytes of the SFTP channel; false when it failed or ended.
    bool readChannel(char* into, int64_t length);
    bool skipChannel(int64_t length);
    // The answer to one of the pending writes, which it leaves out: its
    // status, or kChannelBroken.
    int collectWriteAnswer(std::deque<uint32_t>& pending);
    // Waits at most waitMs (-1: as long as it takes) for any one answer;
    // false, the rest kept, when one was late.
    bool collectWritesBehind(int waitMs);
    // The next whole answer, waiting at most waitMs; Ready at once for -1.
    SftpChannelReader::Fill awaitWriteAnswer(int waitMs);
    // One pipelined write, kept whole between the calls that go on with it
    // when an answer was late.
    struct PipelinedWrite {
        sftp_file file = nullptr;
        const char* data = nullptr;
        int64_t size = 0;
        bool settle = true;
        uint64_t start = 0;
        int64_t sent = 0;
        int status = 0;
        bool broken = false;
        // Requests not yet answered, oldest first.
        std::deque<uint32_t> pending;
    };
    // Sends and collects until the call is done; false when an answer was late.
    bool runPipelinedWrite(PipelinedWrite& call, int waitMs);
    // The late write's requests become ones left in flight.
    void abandonLateWrite();
    // A refusal among the writes to the file collected by another
    // operation, now taken; SSH_FX_OK when there was none.
    int takeWriteRefusal(sftp_file file);
    // One whole answer packet after its length field; false when the
    // channel failed or the length is impossible.
    bool readSftpAnswer(std::string& packet);
    // Asks for the listing's next entries and hands them to the library to
    // parse, keeping their whole names; marks the end when there are none.
    // False when the answer was late.
    bool fetchSftpDirEntries(sftp_dir dir, int waitMs);
    static std::string readDirRequest(sftp_dir dir);

    sftp_session sftp_ = nullptr;
    ssh_session session_ = nullptr;
    std::weak_ptr<void> lifetime_;
    std::vector<SftpReadRequest> readSlots_;
    // The request size of each file that has answered, until its end.
    std::map<sftp_file, int32_t> readPieces_;
    // The whole names of the entries fetched for a listing and not yet read.
    std::map<sftp_dir, std::deque<QByteArray>> dirNames_;
    // The listing whose read was late, for sftpDirReadLost.
    sftp_dir lateDirRead_ = nullptr;
    // Requests a pipelined read left in flight (slots, oldest first, their
    // offsets from aheadAt_) for the read that goes on at aheadAt_ in
    // aheadFile_.
    std::deque<int> aheadSlots_;
    sftp_file aheadFile_ = nullptr;
    uint64_t aheadAt_ = 0;
    // Answers that came before the one a read waited for, by request id:
    // the bytes, or the status when there are none.
    struct EarlyAnswer {
        int result = 0;
        std::string bytes;
    };
    std::map<uint32_t, EarlyAnswer> earlyAnswers_;
    int readRefusal_ = 0;
    uint64_t readAnswers_ = 0;
    bool channelBroken_ = false;
    std::string readRequest_;
    // Writes a pipelined write left in flight, oldest first, to writeBehindFile_.
    std::deque<uint32_t> writesBehind_;
    sftp_file writeBehindFile_ = nullptr;
    int writeRefusal_ = 0;
    sftp_file refusedWriteFile_ = nullptr;
    std::string writePacket_;
    SftpChannelReader reader_;
    // How long collectRead waits for a whole answer; -1 for as long as it takes.
    int answerWaitMs_ = -1;
    std::unique_ptr<PipelinedCall> lateCall_;
    std::unique_ptr<PipelinedWrite> lateWrite_;
    // The request whose answer was late, as ask() takes it, and its id (0:
    // none).
    std::string askedRequest_;
    uint32_t askedId_ = 0;
    // Requests whose callers went on without them, by id: whether the answer
    // is a handle to close.
    std::map<uint32_t, bool> orphans_;
    // Handles (their wire form) whose close went out for a caller that went
    // on without it.
    std::set<std::string> closesSent_;
    bool late_ = false;
    std::function<bool()> othersWanted_;
    std::function<void()> serveOthers_;
};
