#pragma once

#include "transfer/SuperTransfer.h"

#include <libssh/sftp.h>

#include <memory>

class FileChunkWriter;
class ScpHandle;
class SftpHandle;
class SshHandle;

// The transfer engine over a session's SFTP subsystem; whole large files
// download over SCP, which needs no exchange per request, and small files
// move in batches with several in flight. One remote file stays
// open across the chunk calls of one copy, and the chunk size follows the
// measured speed so that a call takes about a second.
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
    bool openFile(const QString& path, int64_t offset, int64_t size, int flags, int mode) override;
    int64_t upload(const QString& source, const QString& target, int64_t offset, int64_t size) override;
    bool movesWholeFiles() const override;
    void moveWholeFiles(std::vector<TransferWholeFile>& files, bool store) override;
    void refresh() override;
    bool rename(const QString& oldPath, const QString& newPath) override;
    bool rmdir(const QString& path) override;
    bool remove(const QString& path) override;

    // Files from this size on, downloaded from their start, come over SCP.
    static constexpr int64_t kScpThreshold = 20480000;
    static constexpr int32_t kGranule = 64000;
    static constexpr int32_t kPipelinedGranule = 1024000;

    int readMode() const { return readMode_; }
    bool usesScp() const { return scp_ != nullptr; }

private:
    bool openScp(int mode, const QString& path);
    void closeScp();
    FileSystemItem itemFromAttributes(sftp_attributes attributes, const QString& fullPath, bool listed);
    template <typename Exception>
    void reportSshError(const Exception& failure);
    void adaptBlockSize(int64_t chunk, int64_t elapsedMs, int32_t granule);
    // Ends a copy call after a failure: everything closed.
    int64_t failCopy();

    std::unique_ptr<ScpHandle> scp_;
    // Kept from one chunk call of a download to the next.
    std::unique_ptr<FileChunkWriter> writer_;
    std::unique_ptr<SftpHandle> sftp_;
    const SshHandle& ssh_;
    sftp_file sftpFile_ = nullptr;
    uint8_t readMode_ = 0;
    int32_t maxBlockSize_ = kDefaultBlockSize;
    int32_t bufferLimit_ = kDefaultBlockSize;
    // Which remote file is open, and for which direction: a call for any
    // other (a resumed task behind another) opens its own.
    QString openPath_;
    bool openForWriting_ = false;
};
