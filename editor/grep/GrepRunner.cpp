/*
 * Starts a find-in-files run from a copy of the window's request and ties it to the result view.
 * The view is made ready and the signals are connected before the run starts, so that no piece of
 * the result comes before the view can take it. If resultView is not a GrepView, the run starts
 * with nothing connected here.
 */
#include "editor/grep/GrepRunner.h"

#include "editor/grep/FileGrep.h"
#include "editor/grep/Grep.h"
#include "editor/grep/GrepView.h"
#include "kit/KitWindow.h"
#include "text/storage/GrepSnapshot.h"

bool GrepRunner::runsInFiles(const SearchRequest& request) const
{
    return Grep::runsInFiles(request);
}

void GrepRunner::start(KitWindow* window, const QSharedPointer<SearchRequest>& request, const QString& where,
                       const QString& baseFolder, const QSet<QString>& openFiles, int leadingContextLines,
                       int trailingContextLines, TextView* resultView)
{
    if (!request)
        return;
    const auto* grep = dynamic_cast<const Grep*>(request.data());
    // A request that names its own places keeps them and its base folder; otherwise the caller's
    // are used.
    const std::shared_ptr<Grep> copy = grep && !grep->where.isEmpty()
                                           ? Grep::copyOf(*request, grep->where, grep->baseFolder)
                                           : Grep::copyOf(*request, where, baseFolder);
    auto* view = qobject_cast<GrepView*>(resultView);
    if (view)
        view->prepareNewRun();
    auto* run = new FileGrep(copy, openFiles, window, window);
    run->setContextLines(leadingContextLines, trailingContextLines);
    if (view) {
        QObject::connect(run, &FileGrep::found, view, &GrepView::appendSnapshot);
        QObject::connect(run, &FileGrep::finished, view, [view] { view->setLoaded(true); });
        // Closing the result view ends the run.
        QObject::connect(view, &QObject::destroyed, run, &FileGrep::stop, Qt::QueuedConnection);
    }
    run->start(QThread::InheritPriority);
}
