/*
 * Shares out the folders and files of a run among scanner threads and hands their output on in the
 * order of the folder tree, whatever order the work ends in. addFile and addFolder fill the root,
 * and finishTargets closes it. Scanners take tasks with takeNext, which also reports the files of
 * the task before; finishFolder adds what a listing found. The collector waits in waitForOutput
 * and gathers with takeCompleted until isFinished. One spin lock guards the queues, counts and
 * cursor, with one condition variable for scanners and one for the collector.
 */
#include "editor/grep/GrepWorkList.h"

#include "editor/grep/GrepWorkItem.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// Files queued ahead of the scanners below which a scanner lists a folder
// rather than search a file: the walk keeps ahead of the search without
// listing a huge tree whole before the first results.
constexpr size_t kFilesAhead = 256;

} // namespace

GrepWorkList::GrepWorkList(const QSet<QString>& openDocuments)
    : openDocuments_([&] {
        QSet<QString> keys;
        for (const QString& path : openDocuments)
            keys.insert(openInViewKey(path));
        return keys;
    }())
{
    cursor_.push_back({&root_, 0});
}

GrepWorkList::~GrepWorkList() = default;

QString GrepWorkList::openInViewKey(const QString& path)
{
    // Makes different spellings of a path compare equal: /a/../B.txt and /b.txt share the key
    // /b.txt.
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower();
}

void GrepWorkList::reset(int64_t minimumSize, const ScanRules* rules)
{
    std::lock_guard<SpinLock> lock(lock_);
    minimumSize_ = minimumSize;
    rules_ = rules;
    walkDone_ = false;
    // The root counts as unlisted until finishTargets, so the walk cannot end while start places
    // are still being added.
    unlisted_ = 1;
    root_.entries.clear();
    root_.listed = false;
    files_.clear();
    folders_.clear();
    cursor_.assign(1, {&root_, 0});
    awaited_ = nullptr;
    collectable_ = false;
    outputWaiting_ = 0;
    unfinished_ = 0;
    claimed_.clear();
    chosenFolders_.clear();
    chosenFiles_.clear();
}

// Folders are kept with a closing slash, so that /src does not take in /src2/a.txt when
// isInChosenPlaces compares prefixes.
void GrepWorkList::addChosenPlace(const QString& realPath, bool folder)
{
    if (realPath.isEmpty())
        return;
    std::lock_guard<SpinLock> lock(lock_);
    if (!folder)
        chosenFiles_.append(realPath);
    else
        chosenFolders_.append(realPath.endsWith(QLatin1Char('/')) ? realPath : realPath + QLatin1Char('/'));
}

bool GrepWorkList::isInChosenPlaces(const QString& realPath) const
{
    if (realPath.isEmpty())
        return false;
    std::lock_guard<SpinLock> lock(lock_);
    if (chosenFiles_.contains(realPath))
        return true;
    return std::any_of(chosenFolders_.begin(), chosenFolders_.end(),
                       [&realPath](const QString& folder) { return realPath.startsWith(folder); });
}

bool GrepWorkList::isOpenInView(const QString& path) const
{
    return !openDocuments_.isEmpty() && openDocuments_.contains(openInViewKey(path));
}

bool GrepWorkList::isWanted(const QString& path, int64_t size) const
{
    return size < 0 || size >= minimumSize_ || isOpenInView(path);
}

void GrepWorkList::addFile(const QString& path, int64_t size)
{
    if (!isWanted(path, size))
        return;
    auto file = std::make_unique<GrepWorkItem>();
    file->size = size;
    file->path = QDir::toNativeSeparators(path);
    std::unique_lock<SpinLock> lock(lock_);
    root_.entries.push_back({std::move(file), nullptr});
    queueFilesLocked(&root_, root_.entries.size() - 1, root_.entries.size());
    wakeOneIfWork(lock);
}

void GrepWorkList::addFolder(const QString& path)
{
    auto folder = std::make_unique<GrepFolder>();
    folder->parent = &root_;
    folder->systemPath = QFile::encodeName(path);
    folder->path = path == QLatin1String("/") ? QString() : path;
    std::unique_lock<SpinLock> lock(lock_);
    folders_.push_back(folder.get());
    ++unlisted_;
    root_.entries.push_back({nullptr, std::move(folder)});
    wakeOneIfWork(lock);
}

void GrepWorkList::finishTargets()
{
    std::unique_lock<SpinLock> lock(lock_);
    root_.listed = true;
    folderDoneLocked(lock);
}

bool GrepWorkList::isWalkDone() const
{
    std::lock_guard<SpinLock> lock(lock_);
    return walkDone_;
}

