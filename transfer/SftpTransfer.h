#pragma once

#include "transfer/SuperTransfer.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <libssh/sftp.h>

#include <memory>
#include <vector>

class FileChunkWriter;
class QTimer;
class SftpHandle;
class SshHandle;

// The transfer engine over a session's SFTP subsystem; large files move
// with many requests in flight, and small files in batches with several
// open at once. One remote file stays open across the chunk calls of one
// copy, and the chunk size follows the measured speed so that a call takes
// about a second.
//
// Used in the session's thread, like every libssh call it makes. Library
// failures are caught here and reported through error().
class SftpTransfer : public SuperTransfer {
    Q_OBJECT

public:
    // The SSH handle must outlive the transfer (the session's transport owns it).
    SftpTransfer(std::unique_ptr<SftpHandle> sftp, const SshHandle& ssh, SuperSession* session);
    ~SftpTransfer() override;

    QString canonicalPath(const QString& path) override;
    bool chmod(const QString& path, uint32_t mode) override;
    void close() override;
    bool closeFile() override;
    void setHighSpeedMode(bool on) override;
    bool exists(const QString& path, bool quiet) override;
    int64_t size(const QString& path) override;
    FileSystemItem stat(const QString& path) override;
    int64_t download(const QString& source, const QString& target, int64_t offset, int64_t size) override;
    QString homePath() override;
    QString hostName() override;
    QList<FileSystemItem> list(const QString& path, bool hidden) override;
    QString mkdir(const QString& path, uint32_t mode) override;
    QString makeFile(const QString& path, uint32_t mode) override;
    QString makeLink(const QString& linkPath, const QString& target) override;
    QString readLink(const QString& path) override;
    bool openFile(const QString& path, int64_t offset, int64_t size, int flags, int mode) override;
    int64_t upload(const QString& source, const QString& target, int64_t offset, int64_t size) override;
    bool movesWholeFiles() const override;
    void moveWholeFiles(std::vector<TransferWholeFile>& files, bool store) override;
    void refresh() override;
    bool rename(const QString& oldPath, const QString& newPath) override;
    bool rmdir(const QString& path) override;
    bool remove(const QString& path) override;

    static constexpr int32_t kGranule = 64000;
    static constexpr int32_t kPipelinedGranule = 1024000;
    // How much faster single requests must be to stay after their trial.
    static constexpr double kSingleRequestMargin = 1.25;

    // How long a download call waits for an answer before it gives the
    // engine's thread back (the terminals of the connection, pause and
    // cancel) and goes on at the next call.
    static constexpr int kAnswerWaitMs = 50;

    int readMode() const { return readMode_; }

protected:
    bool answerLate() const override { return late_; }
    void forgetStepAnswers() override;

private:
    // How long a request on a path waits for its answer: a task's step
    // gives the thread back after kAnswerWaitMs, anything else waits on,
    // giving the terminals their turns.
    int pathWaitMs() const { return inTaskStep() ? kAnswerWaitMs : -1; }
    // Makes one request of the handle, noting whether its answer was late.
    template <typename Call>
    auto asked(Call&& call) -> decltype(call())
    {
        late_ = false;
        auto result = call();
        late_ = sftp_->answerLate();
        return result;
    }
    // A listed entry carries its whole name; a stat gives none. A link is
    // left a FileLink with no target, for resolveLink.
    FileSystemItem itemFromAttributes(sftp_attributes attributes, const QString& name);
    // The entry at the path as the server tells it, a link not followed;
    // invalid when there is none or its answer was late.
    FileSystemItem plainStat(const QString& path);
    // Tells a link to a folder from one to anything else, and where it
    // leads; false when an answer was late.
    bool resolveLink(FileSystemItem& item, const QString& fullPath);
    // A folder's listing, gone on with by each call until it is whole:
    // entries first, then their links resolved.
    struct Listing {
        QString path;
        bool hidden = false;
        sftp_dir dir = nullptr;
        bool opened = false;
        bool read = false;
        QList<FileSystemItem> items;
        // The items before it have their links resolved.
        int resolved = 0;
        QStringList refused;
    };
    // Goes on with the listing, each answer waited for at most waitMs (-1:
    // as long as it takes); false when one was late.
    bool advanceListing(Listing& listing, int waitMs);
    void dropListing(std::unique_ptr<Listing>& listing);
    // Says once per folder which names its listing left out.
    void tellRefused(const QString& path, const QStringList& refused);
    template <typename Exception>
    void reportSshError(const Exception& failure);
    void adaptBlockSize(int64_t chunk, int64_t elapsedMs, int32_t granule);
    // Moves between pipelined and single-request reads after a download call.
    void chooseReadMode(int64_t received, int64_t elapsedMs);
    // Ends a copy call after a failure: everything closed.
    int64_t failCopy();
    // Waits for the download's writes to the local file; false after
    // reporting a failed one.
    bool settleWrites();
    void settleLocalFile() override;
    // Hands the buffer of a late read back to the writer unwritten.
    void dropLateRead();
    // Takes the answers still due and closes the parked files, waiting at
    // most waitMs for any one answer; false while answers are still due.
    bool closeParkedFiles(int waitMs);
    // The same for an engine that goes: what is still not answered then is
    // left to the session's end.
    void letParkedFilesGo();
    // Whether a terminal of the connection wants the thread: keys typed, or
    // bytes come for it since the last look.
    bool terminalsWantTurn();
    void serveTerminals();

