/*
 * Turns change notifications and polling results into a fileChanged signal once a change has
 * settled. A notification adds a poll entry in the Settling state; run() compares that entry with
 * the disk pass by pass, then marks it Reported and emits. The entry then stays silent until
 * updatePathEntry() drops it or returns it to Polled, or removePath() deletes it. Both threads
 * share the entries under lock_: run() holds the read lock for a whole pass, and addPollEntry()
 * and removePath() raise writerWaiting_ first to cut that pass short.
 */
#include "app/FileWatcher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/stat.h>

namespace {

// A settling change is reported once the file has not been modified for this long
// and kept its size between two passes, or once it has kept changing this long.
constexpr int64_t quietAgeMs = 800;
constexpr int64_t maximumDriftMs = 60000;
constexpr int fastPollMs = 400;
constexpr int slowPollMs = 1000;

QString nativeForm(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Poll entries are keyed with forward slashes, while the system watcher and directoryCounts_ take
// the native form; on Unix both conversions leave the path unchanged.
QString keyForm(const QString& path)
{
    return QDir::fromNativeSeparators(path);
}

} // namespace

FileWatcher::FileWatcher(QObject* parent)
    : QThread(parent)
    , watcher_(new QFileSystemWatcher(this))
{
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatcher::directoryChanged);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatcher::onToolkitFileChanged);
}

FileWatcher::~FileWatcher()
{
    // run() uses the members below, so it must have returned before they are destroyed.
    requestInterruption();
    wait();
}

void FileWatcher::onToolkitFileChanged(const QString& path)
{
    addPollEntry(path, true, Settling);
    // The system watches a file once, however many paths reach it, and names
    // only one of them: every other watched path to that file changed too.
    struct stat changed;
    // A path that is already gone has no inode to compare, so only its own entry is added.
    if (::stat(QFile::encodeName(path).constData(), &changed) != 0)
        return;
    for (const QString& other : watcher_->files()) {
        struct stat info;
        if (other != path && ::stat(QFile::encodeName(other).constData(), &info) == 0 &&
            info.st_dev == changed.st_dev && info.st_ino == changed.st_ino)
            addPollEntry(other, true, Settling);
    }
}

void FileWatcher::addPath(const QString& path)
{
    const QString native = nativeForm(path);
    if (native.isEmpty())
        return;
    // Adding a path again also acknowledges a change already reported for it.
    updatePathEntry(native);
    // The toolkit also returns false for a path it already watches, so only one missing from its
    // list falls back to polling.
    if (!watcher_->addPath(native) && !watcher_->files().contains(native))
        addPollEntry(native, QFileInfo::exists(native), Polled);
}

void FileWatcher::updatePathEntry(const QString& path)
{
    const QString native = nativeForm(path);
    if (native.isEmpty())
        return;
    QWriteLocker locker(&lock_);
    const auto it = pollEntries_.find(keyForm(native));
    if (it == pollEntries_.end() || it->state != Reported)
        return;
    // While the system still watches the file its notifications report changes;
    // a file it lost (deleted and created anew) goes on being polled.
    if (watcher_->files().contains(native))
        pollEntries_.erase(it);
    else
        it->state = Polled;
}

bool FileWatcher::addPollEntry(const QString& path, bool exists, EntryState state)
{
    const QString key = keyForm(path);
    {
        // Looking up and inserting under separate locks holds only while a single thread adds
        // entries. An existing entry keeps its state, so repeated notifications neither restart
        // settling nor reopen a reported change.
        QReadLocker locker(&lock_);
        if (pollEntries_.contains(key))
            return false;
    }
    // Makes run() leave its pass at the next entry, so the caller need not wait for the remaining
    // files to be examined.
    writerWaiting_ = true;
    {
        QWriteLocker locker(&lock_);
        PollEntry entry;
        entry.exists = exists;
        entry.state = state;
        pollEntries_.insert(key, entry);
    }
    writerWaiting_ = false;
    return true;
}

void FileWatcher::removePath(const QString& path)
{
    const QString native = nativeForm(path);
    if (native.isEmpty())
        return;
    watcher_->removePath(native);
    writerWaiting_ = true;
    {
        QWriteLocker locker(&lock_);
        pollEntries_.remove(keyForm(native));
    }
    writerWaiting_ = false;
}

