#pragma once

#include <atomic>

class GrepWorkList;
struct GrepFolder;

// The listing of one folder of a find-in-files walk, by whichever thread
// took it from the work list: its files go to the scanners, its subfolders
// back to the list. Folders are opened by handle-walked paths, so paths of
// any length are walked. Links are followed, but never into a folder that
// holds the link (the device and inode of every folder on the way down are
// compared), and what lies beyond a link is marked so; pipes, sockets and
// devices are left alone, and a folder that cannot be read is skipped
// without a word.
namespace FolderListing {

void list(GrepWorkList& workList, GrepFolder* folder, const std::atomic<bool>& cancel);

} // namespace FolderListing
