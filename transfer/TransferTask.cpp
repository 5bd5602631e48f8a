/*
 * Gives a new task its own uuid and appends items, keeping the task's counters in step with the
 * list.
 */
#include "transfer/TransferTask.h"

#include <QUuid>

TransferTask::TransferTask(TransferTaskKind kind)
    : uuid(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , kind(kind)
{
}

TransferTaskItem& TransferTask::addItem(
    int32_t type, const QString& path, const QString& localPath, int64_t size, int32_t mode)
{
    auto item = std::make_unique<TransferTaskItem>();
    item->type = type;
    item->path = path;
    item->localPath = localPath;
    item->size = size;
    item->mode = mode;
    items.push_back(std::move(item));
    ++itemCount;
    // A negative size adds nothing: 100, -1 and 50 total 150.
    totalSize += size > 0 ? size : 0;
    return *items.back();
}
