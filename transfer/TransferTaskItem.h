#pragma once

#include <QString>

#include <cstdint>

// One entry of a task to create, copy or remove. Owned by its TransferTask.
struct TransferTaskItem {
    int32_t type = 0;      // FileSystemItem::Type
    int64_t done = 0;      // bytes moved so far: the offset of the next chunk
    int64_t size = 0;      // bytes to move (0 for directories)
    int32_t mode = -1;     // Unix mode of the source; -1 when unknown
    bool asLink = false;   // a link made again as a link, not followed
    QString localPath;     // on this machine; empty in remove tasks
    QString path;          // on the engine's file system
};
