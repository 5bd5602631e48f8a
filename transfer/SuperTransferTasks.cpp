/*
 * Collects what an upload has to move, keeps tasks of all kinds in one queue, and works them off
 * in small steps from a timer on the event loop. A request fills a task with items, enqueueTask
 * takes ownership of it, and runTask then takes one step for the first task that is not paused: a
 * part of its walk, or work on its front item. A step that gets no answer in time leaves its item
 * in place and is taken again. The open files are shared by all tasks and belong to openTask_ and
 * openItem_, so they must be closed before that item or task goes away. Every outcome is counted
 * in the task, and reportProgress turns the counts into the map that receivers get.
 */
#include "transfer/SuperTransfer.h"

#include "session/SuperSession.h"
#include "transfer/LocalConfinement.h"
#include "transfer/LocalLinks.h"
#include "transfer/SizeTexts.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Asked between entries and around each step, so a thread told to stop leaves its tasks as they
// stand rather than working off the queue.
bool transferInterrupted() { return QThread::currentThread()->isInterruptionRequested(); }

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Whole path segments: "/a/b" holds "/a/b/c" but not "/a/bc".
bool liesUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(withSlash(folder));
}

} // namespace

// Puts a task in the queue once it holds its first item. Ownership moves but the object does not,
// so the caller may go on filling it through its reference; later calls find pending empty and do
// nothing.
void SuperTransfer::enterQueueWhenDue(std::unique_ptr<TransferTask>& pending, TransferTask& task)
{
    // An empty task must not go in here: enqueueTask would destroy it while the caller still holds
    // a reference.
    if (pending && !task.items.empty()) {
        task.queued = true;
        enqueueTask(std::move(pending));
    }
}

void SuperTransfer::finishWalk(std::unique_ptr<TransferTask>& pending, TransferTask& task)
{
    // Cleared before either report below, which reads the flag to choose its waiting text and to
    // decide whether a task without items is at its end.
    task.flags &= uint8_t(~TransferTask::Collecting);
    // A task not queued yet is still owned by pending, and enqueueTask destroys it if nothing was
    // collected, so the reference must not be used after that call.
    if (task.queued)
        reportProgress(task);
    else
        enqueueTask(std::move(pending));
}

// Collects the sources one after another on the calling thread. The task joins the queue after the
// first source that yields an item, and a folder given as source is gone through whole before
// that.
void SuperTransfer::requestUploadTask(const QStringList& sources, const QString& target)
{
    auto pending = std::make_unique<TransferTask>(UploadTask);
    TransferTask& task = *pending;
    task.targetDirectory = target;
    const QString t = withSlash(target);
    for (const QString& l : sources) {
        addUploadItem(task, QFileInfo(l), t, true);
        enterQueueWhenDue(pending, task);
    }
    finishWalk(pending, task);
}

// Turns one local entry into items, calling itself for folder contents by way of addUploadEntries.
// The target must end in a slash. An item's path is where it goes and its localPath is the source,
// the reverse of a download.
void SuperTransfer::addUploadItem(TransferTask& task, const QFileInfo& info, const QString& target, bool top)
{
    if (transferInterrupted())
        return;
    // Links are tested first because isDir and isFile look through them: a linked folder would
    // otherwise be walked like a real one, and could lead back into itself.
    if (info.isSymLink()) {
        const QString to = isLocal() ? uniqueLocalName(target, info.fileName(), 1, top) : target + info.fileName();
        // isDir follows the link, so the type tells what it points to; a link that names nothing
        // becomes a FileLink.
        const int32_t type = info.isDir() ? FileSystemItem::DirectoryLink : FileSystemItem::FileLink;
        // As for downloads: only a link to a file picked by itself is
        // followed.
        if (top && info.isFile())
            task.addItem(type, to, info.absoluteFilePath(), info.size());
        else
            task.addItem(type, to, info.absoluteFilePath(), 0).asLink = true;
    } else if (info.isDir()) {
        // On a local engine the item carries the new folder's full path, otherwise only its
        // parent. Uploading /home/a/pics to /srv gives the item path "/srv/pics" or "/srv/"; in
        // the second case makeDirectoryStep adds "pics" itself.
        const QString to = isLocal() ? uniqueLocalName(target, info.fileName(), 3, top) : target;
        // The folder goes in ahead of its contents. Items are taken from the front, so it is made
        // before anything is put into it, and a failure can drop its contents as one unbroken run.
        task.addItem(FileSystemItem::Directory, to, info.absoluteFilePath(), 0);
        addUploadEntries(task, info.absoluteFilePath(), to);
    } else if (info.isFile()) {
        const QString to = isLocal() ? uniqueLocalName(target, info.fileName(), 1, top) : target + info.fileName();
        // The size is fixed here: the item counts as whole once that many bytes have moved, even
        // if the file has grown since.
        task.addItem(FileSystemItem::File, to, info.absoluteFilePath(), info.size());
    } else {
        Q_EMIT error(kMessageBoxError,
            tr("Failed to upload file: %1,\nThe file may not exist or not have permission to open it.")
                .arg(info.filePath()));
    }
}

