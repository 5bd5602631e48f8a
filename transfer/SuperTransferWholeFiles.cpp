// Small files in batches: one file after the other, a tree of small files
// waits on the server for every file; a batch keeps several in flight.
#include "transfer/SuperTransfer.h"

#include "transfer/LocalConfinement.h"

#include <QFile>
#include <QThread>

void SuperTransfer::moveWholeFiles(std::vector<TransferWholeFile>& files, bool)
{
    for (TransferWholeFile& file : files)
        file.ok = false;
}

bool SuperTransfer::wholeFilesStep(TransferTask& task)
{
    const bool fetching = task.kind == DownloadTask;
    if ((!fetching && task.kind != UploadTask) || !movesWholeFiles())
        return false;
    // The files at the front that fit: whole, small, from their start.
    size_t count = 0;
    int64_t bytes = 0;
    for (const auto& item : task.items) {
        if (item->type != FileSystemItem::File || item->done != 0 || item->size <= 0
            || item->size > kDefaultBlockSize || count >= size_t(kWholeFiles) || bytes + item->size > kWholeBytes)
            break;
        ++count;
        bytes += item->size;
    }
    if (count < 2)
        return false;

    closeCurrentFiles();
    // Files that cannot take part fail before anything moves: a download
    // whose target would leave the chosen folder, an upload whose source
    // cannot be read whole.
    std::vector<TransferWholeFile> files;
    std::vector<int> slotOf(count, -1);
    for (size_t i = 0; i < count; ++i) {
        const TransferTaskItem& item = *task.items[i];
        TransferWholeFile file;
        file.path = item.path;
        file.size = item.size;
        if (fetching) {
            if (!mayWrite(task, item.localPath))
                continue;
        } else {
            QFile source(item.localPath);
            if (!source.open(QIODevice::ReadOnly)) {
                Q_EMIT error(source.error(), source.errorString() + QStringLiteral(": ") + item.localPath);
                continue;
            }
            file.data = source.read(item.size);
            if (file.data.size() != item.size)
                continue;
        }
        slotOf[i] = int(files.size());
        files.push_back(std::move(file));
    }
    if (!files.empty())
        moveWholeFiles(files, !fetching);
    if (QThread::currentThread()->isInterruptionRequested())
        return true;

    for (size_t i = 0; i < count; ++i) {
        TransferTaskItem& item = *task.items.front();
        task.currentName = fileNameOf(fetching ? item.path : item.localPath);
        task.currentType = item.type;
        bool ok = slotOf[i] >= 0;
        if (ok) {
            const TransferWholeFile& file = files[size_t(slotOf[i])];
            ok = file.ok;
            if (!ok && !file.error.isEmpty())
                Q_EMIT error(file.code, item.path + QStringLiteral(": ") + file.error);
            if (ok && fetching) {
                localCreateMode_ = item.mode < 0 ? 0600u : uint32_t(item.mode) & 0666u;
                const QString landing = partialName(item.localPath);
                ok = openLocalFile(landing, 0, QIODevice::WriteOnly | QIODevice::Unbuffered);
                if (ok && localFile_->write(file.data) != file.data.size()) {
                    Q_EMIT error(localFile_->error(), localFile_->errorString());
                    ok = false;
                }
                dropLocalFile();
                ok = ok && landWhole(landing, item.localPath);
            }
        }
        if (ok) {
            item.done = item.size;
            task.doneSize += item.size;
            ++task.successCount;
        } else {
            failItem(task, fetching ? item.path : item.localPath);
        }
        removeItem(task);
        reportProgress(task);
    }
    return true;
}
