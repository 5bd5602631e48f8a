#pragma once

#include "editor/grep/WherePlan.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class GrepWorkList;

// The folder walk of a find-in-files run, on a thread of its own: turns the
// request's Where text into places and rules, puts the places into the work
// list, then lists queued folders (FolderListing) as long as there are any.
// The scanners list folders too while they have few files to search, so the
// walk runs on as many threads as it can use; the work list keeps the order
// of one walk that lists all files of a folder before any of its subfolders.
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
    GrepWorkList* workList_;
    const QString where_;
    const QString baseFolder_;
    const int64_t minimumSize_;
    WherePlan plan_;
    std::atomic<bool> cancel_{false};
};
