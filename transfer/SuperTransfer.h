#pragma once

#include "app/SpinLock.h"
#include "app/Tovik.h"
#include "panes/FileTransferAccess.h"
#include "transfer/FileSystemItem.h"
#include "transfer/TransferTask.h"
#include "transfer/TransferWholeFile.h"

#include <QIODevice>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class QFileInfo;
class QTimer;
class RemoteFileSystemModel;
class SuperSession;

// The file-transfer engine of one session: it browses one file system (a
// current folder listed into a shared model; making, renaming, changing and
// removing entries) and runs a queue of transfer tasks one chunk per tick of
// a zero-interval timer, so that pause, cancel and listings are served
// between chunks. The file-system operations are the back ends' (SFTP/SCP or
// the local disk).
//
// Lives in its session's thread; everything but rootPath, model and
// requestStat runs there. Other threads post requests through asyncMessage
// (queued) and ask through requestStat (answered later, never waited for).
// rootPath and the model pointer are guarded by the lock.
class SuperTransfer : public QObject, public FileTransferAccess {
    Q_OBJECT

public:
    enum TransferMessage {
        CancelMessage = 0,
        EnterMessage = 1,
        GotoMessage = 2,
        UpMessage = 3,
        ChmodMessage = 4,
        DownloadMessage = 5,
        HighSpeedMessage = 6,
        StatMessage = 7,
        ListMessage = 8,
        MkdirMessage = 9,
        MakeFileMessage = 10,
        MakeLinkMessage = 11,
        OpenMessage = 12,
        PauseMessage = 13,
        RefreshMessage = 14,
        RemoveMessage = 15,
        RenameMessage = 16,
        ResumeMessage = 17,
        HiddenItemsMessage = 18,
        CdMessage = 19,
        UploadMessage = 20
    };
    Q_ENUM(TransferMessage)

    // The code of failures the transfer centre shows in a message box.
    static constexpr int kMessageBoxError = 32767;
    static constexpr int32_t kDefaultBlockSize = 1024000;
    // Files up to one chunk go in batches of up to so many files and bytes.
    static constexpr int kWholeFiles = 64;
    static constexpr int64_t kWholeBytes = 8 * 1024 * 1024;
    // How deep a download or remove walk goes, below the paths asked for,
    // and the longest path (UTF-8 bytes, here or there) it takes: a server
    // may list a folder inside every folder for ever.
    static constexpr int kMaxWalkDepth = 256;
    static constexpr int kMaxWalkPathBytes = 4096;
    // What a download is named while its last byte is still to come.
    static constexpr const char* kPartialSuffix = ".part";
    static constexpr int kLongestName = 255;
    // Entries a walk step adds at most (it lists at most one folder).
    static constexpr int kWalkBatch = 64;
    // How often a walk reports its growing count while it goes on.
    static constexpr int64_t kWalkReportMs = 250;

    explicit SuperTransfer(SuperSession* session);
    ~SuperTransfer() override;

    // The folder under which remote files are copied for editing: this
    // program instance's own (made 0700), installed at start-up.
    static void setTempRoot(const QString& folder);
    // Asked once, on first need, while no folder is set: the program's folder
    // exists only once its profile is loaded.
    static void setTempRootSource(std::function<QString()> source);
    static QString tempRoot();

    // ---- back-end operations
    // Any thread: it never changes.
    bool isLocal() const override { return false; }
    virtual bool hidesOwnership() const { return false; }
    virtual QStringList rootPaths() { return QStringList(); }
    virtual QString canonicalPath(const QString& path) = 0;
    virtual bool chmod(const QString& path, uint32_t mode) = 0;
    virtual void close();
    virtual bool closeFile() = 0;
    virtual void setHighSpeedMode(bool) {}
    virtual bool exists(const QString& path, bool quiet) = 0;
    virtual int64_t size(const QString& path) = 0;
    virtual FileSystemItem stat(const QString& path) = 0;
    // The bytes moved, -1 on a failure, or kNoAnswerYet when the server has
    // not answered yet: nothing failed, and the runner calls again.
    virtual int64_t download(const QString& source, const QString& target, int64_t offset, int64_t size) = 0;
    static constexpr int64_t kNoAnswerYet = -2;
    // How long without an answer before a transfer is shown stalled.
    static constexpr int64_t kStallShownMs = 2000;
    virtual QString homePath() = 0;
    virtual QString hostName() = 0;
    virtual QList<FileSystemItem> list(const QString& path, bool hidden) = 0;
    virtual QString mkdir(const QString& path, uint32_t mode) = 0;
    virtual QString makeFile(const QString& path, uint32_t mode) = 0;
    virtual QString makeLink(const QString& linkPath, const QString& target) = 0;
    // What the link at the path holds, as it was made; empty after
    // reporting a failure.
    virtual QString readLink(const QString& path) = 0;
    virtual void open(const QString& path, bool useDefaultEditor);
    virtual bool openFile(const QString& path, int64_t offset, int64_t size, int flags, int mode) = 0;
    virtual int64_t upload(const QString& source, const QString& target, int64_t offset, int64_t size) = 0;
    // Whether the back end moves small files in batches (moveWholeFiles).
    virtual bool movesWholeFiles() const { return false; }
    // Fetches (size bytes of each path into its data) or stores (each data
    // to its path, made or truncated) several small files with their
    // requests in flight together; each says how it went.
    virtual void moveWholeFiles(std::vector<TransferWholeFile>& files, bool store);
    virtual void refresh() = 0;
    virtual bool rename(const QString& oldPath, const QString& newPath) = 0;
    virtual bool rmdir(const QString& path) = 0;
    virtual bool remove(const QString& path) = 0;
    virtual bool cd(const QString& path);