void SuperTransfer::addUploadEntries(TransferTask& task, const QString& folder, const QString& target)
{
    // System as well: a link that names nothing counts as one, and a
    // special file is said rather than left out without a word.
    QDirIterator entries(folder, QDir::Files | QDir::AllDirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Must name the same folder that makeDirectoryStep will make. With a target of "/srv/" and the
    // folder pics, entries go under "/srv/pics/"; on a local engine the target is already the full
    // folder, perhaps renamed, and gets only its slash.
    const QString t = isLocal() ? target + QLatin1Char('/') : target + QDir(folder).dirName() + QLatin1Char('/');
    while (entries.hasNext()) {
        if (transferInterrupted())
            return;
        entries.next();
        addUploadItem(task, entries.fileInfo(), t, false);
    }
}

// Finds a free name for something picked by itself by trying marks in turn: "a.tar.gz" becomes "a
// - Copy.tar.gz", then "a - Copy(1).tar.gz". A folder keeps its whole name before the mark, so
// "v1.2" becomes "v1.2 - Copy".
QString SuperTransfer::uniqueLocalName(const QString& folder, const QString& name, int type, bool top) const
{
    QString r = folder + name;
    // What lies inside a picked folder keeps its name, since the folder above it already carries
    // any mark that was needed.
    if (!top)
        return r;
    const QFileInfo info(r);
    const QString base = info.baseName();
    const QString suffix = info.completeSuffix();
    // exists follows links and is false for one that names nothing, so the link itself is asked
    // for too; its name is taken all the same.
    for (int i = 0; QFileInfo::exists(r) || QFileInfo(r).isSymLink(); ++i) {
        const QString mark = i == 0 ? QStringLiteral(" - Copy") : QStringLiteral(" - Copy(%1)").arg(i);
        if (type == FileSystemItem::Directory)
            r = folder + name + mark;
        else
            r = folder + base + mark + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    return r;
}

// Takes ownership, and destroys a task that has neither items nor a walk to go on with. A new task
// goes behind the open tasks at the front but ahead of the rest: with an open task and a download
// waiting, an upload lands between them.
void SuperTransfer::enqueueTask(std::unique_ptr<TransferTask> task)
{
    if (!task || (task->items.empty() && task->walk.empty()))
        return;
    size_t i = 0;
    while (i < tasks_.size() && tasks_[i]->kind == OpenTask)
        ++i;
    // The new task takes the front place, so files held open for the task it pushes back are
    // closed; item.done keeps the place where that one goes on.
    if (i == 0)
        closeCurrentFiles();
    // Remembered so that runTask refreshes the view at the end only if it still stands at this
    // folder.
    task->queuedDirectory = rootPath();
    TransferTask& queued = *task;
    tasks_.insert(tasks_.begin() + std::ptrdiff_t(i), std::move(task));
    reportProgress(queued);
    startRunner();
}

// An interval of 0 fires once per pass of the event loop, so pause, cancel and other events get
// their turn between two steps. Calling this while the runner is going does no harm.
void SuperTransfer::startRunner()
{
    if (!runner_) {
        runner_ = new QTimer(this);
        runner_->setInterval(0);
        connect(runner_, &QTimer::timeout, this, &SuperTransfer::runTask);
    }
    runner_->start();
}

void SuperTransfer::stopRunnerWhenIdle()
{
    // all_of is true for an empty queue as well, so the runner also goes when the last task is
    // done.
    const bool idle = std::all_of(tasks_.begin(), tasks_.end(), [](const auto& t) { return t->isPaused(); });
    if (idle)
        dropRunner();
}

void SuperTransfer::dropRunner()
{
    // Often called from the runner's own timeout: stopped now, deleted later.
    if (!runner_)
        return;
    runner_->stop();
    runner_->deleteLater();
    runner_ = nullptr;
}

// Clears the two pointers along with the files. They are compared by address only, so one left
// behind could match a later item placed in the same memory and send its bytes into the wrong
// file.
void SuperTransfer::closeCurrentFiles()
{
    dropLocalFile();
    closeFile();
    openTask_ = nullptr;
    openItem_ = nullptr;
}

void SuperTransfer::runTask()
{
    if (!tasks_.empty()) {
        if (transferInterrupted())
            return;
        // Paused tasks are passed over but keep their place in the queue.
        auto it = std::find_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->isPaused(); });
        if (it != tasks_.end()) {
            TransferTask& task = **it;
            // The clock starts at the first step, not at queueing, so time spent waiting does not
            // lower the average speed.
            if (task.startTime == 0) {
                task.startTime = QDateTime::currentMSecsSinceEpoch();
                task.startText = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                task.sampleTime = task.startTime;
            }
            // failItem falls back on this text, so a reason left from an earlier step would be
            // given for the wrong item.
            stepFailure_.clear();
            inTaskStep_ = true;
            // No item is touched before the walk is over: endWalk reverses the list of a removal,
            // and only then do folder contents come before their folder.
            if (!task.walk.empty())
                continueWalk(task);
            else
                itemStep(task);
            inTaskStep_ = false;
            // After a late answer the same step is taken again, so what it has been answered so
            // far is kept; it is dropped once the step has come to a result.
            if (!answerLate())
                forgetStepAnswers();
            if (transferInterrupted())
                return;
            if (task.items.empty() && task.walk.empty()) {
                if (task.queuedDirectory == rootPath() && (task.kind == UploadTask || task.kind == RemoveTask)
                    && task.successCount > 0)
                    scheduleRefresh();
                // Must come before the erase, which frees the task that openTask_ points to.
                if (openTask_ == &task)
                    closeCurrentFiles();
                // Looked up again by address, because a task added or removed during the step
                // would leave the iterator from above invalid.
                tasks_.erase(std::find_if(
                    tasks_.begin(), tasks_.end(), [&task](const auto& t) { return t.get() == &task; }));
            }
        }
    }
    stopRunnerWhenIdle();
}

