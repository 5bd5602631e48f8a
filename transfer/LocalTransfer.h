#pragma once

#include "transfer/SuperTransfer.h"

#include <memory>

class QFile;
class QFileInfo;
class QTimer;

// The transfer engine over this machine's own file system, for sessions
// that have no remote one: browsing, changes and block-by-block copies
// between local folders ("download" copies out of the current folder,
// "upload" into it). The current folder is watched and listed again a
// second after it changes on disk.
class LocalTransfer : public SuperTransfer {
    Q_OBJECT

public:
    explicit LocalTransfer(SuperSession* session);
    ~LocalTransfer() override;

    bool isLocal() const override { return true; }
    bool hidesOwnership() const override { return false; }
    QStringList rootPaths() override;
    QString canonicalPath(const QString& path) override { return path; }
    bool chmod(const QString& path, uint32_t mode) override;
    bool closeFile() override;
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
    void open(const QString& path, bool useDefaultEditor) override;
    bool openFile(const QString& path, int64_t offset, int64_t size, int flags, int mode) override;
    int64_t upload(const QString& source, const QString& target, int64_t offset, int64_t size) override;
    void refresh() override;
    bool rename(const QString& oldPath, const QString& newPath) override;
    bool rmdir(const QString& path) override;
    bool remove(const QString& path) override;
    bool cd(const QString& path) override;

    // Where a local file is opened in place; the transfer centre installs it.
    using OpenLocalFile = std::function<void(const QString& path, bool useDefaultEditor)>;
    static void setOpenLocalFile(OpenLocalFile opener);

    static constexpr int64_t kMaxChunk = 409600000;
    static constexpr int64_t kMaxBuffer = 8192000;

private:
    FileSystemItem itemFromFileInfo(const QFileInfo& info) const;
    // Moves up to one chunk from one open file to the other.
    int64_t copyChunk(QFile& from, QFile& to, int64_t offset, int64_t size, QFile& completedFrom,
        QFile& completedTo);
    // Fails the chunk call of a resumed copy whose target lost bytes.
    int64_t failShortPart(const QString& message);
    void watchFolder(const QString& oldFolder, const QString& newFolder);
    void onDirectoryChanged(const QString& path);

    std::unique_ptr<QFile> backEndFile_;
    QString backEndPath_;
    QTimer* refreshTimer_ = nullptr;
    bool watcherConnected_ = false;
};
