#pragma once

#include "editor/FindInFilesRunner.h"

// Find and replace in files as editor windows start it: each run gets its
// own copy of the request and shows its results in the window's grep view.
// Installed by the composition root.
class GrepRunner : public FindInFilesRunner {
public:
    bool runsInFiles(const SearchRequest& request) const override;
    void start(KitWindow* window, const QSharedPointer<SearchRequest>& request, const QString& where,
               const QString& baseFolder, const QSet<QString>& openFiles, int leadingContextLines,
               int trailingContextLines, TextView* resultView) override;
};
