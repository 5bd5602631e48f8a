/*
 * Lists folders in the background, so that entries() can answer at once however slow the disk is.
 * It returns what is known for a folder and filter, and starts a thread when there is no listing
 * yet or the finished one is too old. The thread fills a shared Job in batches, then sorts it and
 * builds its name keys. Meanwhile poll() watches the jobs on a timer and emits updated() when a
 * list changes size, the cue to call entries() again. The job map has no lock, so these calls
 * belong on the GUI thread; listNow() is the blocking way.
 */
#include "filer/FolderListing.h"

#include "filer/AddressNameKeys.h"
#include "widgets/FuzzyMatcher.h"

#include <QDateTime>
#include <QDirIterator>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {
// Counted from the start of a listing, not from its end.
constexpr qint64 kListingLifetimeMs = 3000;
constexpr int kListingBatch = 512;

// Puts a listing in name order, ignoring case and then as written; the paths
// and the folder flags (when there are any) follow their names.
void sortListingByName(QStringList& paths, QStringList& names, QVector<bool>* folders)
{
    // Sorts positions rather than names, so one order can be applied to each parallel list: "b",
    // "A", "a" gives 1, 2, 0, that is "A", "a", "b".
    std::vector<int> order(static_cast<size_t>(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&names](int a, int b) {
        const int compared = names[a].compare(names[b], Qt::CaseInsensitive);
        return compared != 0 ? compared < 0 : names[a] < names[b];
    });
    QStringList sortedPaths;
    QStringList sortedNames;
    QVector<bool> sortedFolders;
    sortedPaths.reserve(paths.size());
    sortedNames.reserve(names.size());
    if (folders)
        sortedFolders.reserve(folders->size());
    for (const int i : order) {
        sortedPaths.append(paths[i]);
        sortedNames.append(names[i]);
        if (folders)
            sortedFolders.append(folders->at(i));
    }
    paths.swap(sortedPaths);
    names.swap(sortedNames);
    if (folders)
        folders->swap(sortedFolders);
}
} // namespace

// One listing, owned jointly by the map and its thread, so it outlives whichever lets go first.
// The lists are parallel: index i means the same entry in each.
struct FolderListing::Job {
    std::mutex mutex;
    QStringList entries; // guarded by mutex
    QStringList names; // guarded by mutex
    QVector<bool> folders; // guarded by mutex
    std::shared_ptr<const AddressNameKeys> keys; // guarded by mutex
    QStringList previous; // GUI thread: the stale listing this one replaces
    QStringList previousNames;
    QVector<bool> previousFolders;
    std::shared_ptr<const AddressNameKeys> previousKeys;
    // Set last by the thread, when the lists and keys are in place.
    std::atomic<bool> done{false};
    // Looked at between entries; it cannot interrupt a read that is already stuck.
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

QStringList FolderListing::listNow(const QString& folder, QDir::Filters filter, QStringList* names)
{
    // Reads the whole folder on the calling thread, with no cache.
    QStringList paths;
    QStringList listedNames;
    QDirIterator it(folder, filter);
    while (it.hasNext()) {
        paths.append(QDir::toNativeSeparators(it.next()));
        listedNames.append(it.fileName());
    }
    sortListingByName(paths, listedNames, nullptr);
    if (names)
        *names = listedNames;
    return paths;
}

QStringList FolderListing::entries(const QString& folder, QDir::Filters filter, QStringList* names,
                                   std::shared_ptr<const AddressNameKeys>* keys, QVector<bool>* folders)
{
    // The filter is part of the key, as the same folder lists differently under another one:
    // "3|/srv" and "1|/srv" are separate jobs.
    const QString key = QString::number(static_cast<int>(filter)) + QLatin1Char('|') + folder;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        // The requested key is spared because its old list still serves as the stale answer.
        // Unfinished jobs stay too, or asking again would start a second thread on the same slow
        // folder.
        if (it.key() != key && it.value()->done && now - it.value()->startedAt > kListingLifetimeMs)
            it = jobs_.erase(it);
        else
            ++it;
    }
    std::shared_ptr<Job> job = jobs_.value(key);
    QStringList result;
    QStringList resultNames;
    QVector<bool> resultFolders;
    std::shared_ptr<const AddressNameKeys> resultKeys;
    if (job) {
        std::lock_guard<std::mutex> lock(job->mutex);
        result = job->entries;
        resultNames = job->names;
        resultFolders = job->folders;
        resultKeys = job->keys;
    }
    // Until a fresh listing has caught up, the stale one answers: the list
    // must not shrink while it is made again.
    if (job && !job->done && result.size() < job->previous.size()) {
        // With 1000 old entries and 512 fresh ones the old 1000 are returned. Once the job is done
        // its own list counts, even if shorter. The lists switch together to stay parallel.
        result = job->previous;
        resultNames = job->previousNames;
        resultFolders = job->previousFolders;
        resultKeys = job->previousKeys;
    }
    if (names)
        *names = resultNames;
    if (folders)
        *folders = resultFolders;
    // Null while the keys are not built, so callers must be ready for that.
    if (keys)
        *keys = resultKeys;
    // An unfinished job is never stale, however old: a hanging mount costs one thread per key, not
    // one per call.
    const bool stale = job && job->done && now - job->startedAt > kListingLifetimeMs;
    if (job && !stale)
        return result;

