// A terminal's scrollback may grow without a line limit. Its oldest lines then
// leave memory for a temporary file of the document's own (block storage with
// file blocks, read back like any huge text), so that "no limit" does not mean
// "until memory runs out".
#include "text/document/Document.h"

#include "text/document/SciEvents.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/TextArrayData.h"

#include <algorithm>

namespace {
// Memory blocks are moved whole: small enough that one move frees memory
// soon, large enough that the block index stays short.
int64_t historyBlockSize(int64_t budget)
{
    return std::clamp<int64_t>(budget / 16, 4096, 1024 * 1024);
}
} // namespace

std::unique_ptr<CSuperBufferBase> Document::makeStorage(bool huge)
{
    if (!huge)
        return std::make_unique<CSuperBuffer32>(this);
    if (historyBudget_ > 0)
        return std::make_unique<CSuperBuffer64>(this, historyBlockSize(historyBudget_));
    return std::make_unique<CSuperBuffer64>(this);
}

bool Document::keepHistoryInFile(std::function<QString()> folder, int64_t memoryBudget)
{
    if (length() != 0 || !folder || memoryBudget <= 0)
        return false;
    historyFolder_ = std::move(folder);
    historyBudget_ = memoryBudget;
    historyFileFailed_ = false;
    setStorageKind(true);
    return true;
}

void Document::moveHistoryToFile()
{
    if (historyBudget_ <= 0 || historyFileFailed_ || countedLines_ <= 0)
        return;
    auto* storage = dynamic_cast<CSuperBuffer64*>(storage_.get());
    if (!storage)
        return;
    const int64_t end = positionFromLine(countedLines_);
    if (storage->memoryBytesBefore(end) <= historyBudget_)
        return;
    // Half the budget stays, so that the next move comes only after as much
    // new history again; the screen's lines after end stay in memory.
    const bool paused = pauseTasks();
    QString error;
    if (!storage->moveToScratchFile(end, historyBudget_ / 2, historyFolder_(), &error)) {
        historyFileFailed_ = true;
        postDocumentEvent(QSharedPointer<QEvent>(new SciDocumentNoticeEvent(
            SciEventType::HistoryInMemory,
            QStringLiteral("%1\nThe scrollback is kept in memory from now on.").arg(error))));
    }
    resumeTasks(paused);
}
