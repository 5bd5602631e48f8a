/*
 * Scanner threads hand work to the GUI thread here and sleep until it has run or the run is
 * cancelled. A question packs its work and a shared slot for the answer into a Call; ask queues
 * that Call on the application object's event loop and waits on its condition. mutex_ guards the
 * cancelled flag and the list of waiting Calls, while a Call's own mutex guards its two flags.
 * Where both are held, mutex_ is taken first.
 */
#include "editor/grep/OpenViewAccess.h"

#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "text/editor/SearchRequest.h"
#include "text/storage/Snapshot.h"
#include "text/widgets/TextEdit.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <functional>

struct OpenViewAccess::Call {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool cancelled = false;
    std::function<void()> work;
};

namespace {

TextView* viewShowing(KitWindow* window, const QString& path)
{
    if (!window)
        return nullptr;
    KitView* view = window->findView(window->name(), path);
    return view ? qobject_cast<TextView*>(view->widget()) : nullptr;
}

} // namespace

OpenViewAccess::OpenViewAccess(KitWindow* window)
    : window_(window)
{
}

OpenViewAccess::~OpenViewAccess()
{
    cancel();
}

void OpenViewAccess::cancel()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Nothing sets the flag back, so later questions are refused before they are queued.
    cancelled_ = true;
    for (const std::shared_ptr<Call>& call : pending_) {
        {
            std::lock_guard<std::mutex> callGuard(call->mutex);
            call->cancelled = true;
        }
        call->answered.notify_all();
    }
}

bool OpenViewAccess::ask(const std::shared_ptr<Call>& call)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Checking and listing under one lock leaves no gap: a cancel either came first and is
        // seen here, or finds the call in pending_ and wakes it.
        if (cancelled_ || !window_)
            return false;
        pending_.push_back(call);
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call] {
            std::unique_lock<std::mutex> lock(call->mutex);
            if (call->cancelled)
                return;
            // The work runs unlocked: it may take long, and cancel must not wait for it.
            lock.unlock();
            call->work();
            lock.lock();
            call->done = true;
            call->answered.notify_all();
        },
        Qt::QueuedConnection);
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(call->mutex);
        call->answered.wait(lock, [&] { return call->done || call->cancelled; });
        // An answer counts even if a cancel came as well, as long as the work had finished by the
        // time the asker woke.
        done = call->done;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), call), pending_.end());
    return done;
}

std::shared_ptr<Snapshot> OpenViewAccess::takeSnapshot(const QString& path)
{
    auto call = std::make_shared<Call>();
    std::shared_ptr<Snapshot> snapshot;
    // The guarded pointer turns null if the window is destroyed before the queued work runs, and
    // viewShowing then finds no view.
    QPointer<KitWindow> window = window_;
    // The answer lands in the call's own copy: the asker may have gone.
    auto answer = std::make_shared<std::shared_ptr<Snapshot>>();
    call->work = [window, path, answer] {
        if (TextView* view = viewShowing(window, path))
            *answer = view->createSnapshot();
    };
    if (ask(call))
        snapshot = *answer;
    return snapshot;
}

QString OpenViewAccess::replaceAll(const QString& path, const SearchRequest& request)
{
    auto call = std::make_shared<Call>();
    QPointer<KitWindow> window = window_;
    auto result = std::make_shared<QString>();
    // The work may still run after a cancelled asker has returned, so it gets a request of its own
    // instead of a reference to the caller's.
    auto copy = QSharedPointer<SearchRequest>::create(request.pattern, request.options, SearchRequest::ReplaceAll);
    copy->replacement = request.replacement;
    call->work = [window, path, result, copy] {
        auto* edit = qobject_cast<TextEdit*>(viewShowing(window, path));
        if (!edit) {
            *result = QCoreApplication::translate("FileScaner", "the view of the file is gone");
            return;
        }
        if (edit->isReadOnly()) {
            *result = QCoreApplication::translate("FileScaner", "the view of the file is read-only");
            return;
        }
        edit->runGrepRequest(copy);
        *result = copy->message;
    };
    // After a cancel the GUI thread may still be writing the result, so it is not read.
    if (!ask(call))
        return QCoreApplication::translate("FileScaner", "canceled");
    return *result;
}
