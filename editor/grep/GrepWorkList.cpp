#include "editor/grep/GrepWorkList.h"

#include "editor/grep/GrepWorkItem.h"

#include <QDir>

#include <algorithm>

namespace {

// Files a walker hands over at once: one lock and one wake for many.
constexpr size_t kPublishBatch = 32;

} // namespace

GrepWorkList::GrepWorkList(const QSet<QString>& openDocuments)
    : openDocuments_([&] {
        QSet<QString> keys;
        for (const QString& path : openDocuments)
            keys.insert(openInViewKey(path));
        return keys;
    }())
{
}

GrepWorkList::~GrepWorkList() = default;

QString GrepWorkList::openInViewKey(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower();
}

void GrepWorkList::reset(int64_t minimumSize)
{
    std::lock_guard<std::mutex> lock(mutex_);
    minimumSize_ = minimumSize;
    walkDone_ = false;
    items_.clear();
    next_ = 0;
    claimed_.clear();
    staged_.clear();
}

bool GrepWorkList::isOpenInView(const QString& path) const
{
    return !openDocuments_.isEmpty() && openDocuments_.contains(openInViewKey(path));
}

void GrepWorkList::addFile(const QString& path, int64_t size)
{
    if (size >= 0 && size < minimumSize_ && !isOpenInView(path))
        return;
    auto item = std::make_unique<GrepWorkItem>();
    item->size = size;
    item->path = QDir::toNativeSeparators(path);
    staged_.push_back(std::move(item));
    if (staged_.size() >= kPublishBatch)
        publish();
}

size_t GrepWorkList::publishLocked()
{
    const size_t count = staged_.size();
    for (auto& item : staged_)
        items_.push_back(std::move(item));
    staged_.clear();
    return std::min(count, idleScanners_);
}

void GrepWorkList::wakeScanners(size_t count)
{
    if (count > 1)
        workAvailable_.notify_all();
    else if (count == 1)
        workAvailable_.notify_one();
}

void GrepWorkList::publish()
{
    if (staged_.empty())
        return;
    size_t wakes = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakes = publishLocked();
    }
    wakeScanners(wakes);
}

void GrepWorkList::finishWalk()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        publishLocked();
        walkDone_ = true;
    }
    workAvailable_.notify_all();
    outputAvailable_.notify_all();
}

bool GrepWorkList::isWalkDone() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return walkDone_;
}

GrepWorkItem* GrepWorkList::takeNext(const std::atomic<bool>& cancel)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!(cancel || next_ < items_.size() || walkDone_)) {
        ++idleScanners_;
        workAvailable_.wait(lock);
        --idleScanners_;
    }
    if (cancel || next_ >= items_.size())
        return nullptr;
    return items_[next_++].get();
}

void GrepWorkList::appendOutput(GrepWorkItem* item, const QByteArray& text)
{
    bool ready = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        item->output += text;
        if (item->output.size() >= kOutputPiece) {
            item->state |= GrepWorkItem::OutputReady;
            ready = true;
        }
    }
    if (ready)
        outputAvailable_.notify_one();
}

void GrepWorkList::finishItem(GrepWorkItem* item)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!item->output.isEmpty())
            item->state |= GrepWorkItem::OutputReady;
        item->state |= GrepWorkItem::Processed;
        // A file without output is collected with the next one that has
        // some, or at the end: most files of a run have none, and waking
        // the collector for each cost as much as searching them.
        wake = (item->state & GrepWorkItem::OutputReady) || (walkDone_ && next_ >= items_.size());
    }
    if (wake)
        outputAvailable_.notify_one();
}

bool GrepWorkList::claimFile(uint64_t device, uint64_t inode)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return claimed_.emplace(device, inode).second;
}

bool GrepWorkList::headReady() const
{
    return !items_.empty() && (items_.front()->state & (GrepWorkItem::OutputReady | GrepWorkItem::Processed));
}

void GrepWorkList::waitForOutput(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& cancel)
{
    std::unique_lock<std::mutex> lock(mutex_);
    outputAvailable_.wait_until(lock, deadline,
                                [&] { return cancel || headReady() || (walkDone_ && items_.empty()); });
}

void GrepWorkList::takeCompleted(QByteArray& collected)
{
    std::lock_guard<std::mutex> lock(mutex_);
    while (!items_.empty()) {
        GrepWorkItem* head = items_.front().get();
        if (head->state & GrepWorkItem::OutputReady) {
            collected += head->output;
            head->output.clear();
            head->state &= ~GrepWorkItem::OutputReady;
        }
        if (!(head->state & GrepWorkItem::Processed))
            break;
        items_.pop_front();
        if (next_ > 0)
            --next_;
    }
}

bool GrepWorkList::isFinished() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return walkDone_ && items_.empty();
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
