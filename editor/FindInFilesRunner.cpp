/*
 * Keeps one runner for the whole program; installing another destroys the previous one, so
 * pointers from installed must not outlive that.
 */
#include "editor/FindInFilesRunner.h"

namespace {

std::unique_ptr<FindInFilesRunner>& installedRunner()
{
    static std::unique_ptr<FindInFilesRunner> runner;
    return runner;
}

} // namespace

FindInFilesRunner::~FindInFilesRunner() = default;

void FindInFilesRunner::install(std::unique_ptr<FindInFilesRunner> runner)
{
    installedRunner() = std::move(runner);
}

FindInFilesRunner* FindInFilesRunner::installed()
{
    return installedRunner().get();
}
