#pragma once

#include <QThread>

#include <atomic>
#include <memory>

class Grep;
class GrepWorkList;
class OpenViewAccess;

// A worker thread of a find-in-files run: takes files from the run's work
// list until the walk is done and the list is empty (and lists folders for
// the walk while few files are queued), reads each (or the text
// of the view that shows it), skips binary files, detects the encoding,
// searches it with the request's pattern in that encoding (the byte search
// for plain texts, the regex engine for the rest) and writes the file's
// result lines, or in a replace run writes the file anew. A file that is
// open in a view is replaced in the view, not behind it. A replacement that
// fails leaves the file as it was and is listed with the reason.
class FileScaner : public QThread {
    Q_OBJECT

public:
    FileScaner(const std::shared_ptr<Grep>& request, GrepWorkList* workList, OpenViewAccess* views,
               QObject* parent = nullptr);
    ~FileScaner() override;

    // Before the thread starts.
    void setContextLines(int leading, int trailing);

    void cancel() { cancel_ = true; }
    bool isCancelled() const { return cancel_; }

protected:
    void run() override;

private:
    const std::shared_ptr<Grep> request_;
    GrepWorkList* workList_;
    OpenViewAccess* views_;
    int leading_ = 0;
    int trailing_ = 0;
    std::atomic<bool> cancel_{false};
};