    // ---- any thread
    QString rootPath() const override;
    // Emits asyncMessage.
    void postRequest(int code, const QVariant& first, const QVariant& second) override;
    std::shared_ptr<RemoteFileSystemModel> model() const;
    // Asks the engine's thread for the item of a path, after the requests
    // posted before it, and gives it to answer on the application's main
    // thread, where the receiver lives; nothing when the receiver has gone.
    // The caller never waits: the engine may be busy with a transfer or
    // waiting on its server.
    void requestStat(const QString& path, QObject* receiver, std::function<void(const FileSystemItem&)> answer);

    SuperSession* session() const { return session_; }
    int32_t blockSize() const { return blockSize_; }
    int taskCount() const { return int(tasks_.size()); }
    // The remote folder a remote-edit copy was taken from; empty for a path
    // that no remote edit of this engine made. Any thread.
    QString remoteFolderOfCopy(const QString& localCopy) const;

    // The last path component; the whole path without "/".
    static QString fileNameOf(const QString& path);
    // The name a download lands under until it is whole.
    static QString partialName(const QString& target);

Q_SIGNALS:
    void asyncMessage(int transferMessage, const QVariant& wParam, const QVariant& lParam);
    void attached();
    void detached();
    void error(int code, const QString& info);
    void modelAboutToBeReset();
    void modelReset();
    void readyRead();
    void rootPathChanged(const QString& rootPath);
    void stateChanged(Tovik::SessionState state, const QVariant& info);
    void taskCanceled(const QString& uuid);
    void taskPaused(const QString& uuid);
    void taskResumed(const QString& uuid);
    void taskProgress(const QVariantMap& progressInfo);

protected:
    // Opens the local side of the current item: for writing without
    // following a link, new files with the mode of the item being
    // downloaded; for reading as asked. Kept open across the chunks of one
    // item.
    bool openLocalFile(const QString& path, int64_t offset, QIODevice::OpenMode mode);
    void dropLocalFile();
    // Called before the local file is closed or replaced: a back end that
    // writes it from another thread finishes those writes here.
    virtual void settleLocalFile() {}
    void scheduleRefresh();
    void setBlockSize(int32_t size) { blockSize_ = size; }
    // Whether the engine is in a task's step (an item's, or its walk's): a
    // back end that waits for its server then waits no longer than a
    // moment, and answerLate() tells the step to be taken again at the next
    // turn.
    bool inTaskStep() const { return inTaskStep_; }
    // Whether the last call of a task's step gave up waiting for the
    // server's answer: nothing failed or was reported.
    virtual bool answerLate() const { return false; }
    // A step went through: what a back end kept of a late one's answers is
    // no longer needed.
    virtual void forgetStepAnswers() {}
    // Fills the model with a listing of rootPath, as one reset.
    void showListing(const QList<FileSystemItem>& items);

    std::unique_ptr<QFile> localFile_;
    bool hiddenItemsVisible_ = true;

private:
    void onAsyncMessage(int transferMessage, const QVariant& wParam, const QVariant& lParam);
    void goUp();

    // ---- tasks (SuperTransferTasks.cpp)
    void requestUploadTask(const QStringList& sources, const QString& target);
    void addUploadItem(TransferTask& task, const QFileInfo& info, const QString& target, bool top);
    void addUploadEntries(TransferTask& task, const QString& folder, const QString& target);
    void enterQueueWhenDue(std::unique_ptr<TransferTask>& pending, TransferTask& task);
    void finishWalk(std::unique_ptr<TransferTask>& pending, TransferTask& task);
    QString uniqueLocalName(const QString& folder, const QString& name, int type, bool top) const;

