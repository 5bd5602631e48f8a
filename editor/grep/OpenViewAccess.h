#pragma once

#include <QPointer>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class KitWindow;
class SearchRequest;
class Snapshot;

// How the scanner threads of a find-in-files run reach the files that are
// open in views of the window: the text of a view as a snapshot, and a
// replace-all run in a view's own document, both done by the GUI thread.
// A scanner's question waits on a condition until the GUI thread has
// answered or the run is cancelled: a GUI thread that cancels the run and
// then waits for its threads never waits on a scanner that waits on it, and
// an answer that comes after the cancel is not carried out.
//
// Made and cancelled on the GUI thread; asked from the scanner threads.
class OpenViewAccess {
public:
    // window: where the views live; null gives no views at all.
    explicit OpenViewAccess(KitWindow* window);
    ~OpenViewAccess();
    OpenViewAccess(const OpenViewAccess&) = delete;
    OpenViewAccess& operator=(const OpenViewAccess&) = delete;

    // A snapshot of the text of the view that shows the file; null when
    // there is none or the run was cancelled.
    std::shared_ptr<Snapshot> takeSnapshot(const QString& path);
    // Replaces every match of the request in the document of the view that
    // shows the file, as one undo step there; empty when done, else why not.
    QString replaceAll(const QString& path, const SearchRequest& request);

    void cancel();

private:
    struct Call;

    // Runs work on the GUI thread and waits for it; false when cancelled.
    bool ask(const std::shared_ptr<Call>& call);

    QPointer<KitWindow> window_;
    std::mutex mutex_;
    bool cancelled_ = false;
    std::vector<std::shared_ptr<Call>> pending_;
};
