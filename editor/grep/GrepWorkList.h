#pragma once

#include <QByteArray>
#include <QSet>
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

struct GrepWorkItem;

// The files of one find-in-files run, in the order the walk found them,
// shared by the walker (who adds), the scanners (who take, search and fill
// in) and the collector (who takes the finished output in walk order, so a
// file still being searched holds back the output of the files after it).
// Everyone who waits for the others waits on a condition; a waiter also
// wakes when its cancel flag is set and wake() is called.
class GrepWorkList {
public:
    // Output of one file at least this long is handed on while its search goes on.
    static constexpr int kOutputPiece = 1024000;

    // openDocuments: the paths of files open in views, as openInViewKey gives them.
    explicit GrepWorkList(const QSet<QString>& openDocuments);
    ~GrepWorkList();
    GrepWorkList(const GrepWorkList&) = delete;
    GrepWorkList& operator=(const GrepWorkList&) = delete;

    // How open-document paths and walked paths are compared.
    static QString openInViewKey(const QString& path);

    // Empties the list; files smaller than minimumSize cannot hold a match.
    void reset(int64_t minimumSize);
    int64_t minimumSize() const { return minimumSize_; }
    bool isOpenInView(const QString& path) const;

    // ---- The walker
    // Skips a file known to be too small unless it is open in a view. Files
    // reach the scanners in batches: by publish, once a batch is full, and
    // at the end of the walk.
    void addFile(const QString& path, int64_t size);
    void publish();
    void finishWalk();
    bool isWalkDone() const;

    // ---- The scanners
    // The next file to search; null once the walk is done and every file has
    // been taken, or when cancel is set.
    GrepWorkItem* takeNext(const std::atomic<bool>& cancel);
    // Appends result text to the file's output.
    void appendOutput(GrepWorkItem* item, const QByteArray& text);
    // The scanner is done with the file.
    void finishItem(GrepWorkItem* item);
    // For runs that rewrite files: true the first time a file (by device
    // and inode) is claimed, so that a file reached by two paths is
    // rewritten once.
    bool claimFile(uint64_t device, uint64_t inode);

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
    bool headReady() const;
    // Under the lock: moves the staged files to the list and tells how many
    // scanners to wake.
    size_t publishLocked();
    void wakeScanners(size_t count);

    const QSet<QString> openDocuments_;
    int64_t minimumSize_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable outputAvailable_;
    bool walkDone_ = false;
    std::deque<std::unique_ptr<GrepWorkItem>> items_;
    // The index in items_ of the next file to take.
    size_t next_ = 0;
    // Scanners waiting for a file: a wake costs a system call, so a batch
    // wakes no more of them than it can feed.
    size_t idleScanners_ = 0;
    // The walker's files not yet published (the walker's alone).
    std::vector<std::unique_ptr<GrepWorkItem>> staged_;
    std::set<std::pair<uint64_t, uint64_t>> claimed_;
};