// The lock must be held, and the range may hold file entries only. The queue keeps plain pointers;
// they stay valid when entries grows, as each item has its own allocation.
void GrepWorkList::queueFilesLocked(GrepFolder* folder, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        files_.push_back(folder->entries[i].file.get());
    unfinished_ += to - from;
}

void GrepWorkList::addListedFiles(GrepFolder* folder, std::vector<std::unique_ptr<GrepWorkItem>>& files)
{
    if (files.empty())
        return;
    // The entries are the lister's own until the folder is listed: they grow outside the lock.
    const size_t from = folder->entries.size();
    for (auto& file : files)
        folder->entries.push_back({std::move(file), nullptr});
    files.clear();
    std::unique_lock<SpinLock> lock(lock_);
    queueFilesLocked(folder, from, folder->entries.size());
    wakeOneIfWork(lock);
}

// Ends a listing: leftover files go in before the subfolders, which fixes their place in the
// results. Once listed is set the collector may read and free entries, so the lister must not
// touch the folder again.
void GrepWorkList::finishFolder(GrepFolder* folder, std::vector<std::unique_ptr<GrepWorkItem>>& files,
                                std::vector<std::unique_ptr<GrepFolder>>& subfolders)
{
    const size_t from = folder->entries.size();
    for (auto& file : files)
        folder->entries.push_back({std::move(file), nullptr});
    files.clear();
    const size_t firstFolder = folder->entries.size();
    for (auto& subfolder : subfolders)
        folder->entries.push_back({nullptr, std::move(subfolder)});
    subfolders.clear();
    std::unique_lock<SpinLock> lock(lock_);
    queueFilesLocked(folder, from, firstFolder);
    // Queued last to first, so that the first is listed next.
    for (size_t i = folder->entries.size(); i > firstFolder; --i)
        folders_.push_back(folder->entries[i - 1].folder.get());
    // Added before folderDoneLocked takes this folder off, or the count could reach zero with
    // subfolders still to list.
    unlisted_ += folder->entries.size() - firstFolder;
    folder->listed = true;
    if (folder == awaited_ && outputWaiting_ > 0)
        collectable_ = true;
    folderDoneLocked(lock);
}

// Returns with the lock released. The last folder ends the walk and wakes all waiters, so that
// idle scanners can leave; with no file unfinished there is no later finishItemLocked to wake the
// collector, so it is done here.
void GrepWorkList::folderDoneLocked(std::unique_lock<SpinLock>& lock)
{
    if (--unlisted_ > 0) {
        const bool collect = collectable_;
        wakeOneIfWork(lock);
        if (collect)
            outputAvailable_.notify_one();
        return;
    }
    walkDone_ = true;
    if (unfinished_ == 0)
        collectable_ = true;
    lock.unlock();
    workAvailable_.notify_all();
    outputAvailable_.notify_all();
}

void GrepWorkList::wakeOneIfWork(std::unique_lock<SpinLock>& lock)
{
    const bool wake = idleScanners_ > 0 && !(files_.empty() && folders_.empty());
    lock.unlock();
    if (wake)
        workAvailable_.notify_one();
}

// Reports the files of done and takes the next task, in one hold of the lock unless the collector
// must be woken. A task with neither folder nor files tells the scanner to end.
GrepWorkList::Task GrepWorkList::takeNext(const std::atomic<bool>& cancel, const Task& done)
{
    std::unique_lock<SpinLock> lock(lock_);
    bool wakeCollector = false;
    // The call stands left of the || so that each file is reported even once a wake is due.
    for (int i = 0; i < done.fileCount; ++i)
        wakeCollector = finishItemLocked(done.files[i]) || wakeCollector;
    if (wakeCollector) {
        // Rare: most files have no output, and the collector waits for few.
        lock.unlock();
        outputAvailable_.notify_one();
        lock.lock();
    }
    // Empty queues are not the end while another scanner is still listing: its folder may bring
    // more work.
    while (!(cancel || !files_.empty() || !folders_.empty() || walkDone_)) {
        ++idleScanners_;
        workAvailable_.wait(lock);
        --idleScanners_;
    }
    Task task;
    if (cancel)
        return task;
    // The newest folder is taken first, which goes down one branch before the next; with 256 files
    // or more queued, files come first.
    if (!folders_.empty() && (files_.size() < kFilesAhead || files_.empty())) {
        task.folder = folders_.back();
        folders_.pop_back();
    } else if (!files_.empty()) {
        // A share small enough that the scanners end together.
        const size_t share = std::clamp<size_t>(files_.size() / kFilesAtOnce, 1, kFilesAtOnce);
        for (; static_cast<size_t>(task.fileCount) < share; ++task.fileCount) {
            task.files[task.fileCount] = files_.front();
            files_.pop_front();
        }
    } else {
        return task;
    }
    wakeOneIfWork(lock);
    return task;
}