void SuperTransfer::continueWalk(TransferTask& task)
{
    // True means the answer is still out; the walk stays where it is and the next step asks again.
    if (walkStep(task))
        return;
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (task.walk.empty()) {
        // The row is already on show, so the end is reported here; startWalk passes false because
        // enqueueTask reports for it.
        endWalk(task, true);
    } else if (now - task.walkReportTime >= kWalkReportMs) {
        // Reports are spaced out so that a quick walk does not flood receivers. Nothing has been
        // processed yet, so the percentage is 0, which reportProgress lets through each time.
        task.walkReportTime = now;
        reportProgress(task);
    }
}

void SuperTransfer::itemStep(TransferTask& task)
{
    // Needs at least one item, which runTask ensures by erasing a task once both its walk and its
    // items are used up.
    TransferTaskItem& item = *task.items.front();
    switch (task.kind) {
    case RemoveTask: {
        task.currentName = fileNameOf(item.path);
        task.currentType = item.type;
        const bool ok = item.type == FileSystemItem::Directory ? rmdir(item.path) : remove(item.path);
        // Only a failure whose answer is still out counts as late. The item then stays at the
        // front, uncounted, and is tried again.
        if (const bool late = !ok && answerLate(); noteAnswer(task, !late, late))
            break;
        if (ok) {
            ++task.successCount;
            // A negative size must not lower the sum.
            task.doneSize += qMax<int64_t>(item.size, 0);
        } else {
            failItem(task, item.path);
        }
        removeItem(task);
        reportProgress(task);
        break;
    }
    case DownloadTask:
    case UploadTask:
    case OpenTask:
        if (item.type == FileSystemItem::Directory)
            makeDirectoryStep(task, item);
        else if (item.asLink)
            makeLinkStep(task, item);
        else if (!wholeFilesStep(task))
            transferChunkStep(task, item);
        break;
    }
}

