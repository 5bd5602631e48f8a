#pragma once

#include "transfer/FileSystemItem.h"

#include <QList>
#include <QPair>
#include <QString>

// One folder of a download or remove walk still being gone through: its
// entries once listed, the next one to take, and where a download puts them.
// Owned by its TransferTask; the walk goes a folder at a time between the
// runner's other steps.
struct TransferWalkFrame {
    QString folder;  // on the engine's file system; empty for the request's own paths
    QString target;  // downloads: the local folder the entries go into, ending in "/"
    int depth = 0;   // folders between the request's own paths and these entries
    bool listed = false;
    QList<QPair<QString, FileSystemItem>> entries; // path and entry
    int next = 0;
};
