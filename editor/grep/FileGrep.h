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

// One find, replace or replace preview over files: the driver thread of the
// run. It starts the folder walk and one scanner per processor on a shared
// work list, collects the finished result text in walk order behind a
// header line, and hands it to the result view as GrepSnapshot pieces (at
// most about a megabyte each, at least once a second while results come).
// When everything is collected, or the run is stopped, the last piece ends
// with the elapsed time, and the run deletes itself.
//
// Made, stopped and finished on the GUI thread. The run searches its own
// copy of the request, so the caller's request may change at once.
class FileGrep : public QThread {
    Q_OBJECT

public:
    // window: the window whose views show open files (their text is searched
    // and replaced there); null for none. openDocuments: their paths.
    FileGrep(const std::shared_ptr<Grep>& request, const QSet<QString>& openDocuments, KitWindow* window,
             QObject* parent = nullptr);
    ~FileGrep() override;

    // Context lines around each match line; before start.
    void setContextLines(int leading, int trailing);

    // The run's first line: "[Find ... in "..."]" with the find and replace
    // texts marked, for a replace run the closing bracket on a line of its own.
    static QByteArray headerText(const Grep& request);

    // Tells every thread of the run to stop and returns at once; the
    // finishing piece, once they have, says the run was cancelled. GUI
    // thread.
    void stop();

Q_SIGNALS:
    void found(QSharedPointer<GrepSnapshot> snapshot);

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
