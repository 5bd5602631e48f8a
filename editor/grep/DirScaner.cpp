/*
 * Parses the Where text into targets and rules, seeds the shared work list with the accepted
 * targets, then lists queued folders until none is left or the walk is cancelled.
 */
#include "editor/grep/DirScaner.h"

#include "editor/grep/FolderListing.h"
#include "editor/grep/GrepWorkList.h"

#include <QFileInfo>

DirScaner::DirScaner(GrepWorkList* workList, const QString& where, const QString& baseFolder, int64_t minimumSize,
                     QObject* parent)
    : QThread(parent)
    , workList_(workList)
    , where_(where)
    , baseFolder_(baseFolder)
    , minimumSize_(minimumSize)
{
}

DirScaner::~DirScaner()
{
    // Without the flag, wait would last until the whole walk is done.
    cancel();
    wait();
}

void DirScaner::run()
{
    plan_ = WherePlan::parse(where_, baseFolder_);
    workList_->reset(minimumSize_, &plan_.rules);
    // Every chosen place is registered before any target is queued, because a scanner checks a
    // linked file's real path against these places before rewriting it.
    for (const WherePlan::Target& target : qAsConst(plan_.targets))
        workList_->addChosenPlace(QFileInfo(target.path).canonicalFilePath(), target.folder);
    for (const WherePlan::Target& target : qAsConst(plan_.targets)) {
        if (cancel_)
            break;
        if (!plan_.rules.accept(target.path, target.folder))
            continue;
        if (target.folder) {
            workList_->addFolder(target.path);
        } else {
            const QFileInfo info(target.path);
            if (info.isFile())
                workList_->addFile(target.path, info.size());
        }
    }
    workList_->finishTargets();
    while (!cancel_) {
        GrepFolder* folder = workList_->takeFolder();
        if (!folder)
            break;
        FolderListing::list(*workList_, folder, cancel_);
    }
}