// Keeps the time of the last movement and marks the task stalled when a late answer comes
// kStallShownMs or more after it. Returns late unchanged, so callers can test it and leave their
// step in one condition.
bool SuperTransfer::noteAnswer(TransferTask& task, bool moved, bool late)
{
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // Zero marks a new or just resumed task, whose clock starts now rather than counting as
    // stalled at once.
    if (task.lastMoveTime == 0 || moved)
        task.lastMoveTime = now;
    // The row says so, rather than go on showing the last speed.
    const bool stalled = late && now - task.lastMoveTime >= kStallShownMs;
    // Sent directly and only on a change: the percentage is the same as before, and reportProgress
    // would mostly hold such a report back.
    if (stalled != task.stalled) {
        task.stalled = stalled;
        Q_EMIT taskProgress(progressMap(task, task.lastPercent));
    }
    return late;
}

// Frees the front item, so a caller's reference to it is dead from here on. The block size goes
// back to its default, so the next item does not start with what this one ended with.
void SuperTransfer::removeItem(TransferTask& task)
{
    task.items.pop_front();
    closeCurrentFiles();
    blockSize_ = kDefaultBlockSize;
}

void SuperTransfer::makeDirectoryStep(TransferTask& task, TransferTaskItem& item)
{
    bool ok = false;
    QString name;
    // The folder this item stands for on the local side: what its own items
    // lie under, and what a failure drops.
    QString ownFolder = item.localPath;
    if (task.kind == DownloadTask || task.kind == OpenTask) {
        name = fileNameOf(item.path);
        // The counterpart of how the walk filled the item: on a local engine localPath is the
        // folder itself, otherwise its parent.
        const QString folder = isLocal() ? item.localPath : withSlash(item.localPath) + name;
        ownFolder = folder;
        // Asked before exists, which would follow a link made by this same task and take its
        // target for the folder. A folder that is already there counts as made, and the contents
        // join it.
        if (!mayWrite(task, folder))
            ok = false;
        else if (QDir(folder).exists())
            ok = true;
        else if (isLocal())
            ok = !mkdir(item.localPath, 0700).isEmpty();
        else if (!(ok = QDir(item.localPath).mkdir(name)))
            Q_EMIT error(QFileDevice::WriteError, tr("Cannot make the folder %1.").arg(folder));
    } else {
        const QString made = isLocal()
            ? mkdir(withSlash(item.path), 0700)
            : mkdir(withSlash(item.path) + QDir(item.localPath).dirName() + QLatin1Char('/'), 0700);
        name = fileNameOf(item.localPath);
        ok = !made.isEmpty();
        if (const bool late = !ok && answerLate(); noteAnswer(task, !late, late))
            return;
    }
    task.currentName = name;
    task.currentType = item.type;
    if (ok) {
        ++task.successCount;
        removeItem(task);
    } else {
        // The failed folder and what lies in it, nothing beside it; each is
        // listed, so a person sees which files did not arrive.
        failItem(task, ownFolder);
        // Built before the item is popped; ownFolder is a copy for the same reason.
        const QString inFailedFolder = tr("its folder %1 could not be made").arg(ownFolder);
        const bool fetching = task.kind == DownloadTask || task.kind == OpenTask;
        task.items.pop_front();
        // Contents follow their folder without a gap, so the loop can stop at the first item
        // outside it. If /d/a failed, /d/a/x is dropped while /d/ab stays.
        while (!task.items.empty() && liesUnder(task.items.front()->localPath, ownFolder)) {
            const TransferTaskItem& dropped = *task.items.front();
            failItem(task, fetching ? dropped.path : dropped.localPath, inFailedFolder);
            task.items.pop_front();
        }
        closeCurrentFiles();
        blockSize_ = kDefaultBlockSize;
    }
    reportProgress(task);
}

