#pragma once

#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <memory>

class KitWindow;
class SearchRequest;
class TextView;

// How an editor window starts a find or replace in files, which lives in a
// layer above the editor's: that layer implements it and the composition root
// installs it. Without one the window searches only in its views.
class FindInFilesRunner {
public:
    virtual ~FindInFilesRunner();

    // Whether the request asks for a run over files rather than in a view.
    virtual bool runsInFiles(const SearchRequest& request) const = 0;
    // One run over files for the window: where and baseFolder are the Where
    // text of the pane that made the request and the folder its relative
    // parts start from (a request that carries its own wins); openFiles are
    // the lower-cased paths of the window's loaded editor views (searched in
    // their documents); the result view is the grep view to show the results
    // in, or anything else (or null), when the results are not shown.
    virtual void start(KitWindow* window, const QSharedPointer<SearchRequest>& request, const QString& where,
                       const QString& baseFolder, const QSet<QString>& openFiles, int leadingContextLines,
                       int trailingContextLines, TextView* resultView) = 0;

    static void install(std::unique_ptr<FindInFilesRunner> runner);
    // Null when none is installed.
    static FindInFilesRunner* installed();
};
