#pragma once

#include "transfer/FileSystemItem.h"

#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>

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

    // Puts the entries in the order of their paths. A download lands as its
    // name plus ".part" before it takes its name, so a name must come before
    // the same name with ".part" added: in the other order the first file,
    // whole, is written over by the second's landing and renamed away. A name
    // comes before every longer name it begins.
    void sortEntries()
    {
        std::stable_sort(entries.begin(), entries.end(),
            [](const QPair<QString, FileSystemItem>& a, const QPair<QString, FileSystemItem>& b) {
                return a.first < b.first;
            });
    }
};
