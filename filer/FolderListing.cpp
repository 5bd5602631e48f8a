#include "filer/FolderListing.h"

#include <QDateTime>
#include <QDirIterator>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

namespace {
constexpr qint64 kListingLifetimeMs = 3000;
constexpr int kListingBatch = 512;
} // namespace

struct FolderListing::Job {
    std::mutex mutex;
    QStringList entries; // guarded by mutex
    QStringList previous; // GUI thread: the stale listing this one replaces
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    qint64 startedAt = 0;
    int seen = 0; // GUI thread: entries already reported
};

FolderListing::FolderListing(QObject* parent)
    : QObject(parent)
{
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(30);
    connect(pollTimer_, &QTimer::timeout, this, &FolderListing::poll);
}

FolderListing::~FolderListing()
{
    // A thread stuck on a dead mount keeps its job alive and ends on its own.
    for (const std::shared_ptr<Job>& job : jobs_)
        job->abandoned = true;
}

QStringList FolderListing::listNow(const QString& folder, QDir::Filters filter)
{
    QStringList paths;
    QDirIterator it(folder, filter);
    while (it.hasNext())
        paths.append(QDir::toNativeSeparators(it.next()));
    return paths;
}

QStringList FolderListing::entries(const QString& folder, QDir::Filters filter)
{
    const QString key = QString::number(static_cast<int>(filter)) + QLatin1Char('|') + folder;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it.key() != key && it.value()->done && now - it.value()->startedAt > kListingLifetimeMs)
            it = jobs_.erase(it);
        else
            ++it;
    }
    std::shared_ptr<Job> job = jobs_.value(key);
    QStringList result;
    if (job) {
        std::lock_guard<std::mutex> lock(job->mutex);
        result = job->entries;
    }
    // Until a fresh listing has caught up, the stale one answers: the list
    // must not shrink while it is made again.
    if (job && !job->done && result.size() < job->previous.size())
        result = job->previous;
    const bool stale = job && job->done && now - job->startedAt > kListingLifetimeMs;
    if (job && !stale)
        return result;

    auto fresh = std::make_shared<Job>();
    fresh->startedAt = now;
    fresh->previous = result;
    jobs_.insert(key, fresh);
    std::thread([fresh, folder, filter] {
        QDirIterator it(folder, filter);
        QStringList batch;
        while (!fresh->abandoned && it.hasNext()) {
            batch.append(QDir::toNativeSeparators(it.next()));
            if (batch.size() >= kListingBatch) {
                std::lock_guard<std::mutex> lock(fresh->mutex);
                fresh->entries += batch;
                batch.clear();
            }
        }
        {
            std::lock_guard<std::mutex> lock(fresh->mutex);
            fresh->entries += batch;
        }
        fresh->done = true;
    }).detach();
    pollTimer_->start();
    return result;
}

void FolderListing::poll()
{
    bool pending = false;
    bool grew = false;
    for (const std::shared_ptr<Job>& job : jobs_) {
        int size = 0;
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            size = job->entries.size();
        }
        if (size != job->seen) {
            job->seen = size;
            grew = true;
        }
        if (!job->done)
            pending = true;
    }
    if (!pending)
        pollTimer_->stop();
    if (grew)
        emit updated();
}
