// A terminal's scrollback may grow without a line limit. Its oldest lines then
// leave memory for a temporary file of the document's own (block storage with
// file blocks, read back like any huge text), so that "no limit" does not mean
// "until memory runs out".
#include "text/document/Document.h"

#include "text/document/LexingDriver.h"
#include "text/document/SciEvents.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/CSuperBuffer64.h"

#include <algorithm>

namespace {
// The styles of the history before the last sixteenth of the budget are
// forgotten once this many runs have gathered there: a run of the lexer
// costs as much memory as some bytes of text, and output such as numbered
// lines has a run every few bytes.
constexpr int32_t kForgottenStyleRuns = 65536;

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
    auto storage = std::make_unique<CSuperBuffer64>(this);
    if (ownCopyFolder_)
        storage->keepOwnCopies(ownCopyFolder_());
    return storage;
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
    if (historyBudget_ <= 0 || countedLines_ <= 0)
        return;
    const int64_t end = positionFromLine(countedLines_);
    forgetHistoryStyles(end);
    auto* storage = dynamic_cast<CSuperBuffer64*>(storage_.get());
    if (!storage || historyFileFailed_ || storage->memoryBytesBefore(end) <= historyBudget_)
        return;
    // An eighth of the budget goes at a time: a move writes it out at once,
    // and more would hold the screen up. The screen's lines after end stay.
    const bool paused = pauseTasks();
    QString error;
    if (!storage->moveToScratchFile(end, historyBudget_ - historyBudget_ / 8, historyFolder_(), &error)) {
        historyFileFailed_ = true;
        postDocumentEvent(QSharedPointer<QEvent>(new SciDocumentNoticeEvent(
            SciEventType::HistoryInMemory,
            QStringLiteral("%1\nThe scrollback is kept in memory from now on.").arg(error))));
    }
    resumeTasks(paused);
}

void Document::forgetHistoryStyles(int64_t end)
{
    if (!lexer_)
        return;
    const int64_t window = historyBudget_ / 16;
    if (end <= window)
        return;
    const int64_t cut = positionFromLine(lineFromPosition(end - window));
    {
        // Styling that lags far behind skips what would soon be forgotten.
        SpinLockGuard guard(lexer_->lock());
        const int64_t styled = lexer_->styledPosition();
        if (styled >= cut - window && lexer_->styles().runFromPosition(std::min(cut, styled)) < kForgottenStyleRuns)
            return;
    }
    // Older history is shown as plain text: its colours from the host stay.
    // No view is told: a restyle of the whole history would wrap all its
    // rows again. A view scrolled back that far keeps the colours of the lines
    // it has laid out until it lays them out again.
    const bool paused = pauseTasks();
    lexer_->forgetStylesBefore(cut);
    resumeTasks(paused);
}
