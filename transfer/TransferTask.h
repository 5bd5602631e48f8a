#pragma once

#include "transfer/TransferTaskItem.h"
#include "transfer/TransferWalkFrame.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

enum TransferTaskKind : uint8_t { DownloadTask = 0, UploadTask = 1, OpenTask = 2, RemoveTask = 3 };

// One queued download, upload, removal or remote-edit download: its counters
// and the flat list of items still to do (the first is next). Owned by the
// engine's queue and touched only in the engine's thread.
struct TransferTask {
    enum Flag : uint8_t { Collecting = 0x1, Paused = 0x2 };

    explicit TransferTask(TransferTaskKind kind);

    bool isPaused() const { return (flags & Paused) != 0; }
    bool isCollecting() const { return (flags & Collecting) != 0; }
    TransferTaskItem& addItem(int32_t type, const QString& path, const QString& localPath, int64_t size,
        int32_t mode = -1);

    uint8_t flags = Collecting;
    bool useDefaultEditor = false;
    bool queued = false;
    QString uuid;
    TransferTaskKind kind;
    int32_t lastPercent = 0;
    int32_t itemCount = 0;
    int32_t failedCount = 0;
    int32_t successCount = 0;
    int32_t currentType = 0;
    // failedCount when lastFailure was last brought up to date.
    int32_t failuresSeen = 0;
    int64_t totalSize = 0;
    int64_t doneSize = 0;
    int64_t sampleSize = 0;
    int64_t sampleTime = 0;
    int64_t startTime = 0;
    QString currentName;
    // What the back end said when an item last failed: shown with the count.
    QString lastFailure;
    // The failed items, each with its reason, up to kListedFailures of them;
    // a folder that could not be made stands for what it holds.
    QStringList failures;
    static constexpr int kListedFailures = 200;
    QString startText;
    QString targetDirectory;
    // The local folder nothing of a download may leave (canonical); empty
    // for other kinds.
    QString confinement;
    // The links this download made: a server that lists a name twice, as a
    // link and as a folder, would have the folder's files written through
    // the link.
    QSet<QString> madeLinks;
    // Remote-edit downloads: the remote folder the file was taken from, so
    // that an upload goes back there and nowhere else.
    QString remoteDirectory;
    std::deque<std::unique_ptr<TransferTaskItem>> items;
    // The folders of a download or remove walk still to go through, the
    // innermost last; the task's items wait until it is empty.
    std::vector<TransferWalkFrame> walk;
    // Whether the walk said it left out what lies too deep.
    bool walkLimitTold = false;
    // When the walk last reported its count (ms since the epoch).
    int64_t walkReportTime = 0;
    QString queuedDirectory;
    // When the current item last moved a byte (ms since the epoch; 0 when
    // it has not started or was just resumed), and whether the task is
    // shown stalled for want of an answer.
    int64_t lastMoveTime = 0;
    bool stalled = false;
};
