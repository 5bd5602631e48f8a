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
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower();
}

void GrepWorkList::reset(int64_t minimumSize, const ScanRules* rules)
{
    std::lock_guard<std::mutex> lock(mutex_);
    minimumSize_ = minimumSize;
    rules_ = rules;
    walkDone_ = false;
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
    std::vector<std::unique_ptr<GrepWorkItem>> files;
    files.push_back(std::make_unique<GrepWorkItem>());
    files.back()->size = size;
    files.back()->path = QDir::toNativeSeparators(path);
    std::unique_lock<std::mutex> lock(mutex_);
    queueFilesLocked(&root_, files);
    wakeOneIfWork(lock);
}

void GrepWorkList::addFolder(const QString& path)
{
    auto folder = std::make_unique<GrepFolder>();
    folder->parent = &root_;
    folder->systemPath = QFile::encodeName(path);
    folder->path = path == QLatin1String("/") ? QString() : path;
    std::unique_lock<std::mutex> lock(mutex_);
    folders_.push_back(folder.get());
    ++unlisted_;
    root_.entries.push_back({nullptr, std::move(folder)});
    wakeOneIfWork(lock);
}

void GrepWorkList::finishTargets()
{
    std::unique_lock<std::mutex> lock(mutex_);
    root_.listed = true;
    folderDoneLocked(lock);
}

bool GrepWorkList::isWalkDone() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return walkDone_;
}

void GrepWorkList::queueFilesLocked(GrepFolder* folder, std::vector<std::unique_ptr<GrepWorkItem>>& files)
{
    for (auto& file : files) {
        files_.push_back(file.get());
        folder->entries.push_back({std::move(file), nullptr});
    }
    unfinished_ += files.size();
    files.clear();
}

void GrepWorkList::addListedFiles(GrepFolder* folder, std::vector<std::unique_ptr<GrepWorkItem>>& files)
{
    if (files.empty())
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    queueFilesLocked(folder, files);
    wakeOneIfWork(lock);
}

void GrepWorkList::finishFolder(GrepFolder* folder, std::vector<std::unique_ptr<GrepWorkItem>>& files,
                                std::vector<std::unique_ptr<GrepFolder>>& subfolders)
{
    std::unique_lock<std::mutex> lock(mutex_);
    queueFilesLocked(folder, files);
    // Queued last to first, so that the first is listed next.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
        folders_.push_back(it->get());
    unlisted_ += subfolders.size();
    for (auto& subfolder : subfolders)
        folder->entries.push_back({nullptr, std::move(subfolder)});
    subfolders.clear();
    folder->listed = true;
    if (folder == awaited_ && outputWaiting_ > 0)
        collectable_ = true;
    folderDoneLocked(lock);
}

void GrepWorkList::folderDoneLocked(std::unique_lock<std::mutex>& lock)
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

void GrepWorkList::wakeOneIfWork(std::unique_lock<std::mutex>& lock)
{
    const bool wake = idleScanners_ > 0 && !(files_.empty() && folders_.empty());
    lock.unlock();
    if (wake)
        workAvailable_.notify_one();
}

GrepWorkList::Task GrepWorkList::takeNext(const std::atomic<bool>& cancel, const Task& done)
{
    std::unique_lock<std::mutex> lock(mutex_);
    bool wakeCollector = false;
    for (int i = 0; i < done.fileCount; ++i)
        wakeCollector = finishItemLocked(done.files[i]) || wakeCollector;
    if (wakeCollector) {
        // Rare: most files have no output, and the collector waits for few.
        lock.unlock();
        outputAvailable_.notify_one();
        lock.lock();
    }
    while (!(cancel || !files_.empty() || !folders_.empty() || walkDone_)) {
        ++idleScanners_;
        workAvailable_.wait(lock);
        --idleScanners_;
    }
    Task task;
    if (cancel)
        return task;
    if (!folders_.empty() && (files_.size() < kFilesAhead || files_.empty())) {
        task.folder = folders_.back();
        folders_.pop_back();
    } else if (!files_.empty()) {
        // A share small enough that the scanners end together.
        const size_t share = std::clamp<size_t>(files_.size() / (4 * kFilesAtOnce), 1, kFilesAtOnce);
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

GrepFolder* GrepWorkList::takeFolder()
{
    std::lock_guard<std::mutex> lock(mutex_);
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
        std::lock_guard<std::mutex> lock(mutex_);
        item->output += text;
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
    std::lock_guard<std::mutex> lock(mutex_);
    return claimed_.emplace(device, inode).second;
}

void GrepWorkList::waitForOutput(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& cancel)
{
    std::unique_lock<std::mutex> lock(mutex_);
    outputAvailable_.wait_until(lock, deadline, [&] { return cancel || collectable_ || cursor_.empty(); });
}

void GrepWorkList::takeCompleted(QByteArray& collected)
{
    std::lock_guard<std::mutex> lock(mutex_);
    collectable_ = false;
    awaited_ = nullptr;
    while (!cursor_.empty()) {
        Frame& top = cursor_.back();
        GrepFolder* folder = top.folder;
        if (top.index < folder->entries.size()) {
            GrepFolder::Entry& entry = folder->entries[top.index];
            if (entry.folder) {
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
            entry.file.reset();
            ++top.index;
            continue;
        }
        if (!folder->listed) {
            awaited_ = folder;
            return;
        }
        cursor_.pop_back();
        if (!cursor_.empty()) {
            Frame& parent = cursor_.back();
            parent.folder->entries[parent.index].folder.reset();
            ++parent.index;
        }
    }
}

bool GrepWorkList::isFinished() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cursor_.empty();
}

void GrepWorkList::wake()
{
    {
        // Taken so that no waiter is between its test and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    workAvailable_.notify_all();
    outputAvailable_.notify_all();
}