// Does not wait: null says that no folder is queued now, not that the walk is over.
GrepFolder* GrepWorkList::takeFolder()
{
    std::lock_guard<SpinLock> lock(lock_);
    if (folders_.empty())
        return nullptr;
    GrepFolder* folder = folders_.back();
    folders_.pop_back();
    return folder;
}

void GrepWorkList::appendOutput(GrepWorkItem* item, const QByteArray& text)
{
    bool wake = false;
    {
        std::lock_guard<SpinLock> lock(lock_);
        item->output += text;
        // Smaller output stays unannounced until it grows or the file ends. The flag makes
        // outputWaiting_ count files, not pieces.
        if (item->output.size() >= kOutputPiece && !(item->state & GrepWorkItem::OutputReady)) {
            item->state |= GrepWorkItem::OutputReady;
            ++outputWaiting_;
            wake = item == awaited_;
            collectable_ = collectable_ || wake;
        }
    }
    if (wake)
        outputAvailable_.notify_one();
}

bool GrepWorkList::finishItemLocked(GrepWorkItem* item)
{
    if (!item->output.isEmpty() && !(item->state & GrepWorkItem::OutputReady)) {
        item->state |= GrepWorkItem::OutputReady;
        ++outputWaiting_;
    }
    item->state |= GrepWorkItem::Processed;
    --unfinished_;
    // Most files of a run have no output, and waking the collector for
    // each cost as much as searching them: it wakes when the file it waits
    // for is done and output waits behind it, and at the end.
    const bool wake = (item == awaited_ && outputWaiting_ > 0) || (walkDone_ && unfinished_ == 0);
    collectable_ = collectable_ || wake;
    return wake;
}

bool GrepWorkList::claimFile(uint64_t device, uint64_t inode)
{
    std::lock_guard<SpinLock> lock(lock_);
    return claimed_.emplace(device, inode).second;
}

void GrepWorkList::waitForOutput(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& cancel)
{
    std::unique_lock<SpinLock> lock(lock_);
    outputAvailable_.wait_until(lock, deadline, [&] { return cancel || collectable_ || cursor_.empty(); });
}

// Walks the tree depth first with a stack of folder and index. With files a and b and then folder
// d in the root, a finished and b running, it takes a's output and what b has ready, then waits on
// b; output from d stays until b is done.
void GrepWorkList::takeCompleted(QByteArray& collected)
{
    // What the collector has passed is freed once the lock is let go.
    std::vector<std::unique_ptr<GrepWorkItem>> passedFiles;
    std::vector<std::unique_ptr<GrepFolder>> passedFolders;
    // Declared after the two lists, so it is released before they free their contents.
    std::lock_guard<SpinLock> lock(lock_);
    collectable_ = false;
    awaited_ = nullptr;
    while (!cursor_.empty()) {
        Frame& top = cursor_.back();
        GrepFolder* folder = top.folder;
        // Until then its lister may still be adding entries.
        if (!folder->listed) {
            awaited_ = folder;
            return;
        }
        if (top.index < folder->entries.size()) {
            GrepFolder::Entry& entry = folder->entries[top.index];
            if (entry.folder) {
                // The push may move the frames, so top must not be used after it. The index stays
                // on the subfolder until its frame is popped, which is how the parent finds the
                // node to free.
                cursor_.push_back({entry.folder.get(), 0});
                continue;
            }
            GrepWorkItem* head = entry.file.get();
            if (head->state & GrepWorkItem::OutputReady) {
                collected += head->output;
                head->output.clear();
                head->state &= ~GrepWorkItem::OutputReady;
                --outputWaiting_;
            }
            if (!(head->state & GrepWorkItem::Processed)) {
                awaited_ = head;
                return;
            }
            passedFiles.push_back(std::move(entry.file));
            ++top.index;
            continue;
        }
        cursor_.pop_back();
        if (!cursor_.empty()) {
            Frame& parent = cursor_.back();
            passedFolders.push_back(std::move(parent.folder->entries[parent.index].folder));
            ++parent.index;
        }
    }
}

bool GrepWorkList::isFinished() const
{
    std::lock_guard<SpinLock> lock(lock_);
    return cursor_.empty();
}

// A stop flag must be set before this call, as the waiters test it when they wake.
void GrepWorkList::wake()
{
    {
        // Taken so that no waiter is between its test and its wait.
        std::lock_guard<SpinLock> lock(lock_);
    }
    workAvailable_.notify_all();
    outputAvailable_.notify_all();
}