// Moves one block of the front item and ends the item when its last byte is in, when the transfer
// fails, or when the source runs dry early. An empty file ends well on its first call, since 0 of
// 0 bytes are done.
void SuperTransfer::transferChunkStep(TransferTask& task, TransferTaskItem& item)
{
    const bool fetching = task.kind == DownloadTask || task.kind == OpenTask;
    const QString source = fetching ? item.path : item.localPath;
    const QString target = fetching ? item.localPath : item.path;
    task.currentName = fileNameOf(source);
    task.currentType = item.type;
    if (openItem_ != &item) {
        // Another item's files may still be open (a task paused, resumed or
        // cancelled behind the front): never write a chunk into them.
        closeCurrentFiles();
        openTask_ = &task;
        openItem_ = &item;
    }
    int64_t n = -1;
    // A download lands under a name that says it is partial until its last
    // byte is in, so that one cut short is never taken for the file.
    const QString landing = fetching ? partialName(target) : target;
    if (fetching) {
        // Without known permissions the file is for its owner only. Otherwise just the read and
        // write bits are kept, so 0755 becomes 0644 and no download arrives executable.
        localCreateMode_ = item.mode < 0 ? 0600u : uint32_t(item.mode) & 0666u;
        // Asked anew for each block and for the final name, not the partial one. A refusal leaves
        // the result at -1, which ends the item as failed below.
        if (mayWrite(task, target))
            n = download(source, landing, item.done, item.size);
    } else {
        n = upload(source, target, item.done, item.size);
    }
    // Nothing was counted yet, so the next step asks for the same block from item.done again.
    if (noteAnswer(task, n > 0, n == kNoAnswerYet))
        return;
    // A source that shrank gives 0 before the end: the item ends as failed
    // rather than asking again forever.
    if (n < 0 || (n == 0 && item.done < item.size)) {
        failItem(task, source);
        removeItem(task);
    } else {
        item.done += n;
        task.doneSize += n;
        if (item.done >= item.size) {
            // The file gets its real name only here, and the item succeeds only if that worked.
            if (fetching && !landWhole(landing, target))
                failItem(task, source);
            else
                ++task.successCount;
            removeItem(task);
        }
    }
    reportProgress(task);
}

QString SuperTransfer::partialName(const QString& target)
{
    // The limit applies to the last path segment and is measured in encoded bytes, not characters:
    // one "é" takes two bytes in UTF-8.
    const QString partial = target + QLatin1String(kPartialSuffix);
    // A name the file system cannot hold with the suffix lands as it is.
    return QFile::encodeName(fileNameOf(partial)).size() > kLongestName ? target : partial;
}

