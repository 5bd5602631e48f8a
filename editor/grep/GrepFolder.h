#pragma once

#include "editor/grep/GrepWorkItem.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One folder of a find-in-files walk as a node of the walk's tree: its
// files in listing order, then its subfolders in listing order. The tree
// fixes the order results are handed on in, whichever thread lists or
// searches what. The root node holds the run's start files and folders.
//
// Entries are added by the one thread that lists the folder (no one else
// reads them before it is listed), and listed is set under the work list's
// lock; the collector reads them once the folder is listed, under the same
// lock, and frees what it has passed. A node outlives the listing of its
// subfolders, so they may read their parents' identities.
struct GrepFolder {
    struct Entry {
        std::unique_ptr<GrepWorkItem> file;
        std::unique_ptr<GrepFolder> folder;
    };

    // Null for the root.
    GrepFolder* parent = nullptr;
    // The path as the system takes it, for opening the folder.
    QByteArray systemPath;
    // The path as results show it, without a trailing slash (empty for "/").
    QString path;
    // Device and inode, once the folder is open.
    uint64_t device = 0;
    uint64_t inode = 0;
    bool listed = false;
    // A link was followed on the way down from the start folder: the folder
    // may really lie outside it.
    bool throughLink = false;
    std::vector<Entry> entries;
};
