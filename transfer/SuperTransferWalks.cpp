// The walks of download and remove requests over the engine's file system.
// A server decides what its folders hold, and one may list a folder inside
// every folder without end: a walk therefore joins the queue at its first
// item, lists one folder per runner step (so that pause and cancel reach it
// between listings), and goes no deeper and along no longer paths than the
// limits, saying so once when it leaves something out. A server that stops
// answering holds a step no longer than a moment: the walk joins the queue
// then, its row says it is stalled, and the step is taken again.
#include "transfer/SuperTransfer.h"

#include "transfer/LocalConfinement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QThread>

#include <algorithm>

namespace {

bool walkInterrupted() { return QThread::currentThread()->isInterruptionRequested(); }

QString slashed(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

void SuperTransfer::requestDownload(const QStringList& sources, const QString& target)
{
    auto pending = std::make_unique<TransferTask>(DownloadTask);
    TransferTask& task = *pending;
    task.targetDirectory = target;
    const QString d = slashed(target);
    task.confinement = LocalConfinement::canonicalFolder(d);
    if (task.confinement.isEmpty())
        task.confinement = slashed(QDir::cleanPath(QFileInfo(d).absoluteFilePath()));
    startWalk(std::move(pending), sources, d);
}

void SuperTransfer::requestRemove(const QStringList& paths)
{
    startWalk(std::make_unique<TransferTask>(RemoveTask), paths, QString());
}

void SuperTransfer::startWalk(std::unique_ptr<TransferTask> pending, const QStringList& paths, const QString& target)
{
    TransferTask& task = *pending;
    TransferWalkFrame top;
    top.target = target;
    top.listed = true;
    for (const QString& p : paths)
        top.entries.append({p, FileSystemItem()});
    top.sortEntries();
    task.walk.push_back(std::move(top));
    bool late = false;
    inTaskStep_ = true;
    while (!late && !task.walk.empty() && task.items.empty() && !walkInterrupted())
        late = walkStep(task);
    inTaskStep_ = false;
    if (!late)
        forgetStepAnswers();
    if (task.items.empty() && task.walk.empty())
        return;
    if (task.walk.empty()) {
        endWalk(task, false);
    } else {
        // A row to watch and cancel from now on; the runner goes on with
        // the walk.
        task.walkReportTime = QDateTime::currentMSecsSinceEpoch();
    }
    enqueueTask(std::move(pending));
}

bool SuperTransfer::walkStep(TransferTask& task)
{
    int taken = 0;
    while (!task.walk.empty() && taken < kWalkBatch && !walkInterrupted()) {
        TransferWalkFrame& frame = task.walk.back();
        if (!frame.listed) {
            const QList<FileSystemItem> listed = list(frame.folder, true);
            if (noteAnswer(task, !answerLate(), answerLate()))
                return true;
            frame.listed = true;
            for (const FileSystemItem& entry : listed) {
                if (entry.isValid() && (task.kind != RemoveTask || LocalConfinement::isPlainName(entry.name())))
                    frame.entries.append({slashed(frame.folder) + entry.name(), entry});
            }
            frame.sortEntries();
            return false;
        }
        if (frame.next >= frame.entries.size()) {
            task.walk.pop_back();
            continue;
        }
        // Adding may push the entry's own folder: nothing of the frame is
        // held across it.
        const size_t at = task.walk.size() - 1;
        QPair<QString, FileSystemItem> entry = frame.entries.at(frame.next);
        const QString target = frame.target;
        const int depth = frame.depth;
        if (!entry.second.isValid()) {
            // A path asked for, looked up only now.
            entry.second = stat(entry.first);
            if (noteAnswer(task, !answerLate(), answerLate()))
                return true;
            frame.entries[frame.next].second = entry.second;
            if (!entry.second.isValid()) {
                ++frame.next;
                continue;
            }
        }
        ++taken;
        if (task.kind == RemoveTask)
            addRemoveItem(task, entry.first, entry.second, depth);
        else if (addDownloadItem(task, entry.first, entry.second, target, depth) && noteAnswer(task, false, true))
            return true;
        ++task.walk[at].next;
    }
    return false;
}

void SuperTransfer::endWalk(TransferTask& task, bool report)
{
    task.flags &= uint8_t(~TransferTask::Collecting);
    // The contents of a folder go before the folder.
    if (task.kind == RemoveTask)
        std::reverse(task.items.begin(), task.items.end());
    if (report)
        reportProgress(task);
}

bool SuperTransfer::addDownloadItem(TransferTask& task, const QString& path, const FileSystemItem& entry,
    const QString& folder, int depth)
{
    if (walkInterrupted())
        return false;
    const QString name = entry.name().isEmpty() ? fileNameOf(path) : entry.name();
    QString target = folder + name;
    if (!LocalConfinement::isPlainName(name) || !LocalConfinement::staysInside(task.confinement, target)) {
        Q_EMIT error(kMessageBoxError,
            tr("Skipped \"%1\": its name would write outside the folder %2.")
                .arg(FileSystemItem::visibleText(name), task.targetDirectory));
        return false;
    }
    // A link to a file picked by itself stands for that file. Any other
    // link is made again as a link: one met in a folder is part of that
    // folder, and followed it would copy the same files twice, climb out of
    // the tree, or end in an empty file where it names nothing.
    const bool followed = depth == 0 && entry.type() == FileSystemItem::FileLink;
    const QString canonical = followed ? canonicalPath(path) : QString();
    if (followed && answerLate())
        return true;
    const FileSystemItem named = canonical.isEmpty() || canonical == path ? FileSystemItem() : stat(canonical);
    if (followed && answerLate())
        return true;
    if (isLocal())
        target = uniqueLocalName(folder, name, entry.type(), depth == 0);
    if (!withinWalkLimits(task, path, target))
        return false;
    switch (entry.type()) {
    case FileSystemItem::File:
    case FileSystemItem::Special:
        task.addItem(entry.type(), path, target, entry.size(), entry.permissions());
        break;
    case FileSystemItem::Directory:
        task.addItem(FileSystemItem::Directory, path, isLocal() ? target : folder, 0);
        walkInto(task, path, target + QLatin1Char('/'), depth + 1);
        break;
    case FileSystemItem::FileLink:
    case FileSystemItem::DirectoryLink:
        if (named.type() == FileSystemItem::File)
            task.addItem(entry.type(), canonical, target, named.size(), named.permissions());
        else
            task.addItem(entry.type(), path, target, 0).asLink = true;
        break;
    default:
        break;
    }
    return false;
}

void SuperTransfer::walkInto(TransferTask& task, const QString& folder, const QString& target, int depth)
{
    if (depth > kMaxWalkDepth) {
        tellWalkLimit(task, folder);
        return;
    }
    TransferWalkFrame frame;
    frame.folder = folder;
    frame.target = target;
    frame.depth = depth;
    task.walk.push_back(std::move(frame));
}

void SuperTransfer::addRemoveItem(TransferTask& task, const QString& path, const FileSystemItem& entry, int depth)
{
    if (walkInterrupted() || !entry.isValid() || !withinWalkLimits(task, path, QString()))
        return;
    if (entry.type() == FileSystemItem::Directory) {
        task.addItem(FileSystemItem::Directory, path, QString(), 0);
        walkInto(task, path, QString(), depth + 1);
    } else {
        task.addItem(entry.type(), path, QString(), entry.size());
    }
}

bool SuperTransfer::withinWalkLimits(TransferTask& task, const QString& path, const QString& localPath)
{
    if (path.toUtf8().size() <= kMaxWalkPathBytes && QFile::encodeName(localPath).size() <= kMaxWalkPathBytes)
        return true;
    tellWalkLimit(task, path);
    return false;
}

void SuperTransfer::tellWalkLimit(TransferTask& task, const QString& path)
{
    if (task.walkLimitTold)
        return;
    task.walkLimitTold = true;
    // Such a path may be thousands of characters long: its two ends say
    // where it is.
    QString shown = FileSystemItem::visibleText(path);
    if (shown.size() > 160)
        shown = shown.left(60) + QChar(0x2026) + shown.right(99);
    Q_EMIT error(kMessageBoxError,
        tr("Stopped at %1: a download or removal goes at most %2 folders deep, along paths of at most %3 "
           "bytes; what lies beyond is left out.")
            .arg(shown)
            .arg(kMaxWalkDepth)
            .arg(kMaxWalkPathBytes));
}