    // A read whose answer was late: its buffer, not yet handed to the
    // writer, waits for the call that goes on with it at the file offset
    // at, where the buffer begins.
    struct LateRead {
        char* buffer = nullptr;
        int64_t filled = 0;
        int64_t at = -1;
        int64_t ask = 0;
        int64_t ahead = 0;
        // The bytes of the chunk read before it, its buffer's among them.
        int64_t received = 0;
        // When the call it goes on from began, and when the server last
        // answered a read of it (QElapsedTimer's reference, ms).
        int64_t began = 0;
        int64_t answeredAt = 0;
    };
    LateRead lateRead_;
    // An upload's write whose answer was late: the bytes of the file at
    // offset at, still in the upload buffer, for the call that goes on.
    struct LateUpload {
        int64_t at = -1;
        int64_t length = 0;
    };
    LateUpload lateUpload_;
    // Remote files closed while answers to their reads, or to the close,
    // were still due: a server that stopped answering would hold the
    // engine's thread in the close. They are closed once those answers are
    // in.
    struct ParkedFile {
        sftp_file file = nullptr;
        QString path;
        bool writing = false;
    };
    void parkFile(const ParkedFile& file);
    std::vector<ParkedFile> parkedFiles_;
    QTimer* parkedTimer_ = nullptr;
    int64_t shellBytesSeen_ = 0;
    // The remote file opened for an upload that goes on has not yet been
    // measured against the offset (its answer was late).
    bool partUnchecked_ = false;
    // The last openFile gave up waiting for the server's answer: the same
    // open goes on at the next call.
    bool openLate_ = false;

    // Kept from one chunk call of a download to the next, with the writes
    // of the last call still going on: the local file waits for them
    // before it is closed or another is opened.
    std::unique_ptr<FileChunkWriter> writer_;
    std::unique_ptr<SftpHandle> sftp_;
    const SshHandle& ssh_;
    sftp_file sftpFile_ = nullptr;
    uint8_t readMode_ = 0;
    // Bytes per millisecond of the fastest pipelined call in this file, and
    // whether single requests had their trial in it.
    double pipelinedSpeed_ = 0;
    bool singleTried_ = false;
    int32_t maxBlockSize_ = kDefaultBlockSize;
    int32_t bufferLimit_ = kDefaultBlockSize;
    // Which remote file is open, and for which direction: a call for any
    // other (a resumed task behind another) opens its own.
    QString openPath_;
    bool openForWriting_ = false;
    // A remote file whose close failed while it was being uploaded: some
    // of what was sent may be missing, so the upload cannot go on from
    // where it stood.
    QString lostUpload_;
    std::vector<char> uploadBuffer_;
    // Folders whose names left out of their listing were told once: a
    // refresh of the same folder tells no more.
    QSet<QString> refusalsTold_;
    // The listing a task's step began and the server has not yet answered
    // whole: the step, taken again, goes on with it.
    std::unique_ptr<Listing> stepListing_;
    // What a task's step was answered before a later request of it was
    // late: taken again, the step asks only for what it still lacks, so
    // that a server slower than a step's wait still sees each request once.
    QHash<QString, FileSystemItem> stepStats_;
    QHash<QString, QString> stepCanonicals_;
    bool late_ = false;
};
