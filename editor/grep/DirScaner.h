#pragma once

#include "editor/grep/WherePlan.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class GrepWorkList;

// The folder walk of a find-in-files run, on a thread of its own: turns the
// request's Where text into places and rules, then walks each place into
// the work list, all files of a folder before any of its subfolders.
//
// Folders are read through directory handles (openat, fstatat), so paths of
// any length are walked. Links are followed, but never into a folder that
// holds the link (device and inode of every folder on the way down are
// kept); pipes, sockets and devices are left alone, and a folder that cannot
// be read is skipped without a word.
class DirScaner : public QThread {
    Q_OBJECT

public:
    DirScaner(GrepWorkList* workList, const QString& where, const QString& baseFolder, int64_t minimumSize,
              QObject* parent = nullptr);
    ~DirScaner() override;

    void cancel() { cancel_ = true; }
    bool isCancelled() const { return cancel_; }

protected:
    void run() override;

private:
    using FolderId = std::pair<uint64_t, uint64_t>;

    // Lists the folder behind the handle (which it takes over), adds its
    // files, then walks its subfolders.
    void walkFolder(int fd, const QString& path);

    GrepWorkList* workList_;
    const QString where_;
    const QString baseFolder_;
    const int64_t minimumSize_;
    WherePlan plan_;
    std::atomic<bool> cancel_{false};
    std::vector<FolderId> ancestors_;
};
