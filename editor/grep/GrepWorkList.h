#pragma once

#include "app/SpinLock.h"
#include "editor/grep/GrepFolder.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class ScanRules;
struct GrepWorkItem;

// The files and folders of one find-in-files run, shared by the walker (who
// adds the start places), the scanners (who list folders and search files)
// and the collector (who takes the finished output in walk order). The walk
// is a tree of GrepFolder nodes, so folders may be listed by several threads
// at once while the output still leaves in the order one walker would have
// found the files: a file still being searched, or a folder not yet listed,
// holds back the output of everything after it.
// Everyone who waits for the others waits on a condition; a waiter also
// wakes when its cancel flag is set and wake() is called.
class GrepWorkList {
public:
    // Output of one file at least this long is handed on while its search goes on.
    static constexpr int kOutputPiece = 1024000;

    // Files a scanner takes at most at once, while many wait.
    static constexpr int kFilesAtOnce = 16;

    // What a scanner does next: search files or list a folder; neither
    // once the run is over or cancelled.
    struct Task {
        GrepWorkItem* files[kFilesAtOnce] = {};
        int fileCount = 0;
        GrepFolder* folder = nullptr;
    };

    // openDocuments: the paths of files open in views, as openInViewKey gives them.
    explicit GrepWorkList(const QSet<QString>& openDocuments);
    ~GrepWorkList();
    GrepWorkList(const GrepWorkList&) = delete;
    GrepWorkList& operator=(const GrepWorkList&) = delete;

    // How open-document paths and walked paths are compared.
    static QString openInViewKey(const QString& path);

    // Empties the list; files smaller than minimumSize cannot hold a match;
    // rules decide what listed folders yield (kept by the caller for the run).
    void reset(int64_t minimumSize, const ScanRules* rules = nullptr);
    int64_t minimumSize() const { return minimumSize_; }
    const ScanRules* rules() const { return rules_; }
    bool isOpenInView(const QString& path) const;
    // Whether a file of that size (-1: not known) is worth searching:
    // one known to be too small is not, unless it is open in a view.
    bool isWanted(const QString& path, int64_t size) const;

    // ---- The walker: the start places, in order
    // Before the start places come: where one really lies (links resolved).
    // A run that rewrites files rewrites a file the walk reached through a
    // link only when it really lies in one.
    void addChosenPlace(const QString& realPath, bool folder);
    void addFile(const QString& path, int64_t size);
    void addFolder(const QString& path);
    // No more start places; the walk is done once every folder is listed.
    void finishTargets();
    bool isWalkDone() const;

    // ---- Whoever lists a folder
    // Files found so far in the folder, in listing order.
    void addListedFiles(GrepFolder* folder, std::vector<std::unique_ptr<GrepWorkItem>>& files);
    // The folder is listed: its last files, then its subfolders in listing order.
    void finishFolder(GrepFolder* folder, std::vector<std::unique_ptr<GrepWorkItem>>& files,
                      std::vector<std::unique_ptr<GrepFolder>>& subfolders);

    // ---- The scanners
    // The next files to search (several while many wait: each take is a
    // lock that every scanner wants) or folder to list; waits while there is
    // neither and the walk goes on. done: the last task, whose files the
    // scanner is done with.
    Task takeNext(const std::atomic<bool>& cancel, const Task& done);
    // A folder to list, without waiting; null when none is queued.
    GrepFolder* takeFolder();
    // Appends result text to the file's output.
    void appendOutput(GrepWorkItem* item, const QByteArray& text);
    // For runs that rewrite files: true the first time a file (by device
    // and inode) is claimed, so that a file reached by two paths is
    // rewritten once.
    bool claimFile(uint64_t device, uint64_t inode);
    // Whether a file's real path is a chosen file or lies in a chosen folder.
    bool isInChosenPlaces(const QString& realPath) const;

    // ---- The collector
    // Waits until output can be collected, the run is over, the deadline
    // passes or cancel is set.
    void waitForOutput(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& cancel);
    // Appends the output finished so far to text, in walk order; each
    // file's text ends with a line end.
    void takeCompleted(QByteArray& text);
    // The walk is done and every file has been collected.
    bool isFinished() const;

    void wake();

private:
    struct Frame {
        GrepFolder* folder;
        size_t index;
    };

    // Under the lock: queues the folder's files in entries [from, to) for the scanners.
    void queueFilesLocked(GrepFolder* folder, size_t from, size_t to);
    // Under the lock: marks the file done; true when the collector is to wake.
    bool finishItemLocked(GrepWorkItem* item);
    // Under the lock, which it lets go: one folder fewer to list.
    void folderDoneLocked(std::unique_lock<SpinLock>& lock);
    // Wakes one idle scanner when there is work it could take; each scanner
    // that wakes passes the wake on while work is left, so no one thread
    // pays for waking them all. Lets go of the lock.
    void wakeOneIfWork(std::unique_lock<SpinLock>& lock);

    const QSet<QString> openDocuments_;
    int64_t minimumSize_ = 0;
    const ScanRules* rules_ = nullptr;
    mutable SpinLock lock_;
    std::condition_variable_any workAvailable_;
    std::condition_variable_any outputAvailable_;
    bool walkDone_ = false;
    // Folders queued or being listed, and one while start places come.
    size_t unlisted_ = 1;
    GrepFolder root_;
    // Files not yet taken, in the order they were listed.
    std::deque<GrepWorkItem*> files_;
    // Folders not yet listed: the last queued is listed first, so that the
    // walk goes deep first, as the collector does.
    std::vector<GrepFolder*> folders_;
    // Scanners waiting for work.
    size_t idleScanners_ = 0;
    // The collector's place in the tree; empty once everything is collected.
    std::vector<Frame> cursor_;
    // The file or folder the collector stopped at: once it is done, the
    // collector is woken if output waits behind it.
    const void* awaited_ = nullptr;
    // Files whose output waits to be collected.
    size_t outputWaiting_ = 0;
    // Files queued and not yet searched.
    size_t unfinished_ = 0;
    // Set when there may be output to collect, cleared by the collector.
    bool collectable_ = false;
    std::set<std::pair<uint64_t, uint64_t>> claimed_;
    // Chosen folders with a trailing slash; chosen files as they are.
    QStringList chosenFolders_;
    QStringList chosenFiles_;
};
