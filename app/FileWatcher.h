#pragma once

#include <QHash>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>

class QFileSystemWatcher;

// The application's one watcher of files and folders. The system's change
// notifications only open a settling period; a polling thread reports a change
// once the file has been quiet for a while, so a file being written is reported
// once, not once per write. Files the system cannot watch are polled alone.
//
// The object lives in the GUI thread, which alone adds and removes entries;
// run() polls in its own thread and emits fileChanged from there.
class FileWatcher : public QThread {
    Q_OBJECT

public:
    enum EntryState : uint8_t { Settling = 0, Reported = 1, Polled = 2 };

    explicit FileWatcher(QObject* parent = nullptr);
    ~FileWatcher() override;

    void addPath(const QString& path);
    void removePath(const QString& path);
    // The user has dealt with a reported change (reloaded or uploaded the file).
    void updatePathEntry(const QString& path);
    bool addPollEntry(const QString& path, bool exists, EntryState state);
    bool isReported(const QString& path) const;
    QStringList files() const;

    bool watchDirectory(const QString& path);
    void unwatchDirectory(const QString& path);

    QReadWriteLock& lock() const { return lock_; }

Q_SIGNALS:
    void fileChanged(const QString& path);
    void directoryChanged(const QString& path);

protected:
    void run() override;

private:
    struct PollEntry {
        PollEntry() = default;
        PollEntry(const PollEntry& other)
            : exists(other.exists), size(other.size), modified(other.modified), state(other.state.load())
        {
        }
        PollEntry& operator=(const PollEntry& other)
        {
            exists = other.exists;
            size = other.size;
            modified = other.modified;
            state = other.state.load();
            return *this;
        }

        bool exists = false;
        int64_t size = 0;
        // Milliseconds since the epoch; 0 until a baseline has been recorded.
        int64_t modified = 0;
        // Read by isReported() while the poll thread updates it, both under the read lock.
        std::atomic<EntryState> state{Settling};
    };

    void onToolkitFileChanged(const QString& path);

    QFileSystemWatcher* watcher_;
    mutable QReadWriteLock lock_;
    QHash<QString, int> directoryCounts_;
    QHash<QString, PollEntry> pollEntries_;
    std::atomic<bool> writerWaiting_{false};
};