    // ---- download and remove walks (SuperTransferWalks.cpp)
    void requestDownload(const QStringList& sources, const QString& target);
    void requestRemove(const QStringList& paths);
    // Takes the request's own paths and walks until the task has its first
    // item, the walk ends or the server is late to answer, and queues it (a
    // late one with no item yet as well: a row to watch, pause and cancel);
    // the runner does the rest.
    void startWalk(std::unique_ptr<TransferTask> task, const QStringList& paths, const QString& target);
    // Lists one folder, or takes up to kWalkBatch entries (a path asked for
    // is looked up when taken); true when the server was late to answer,
    // for the step to be taken again.
    bool walkStep(TransferTask& task);
    void endWalk(TransferTask& task, bool report);
    // depth: folders between the request's own paths and the entry. True
    // when the server was late to answer, nothing added.
    bool addDownloadItem(TransferTask& task, const QString& path, const FileSystemItem& entry,
        const QString& folder, int depth);
    void addRemoveItem(TransferTask& task, const QString& path, const FileSystemItem& entry, int depth);
    // Puts a folder on the walk, to be listed by a later step.
    void walkInto(TransferTask& task, const QString& folder, const QString& target, int depth);
    bool withinWalkLimits(TransferTask& task, const QString& path, const QString& localPath);
    void tellWalkLimit(TransferTask& task, const QString& path);
    void enqueueTask(std::unique_ptr<TransferTask> task);
    void startRunner();
    void stopRunnerWhenIdle();
    void dropRunner();
    void runTask();
    // One step of the task's walk, reporting its count now and then.
    void continueWalk(TransferTask& task);
    // One step of the task's first item.
    void itemStep(TransferTask& task);
    void makeDirectoryStep(TransferTask& task, TransferTaskItem& item);
    // Closes the item's files and gives a whole download its own name;
    // false after reporting why it could not.
    bool landWhole(const QString& landing, const QString& target);
    // Makes a link of a walked folder again on the other side, holding
    // what the original holds.
    void makeLinkStep(TransferTask& task, TransferTaskItem& item);
    // Whether a download may write the local path: inside its folder, and
    // not through a link it made.
    static bool mayWrite(const TransferTask& task, const QString& path);
    // Counts an item failed and lists it with the reason given, else the
    // one its step gave.
    void failItem(TransferTask& task, const QString& name, const QString& reason = QString());
    void transferChunkStep(TransferTask& task, TransferTaskItem& item);
    // Notes whether the step moved on and whether its server was late to
    // answer, and lets the row say stalled once it has waited long; true
    // when late, for the step to be taken again.
    bool noteAnswer(TransferTask& task, bool moved, bool late);
    // Moves the small whole files at the front of the task in one batch;
    // false when there are too few of them or the back end moves files one
    // at a time (SuperTransferWholeFiles.cpp).
    bool wholeFilesStep(TransferTask& task);
    void removeItem(TransferTask& task);
    bool reportProgress(TransferTask& task);
    QVariantMap progressMap(TransferTask& task, int percent);
    QString tempDirectory();
    void closeCurrentFiles();
    void cancelTask(const QString& uuid);
    void pauseTask(const QString& uuid);
    void resumeTask(const QString& uuid);
    TransferTask* findTask(const QString& uuid, int* position = nullptr);

    SuperSession* session_;
    std::shared_ptr<RemoteFileSystemModel> model_;
    std::deque<std::unique_ptr<TransferTask>> tasks_;
    QString rootPath_;
    int32_t blockSize_ = kDefaultBlockSize;
    mutable SpinLock lock_;
    std::atomic<int> state_{Tovik::Unconnected};
    QTimer* runner_ = nullptr;
    bool inTaskStep_ = false;
    // The task and item the open files belong to: any other step first
    // closes them, so a chunk never lands in another item's file.
    const TransferTask* openTask_ = nullptr;
    const TransferTaskItem* openItem_ = nullptr;
    // The mode a local file made by the current download gets.
    uint32_t localCreateMode_ = 0600;
    QString localPath_;
    // The last error the current step reported: the reason of an item it
    // fails.
    QString stepFailure_;
    // Remote-edit copies of this engine and the remote folders they came
    // from; read by the transfer centre, so under the lock.
    QHash<QString, QString> copyFolders_;
};
