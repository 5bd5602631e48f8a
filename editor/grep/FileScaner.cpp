/*
 * Draws tasks from the shared work list, listing a folder or searching a batch of files, until a
 * task holds neither.
 */
#include "editor/grep/FileScaner.h"

#include "editor/grep/FileSearch.h"
#include "editor/grep/FolderListing.h"
#include "editor/grep/Grep.h"
#include "editor/grep/GrepWorkList.h"

FileScaner::FileScaner(const std::shared_ptr<Grep>& request, GrepWorkList* workList, OpenViewAccess* views,
                       QObject* parent)
    : QThread(parent)
    , request_(request)
    , workList_(workList)
    , views_(views)
{
}

FileScaner::~FileScaner()
{
    cancel();
    // The thread may be asleep in the work list, where setting the flag alone would not rouse it.
    workList_->wake();
    wait();
}

void FileScaner::setContextLines(int leading, int trailing)
{
    leading_ = leading;
    trailing_ = trailing;
}

void FileScaner::run()
{
    // One object serves every file of the thread, reusing its folder handle and codec forms.
    FileSearch search(*request_, *workList_, views_, leading_, trailing_, cancel_);
    GrepWorkList::Task task;
    for (;;) {
        task = workList_->takeNext(cancel_, task);
        if (task.folder)
            FolderListing::list(*workList_, task.folder, cancel_);
        else if (!task.fileCount)
            break;
        for (int i = 0; i < task.fileCount && !cancel_; ++i)
            search.run(task.files[i]);
    }
}
