#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

class DirScaner;
class FileScaner;
class Grep;
class GrepSnapshot;
class GrepWorkList;
class KitWindow;
class OpenViewAccess;

// The driver thread of one find-in-files run (FileGrep is its handle). It
// starts the folder walk and one scanner per processor on a shared work
// list, collects the finished result text in walk order behind a header
// line, and hands it on as GrepSnapshot pieces (at most about a megabyte
// each, at least once a second while results come). When everything is
// collected, or the run is stopped, the last piece ends with the elapsed
// time, and the driver deletes itself.
//
// It owns every thread and all state of the run, and outlives its handle:
// a handle destroyed while a scanner is held in a read that does not come
// back (a stalled network file system) stops the run and returns, and the
// driver ends once the read does. Made, stopped and finished on the GUI
// thread.
class GrepDriver : public QThread {
    Q_OBJECT

public:
    // window: the window whose views show open files (their text is searched
    // and replaced there); null for none. openDocuments: their paths.
    GrepDriver(const std::shared_ptr<Grep>& request, const QSet<QString>& openDocuments, KitWindow* window);
    ~GrepDriver() override;

    // Context lines around each match line; before start.
    void setContextLines(int leading, int trailing);

    // The run's first line: "[Find ... in "..."]" with the find and replace
    // texts marked, for a replace run the closing bracket on a line of its own.
    static QByteArray headerText(const Grep& request);

    // One scanner per processor this thread may run on.
    static int scannersForMachine();

    // Tells every thread of the run to stop and returns at once; the
    // finishing piece, once they have, says the run was cancelled. GUI
    // thread.
    void stop();

Q_SIGNALS:
    void found(QSharedPointer<GrepSnapshot> snapshot);
    // After the last piece, on the GUI thread.
    void done();

protected:
    void run() override;

private:
    void collect();
    void cancelWorkers();
    // The walker and the scanners, once they have ended.
    void joinWorkers();
    void finish();
    void emitText(QByteArray& text);
    QString patternError() const;

    const std::shared_ptr<Grep> request_;
    std::unique_ptr<GrepWorkList> workList_;
    std::unique_ptr<OpenViewAccess> views_;
    std::unique_ptr<DirScaner> walker_;
    std::vector<std::unique_ptr<FileScaner>> scanners_;
    std::atomic<bool> cancel_{false};
    QByteArray pending_;
    QElapsedTimer elapsed_;
};