bool FileWatcher::isReported(const QString& path) const
{
    QReadLocker locker(&lock_);
    const auto it = pollEntries_.constFind(keyForm(path));
    return it != pollEntries_.constEnd() && it->state == Reported;
}

QStringList FileWatcher::files() const
{
    QStringList result = watcher_->files();
    QReadLocker locker(&lock_);
    for (auto it = pollEntries_.constBegin(); it != pollEntries_.constEnd(); ++it) {
        if (!result.contains(it.key()))
            result.append(it.key());
    }
    return result;
}

// Calls are counted per folder: after two watches, one unwatch leaves the count at 1 and the
// system watch in place. The count rises even when the system refuses the folder, so each call
// needs its unwatch.
bool FileWatcher::watchDirectory(const QString& path)
{
    const QString native = nativeForm(path);
    if (native.isEmpty())
        return true;
    QWriteLocker locker(&lock_);
    bool added = true;
    auto it = directoryCounts_.find(native);
    if (it == directoryCounts_.end()) {
        added = watcher_->addPath(native);
        it = directoryCounts_.insert(native, 0);
    }
    ++*it;
    return added;
}

void FileWatcher::unwatchDirectory(const QString& path)
{
    const QString native = nativeForm(path);
    if (native.isEmpty())
        return;
    QWriteLocker locker(&lock_);
    const auto it = directoryCounts_.find(native);
    if (it == directoryCounts_.end())
        return;
    if (--*it <= 0) {
        watcher_->removePath(native);
        directoryCounts_.erase(it);
    }
}

void FileWatcher::run()
{
    while (!isInterruptionRequested()) {
        bool fast = false;
        {
            QReadLocker locker(&lock_);
            for (auto it = pollEntries_.begin(); it != pollEntries_.end(); ++it) {
                if (isInterruptionRequested() || writerWaiting_)
                    break;
                PollEntry& entry = it.value();
                const QFileInfo info(it.key());
                const int64_t now = QDateTime::currentMSecsSinceEpoch();
                const bool exists = info.exists();
                const int64_t size = exists ? info.size() : 0;
                const int64_t modified = exists ? info.lastModified().toMSecsSinceEpoch() : now;
                // The first look becomes the baseline. A missing file gets the current time as its
                // modification time, so a later pass sees a difference and moves a Polled entry to
                // Settling, where it waits for the file to appear.
                if (entry.modified == 0) {
                    entry.size = size;
                    entry.modified = modified;
                }
                bool report = false;
                switch (entry.state) {
                case Reported:
                    break;
                case Polled:
                    if (exists != entry.exists || size != entry.size || modified != entry.modified)
                        entry.state = Settling;
                    break;
                case Settling:
                    if (!exists) {
                        // A deletion needs no quiet period, but is reported only if the file was
                        // known to exist.
                        report = entry.exists;
                    } else if (now - modified > quietAgeMs && size == entry.size) {
                        // With passes 300, 700 and 1100 ms after the last write, only the third
                        // reports, provided the size equals the one the second stored.
                        report = true;
                    } else if (modified - entry.modified > maximumDriftMs) {
                        // While settling, only the stored size follows the file; the stored time
                        // stays at the baseline. A file written several times a second is thus
                        // reported once its modification time is over 60 seconds past it.
                        report = true;
                    } else {
                        entry.size = size;
                        fast = true;
                    }
                    break;
                }
                if (report) {
                    // These values stay untouched while Reported, so a change made before the
                    // entry returns to Polled still shows as a difference.
                    entry.exists = exists;
                    entry.size = size;
                    entry.modified = modified;
                    entry.state = Reported;
                    // The read lock is still held here: a directly connected slot that adds or
                    // removes an entry would block this thread forever.
                    Q_EMIT fileChanged(it.key());
                }
            }
        }
        if (isInterruptionRequested() || writerWaiting_)
            continue;
        // Sleep in short steps so that destruction never waits a whole period.
        const int period = fast ? fastPollMs : slowPollMs;
        for (int slept = 0; slept < period && !isInterruptionRequested() && !writerWaiting_; slept += 50)
            msleep(50);
    }
}