    auto fresh = std::make_shared<Job>();
    fresh->startedAt = now;
    // What was just answered becomes the fallback for the new job.
    fresh->previous = result;
    fresh->previousNames = resultNames;
    fresh->previousFolders = resultFolders;
    fresh->previousKeys = resultKeys;
    jobs_.insert(key, fresh);
    // Captures the job and copies of the arguments but not `this`, so the detached thread can
    // outlive the FolderListing.
    std::thread([fresh, folder, filter] {
        QDirIterator it(folder, filter);
        QStringList batch;
        QStringList batchNames;
        QVector<bool> batchFolders;
        while (!fresh->abandoned && it.hasNext()) {
            batch.append(QDir::toNativeSeparators(it.next()));
            batchNames.append(it.fileName());
            // Known from the listing itself for all but links.
            batchFolders.append(it.fileInfo().isDir());
            // Batches keep the lock rare and short while long folders still show early.
            if (batch.size() >= kListingBatch) {
                std::lock_guard<std::mutex> lock(fresh->mutex);
                fresh->entries += batch;
                fresh->names += batchNames;
                fresh->folders += batchFolders;
                batch.clear();
                batchNames.clear();
                batchFolders.clear();
            }
        }
        // Put in name order off the lock: the GUI thread reads the listing
        // so far meanwhile, and takes the whole one in order at once.
        QStringList allEntries;
        QStringList allNames;
        QVector<bool> allFolders;
        {
            // Adds the last batch, below 512 entries, which the loop did not publish.
            std::lock_guard<std::mutex> lock(fresh->mutex);
            allEntries = fresh->entries + batch;
            allNames = fresh->names + batchNames;
            allFolders = fresh->folders + batchFolders;
        }
        sortListingByName(allEntries, allNames, &allFolders);
        {
            std::lock_guard<std::mutex> lock(fresh->mutex);
            fresh->entries = allEntries;
            fresh->names = allNames;
            fresh->folders = allFolders;
        }
        // Built after the sorted list is published, so names appear without waiting for the keys.
        // They follow the sorted order, and are skipped when nobody is left to read them.
        if (!fresh->abandoned) {
            auto keys = std::make_shared<const AddressNameKeys>(
                allNames, FuzzyMatcher(QDir::toNativeSeparators(folder).toStdString(), FuzzyMatcher::FuzzyDefault));
            std::lock_guard<std::mutex> lock(fresh->mutex);
            fresh->keys = std::move(keys);
        }
        fresh->done = true;
    }).detach();
    pollTimer_->start();
    // Empty on the first request for a folder; the entries follow through updated().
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
        // `seen` starts at 0, so a fresh job counts as grown with its first batch.
        if (size != job->seen) {
            job->seen = size;
            grew = true;
        }
        if (!job->done)
            pending = true;
    }
    // The timer rests when no job is running; entries() starts it again with the next thread.
    if (!pending)
        pollTimer_->stop();
    // Emitted after the loop, once for all jobs: a receiver may call entries(), which adds to and
    // erases from the map walked above.
    if (grew)
        emit updated();
}