bool SuperTransfer::landWhole(const QString& landing, const QString& target)
{
    // The file is closed before it takes its final name, so nothing more is written to it under
    // that name.
    closeCurrentFiles();
    if (landing == target)
        return true;
    // Whatever stands there is replaced, as a download always did; a link
    // there is replaced itself and never followed.
    if (::rename(QFile::encodeName(landing).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    Q_EMIT error(QFileDevice::RenameError,
        tr("Cannot rename %1 to %2: %3").arg(landing, target, QString::fromLocal8Bit(strerror(errno))));
    return false;
}

// Makes a link anew on the other side from the text it holds, without moving what it points to. It
// is done in one step, except that a late answer leaves the item to be tried again.
void SuperTransfer::makeLinkStep(TransferTask& task, TransferTaskItem& item)
{
    const bool fetching = task.kind == DownloadTask || task.kind == OpenTask;
    const QString source = fetching ? item.path : item.localPath;
    task.currentName = fileNameOf(source);
    task.currentType = item.type;
    closeCurrentFiles();
    bool ok = false;
    if (fetching) {
        const QString target = readLink(item.path);
        if (const bool late = target.isEmpty() && answerLate(); noteAnswer(task, !late, late))
            return;
        QString failure;
        if (target.isEmpty()) {
            // readLink said why.
        } else if (!mayWrite(task, item.localPath)) {
            failure = tr("Skipped \"%1\": its name would write outside the folder %2.")
                          .arg(FileSystemItem::visibleText(item.localPath), task.targetDirectory);
        } else {
            ok = LocalLinks::make(item.localPath, target, &failure);
            // Remembered so that mayWrite refuses later items of this task whose path leads
            // through the link or names it.
            if (ok)
                task.madeLinks.insert(item.localPath);
        }
        if (!failure.isEmpty())
            Q_EMIT error(QFileDevice::WriteError, failure);
    } else {
        QString failure;
        // Reads where the link points, not the contents behind it; an empty result stands for a
        // failure.
        const QString target = LocalLinks::read(item.localPath, &failure);
        if (target.isEmpty())
            Q_EMIT error(QFileDevice::ReadError, failure);
        else
            ok = !makeLink(item.path, target).isEmpty();
        if (const bool late = !ok && answerLate(); noteAnswer(task, !late, late))
            return;
    }
    if (ok)
        ++task.successCount;
    else
        failItem(task, source);
    removeItem(task);
    reportProgress(task);
}

// A path passes if it stays inside the task's folder and neither it nor a folder above it is a
// link this task made. The second test matters because a link from the server could point
// anywhere, and a later item could be written through it.
bool SuperTransfer::mayWrite(const TransferTask& task, const QString& path)
{
    if (!LocalConfinement::staysInside(task.confinement, path))
        return false;
    if (task.madeLinks.isEmpty())
        return true;
    // Tries each leading part of the path, starting past the first slash. For /d/l/x these are /d
    // and /d/l, so a made link /d/l stops the write; the full path is tested after the loop.
    for (int slash = path.indexOf(QLatin1Char('/'), 1); slash > 0; slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        if (task.madeLinks.contains(path.left(slash)))
            return false;
    }
    return !task.madeLinks.contains(path);
}

void SuperTransfer::failItem(TransferTask& task, const QString& name, const QString& reason)
{
    // Counted even when the list is full, because the end of a task is found by comparing counts.
    ++task.failedCount;
    if (task.failures.size() >= TransferTask::kListedFailures)
        return;
    // The caller's reason comes first, then what the step itself recorded, then a bare "failed".
    const QString why = !reason.isEmpty() ? reason : !stepFailure_.isEmpty() ? stepFailure_ : tr("failed");
    task.failures.append(tr("%1: %2").arg(name, why));
}

// The pointer is borrowed from the queue and lasts until the task is erased. For an unknown uuid
// the result is null and position keeps its value.
TransferTask* SuperTransfer::findTask(const QString& uuid, int* position)
{
    for (size_t i = 0; i < tasks_.size(); ++i) {
        if (tasks_[i]->uuid == uuid) {
            if (position)
                *position = int(i);
            return tasks_[i].get();
        }
    }
    return nullptr;
}

void SuperTransfer::cancelTask(const QString& uuid)
{
    int position = -1;
    if (TransferTask* task = findTask(uuid, &position)) {
        // Closed before the erase, since the open files may belong to an item that goes with the
        // task.
        if (position == 0 || openTask_ == task)
            closeCurrentFiles();
        tasks_.erase(tasks_.begin() + position);
    }
    // If only paused tasks remain, the runner's next pass finds nothing to do and drops itself.
    if (tasks_.empty())
        dropRunner();
    Q_EMIT taskCanceled(uuid);
}

void SuperTransfer::pauseTask(const QString& uuid)
{
    int position = -1;
    if (TransferTask* task = findTask(uuid, &position)) {
        task->flags |= TransferTask::Paused;
        // The task keeps its items and item.done, so after a resume transferChunkStep opens the
        // files again and goes on from there.
        if (position == 0 || openTask_ == task)
            closeCurrentFiles();
    }
    stopRunnerWhenIdle();
    Q_EMIT taskPaused(uuid);
}

void SuperTransfer::resumeTask(const QString& uuid)
{
    if (TransferTask* task = findTask(uuid)) {
        task->flags &= uint8_t(~TransferTask::Paused);
        // Restarts the stall clock, or the time spent paused would count as time without an
        // answer.
        task->lastMoveTime = 0;
        startRunner();
    }
    Q_EMIT taskResumed(uuid);
}

// Works out the percentage and sends a report if there is something new to say; returns whether it
// did. Up to the last item it stays at 99 at most, even if all bytes are in: 200 of 200 bytes with
// 3 of 4 items processed gives 99.
bool SuperTransfer::reportProgress(TransferTask& task)
{
    if (task.failedCount > task.failuresSeen) {
        // Taken over only when failures were added since the last report, so the text of the
        // latest known failure stays until a newer one replaces it.
        if (!stepFailure_.isEmpty())
            task.lastFailure = stepFailure_;
        task.failuresSeen = task.failedCount;
    }
    int percent = 0;
    const int processed = task.successCount + task.failedCount;
    // Every item processed is the end, also when a failed one left bytes
    // untransferred: receivers take 100 percent as the end of the task.
    // A walk that found nothing ends as well.
    if (processed == task.itemCount && (task.itemCount > 0 || !task.isCollecting())) {
        percent = 100;
    } else if (task.totalSize > 0 && task.failedCount < task.itemCount && task.kind != RemoveTask) {
        percent = int(qMin(double(task.doneSize) / double(task.totalSize) * 100.0, 99.0));
    } else if (task.itemCount > 0) {
        percent = processed == task.itemCount ? 100 : int(qMin(double(processed) / task.itemCount * 100.0, 99.0));
    }
    // Repeated or falling values are held back, which keeps the many small blocks of a large file
    // from each sending a report. 0 and 100 always pass.
    if (percent <= task.lastPercent && percent != 0 && percent != 100)
        return false;
    task.lastPercent = percent;
    Q_EMIT taskProgress(progressMap(task, percent));
    return true;
}

// Not a plain getter: each call also moves the sample that the current speed is measured from, so
// an extra call shortens the span of the next report.
QVariantMap SuperTransfer::progressMap(TransferTask& task, int percent)
{
    // Indexed by the task's kind, so the order must match that of the enumeration.
    static const char* const actions[] = {"transfer.download", "transfer.upload", "transfer.open", "transfer.remove"};
    const auto now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    const int processed = task.successCount + task.failedCount;
    // Zero until the first step, which the speeds below treat as no speed instead of dividing by
    // it.
    const auto sinceStart = [&]() { return task.startTime == 0 ? 0 : now() - task.startTime; };

    QVariantMap map;
    map.insert(QStringLiteral("transfer.action"),
        task.kind <= RemoveTask ? QString::fromLatin1(actions[task.kind]) : QString());
    const int64_t averageSpan = sinceStart();
    map.insert(QStringLiteral("transfer.averageSpeed"),
        formatByteSize(averageSpan > 0 ? double(task.doneSize) * 1000.0 / double(averageSpan) : 0.0, true)
            + QStringLiteral("/s"));
    map.insert(QStringLiteral("transfer.count"), task.itemCount);
    const int64_t countSpan = sinceStart();
    map.insert(QStringLiteral("transfer.countSpeed"),
        tr("%1 items/s").arg(countSpan > 0 ? int(double(processed) * 1000.0 / double(countSpan)) : 0));
    QString current = task.currentName;
    if (current.isEmpty() && percent == 0)
        current = task.isCollecting() ? tr("Calculating...") : tr("Waiting...");
    map.insert(QStringLiteral("transfer.currentItem"), current);
    int currentType = task.currentType;
    // Before the first step a task with a single item can already show that item's type.
    if (currentType == 0 && task.items.size() == 1)
        currentType = task.items.front()->type;
    map.insert(QStringLiteral("transfer.currentItemType"), currentType);
    map.insert(QStringLiteral("transfer.datetime"), task.startText);
    const int64_t elapsed = sinceStart() / 1000;
    map.insert(QStringLiteral("transfer.elapsedTime"), formatDuration(elapsed));
    map.insert(QStringLiteral("transfer.failedCount"), task.failedCount);
    map.insert(QStringLiteral("transfer.failures"), task.failures);
    map.insert(QStringLiteral("transfer.lastFailure"), task.lastFailure);
    QString left;
    if (task.doneSize > 0) {
        // Assumes the rest moves as fast as the part done: with 100 of 300 bytes after 10 seconds,
        // 200 / 100 * 10 leaves 20 seconds. More bytes done than the total would come out negative
        // and shows as "?".
        const int64_t seconds = int64_t(
            double(task.totalSize - task.doneSize) / double(task.doneSize) * double(sinceStart() / 1000));
        left = seconds < 0 ? QStringLiteral("?") : formatDuration(seconds);
    } else {
        left = processed == task.itemCount ? formatDuration(0) : QStringLiteral("?");
    }
    map.insert(QStringLiteral("transfer.leftTime"), left);
    map.insert(QStringLiteral("transfer.localFileSystem"), isLocal());
    map.insert(QStringLiteral("transfer.percent"), percent);
    map.insert(QStringLiteral("transfer.pointer"), qulonglong(quintptr(this)));
    map.insert(QStringLiteral("transfer.processedCount"), processed);
    // How far the task got, failed items left out: a task that ends with
    // a failure has not moved everything it was to move.
    int reached = 0;
    // Differs from the percentage once something failed: if one of four equal files was lost
    // before any of it moved, the task ends at 100 percent but reached 75.
    if (task.totalSize > 0 && task.kind != RemoveTask)
        reached = task.doneSize >= task.totalSize ? 100 : int(double(task.doneSize) / double(task.totalSize) * 100.0);
    else if (task.itemCount > 0)
        reached = task.successCount >= task.itemCount ? 100 : task.successCount * 100 / task.itemCount;
    map.insert(QStringLiteral("transfer.reachedPercent"), reached);
    map.insert(QStringLiteral("transfer.processedSize"), formatByteSize(double(task.doneSize), true));
    map.insert(QStringLiteral("transfer.session"), session_ ? session_->name() : tr("Unknown"));
    map.insert(QStringLiteral("transfer.size"), formatByteSize(double(task.totalSize), true));
    const int64_t at = now();
    // The current speed covers only the span since the previous map, unlike the average, which
    // runs from the task's start.
    const int64_t sampleSpan = at - task.sampleTime;
    map.insert(QStringLiteral("transfer.speed"),
        formatByteSize(sampleSpan > 0 ? double(task.doneSize - task.sampleSize) * 1000.0 / double(sampleSpan) : 0.0,
            true)
            + QStringLiteral("/s"));
    task.sampleSize = task.doneSize;
    task.sampleTime = at;
    map.insert(QStringLiteral("transfer.stalled"), task.stalled);
    map.insert(QStringLiteral("transfer.successCount"), task.successCount);
    map.insert(QStringLiteral("transfer.targetDirectory"), task.targetDirectory);
    map.insert(QStringLiteral("transfer.useDefaultEditor"), task.useDefaultEditor);
    map.insert(QStringLiteral("transfer.uuid"), task.uuid);
    return map;
}
