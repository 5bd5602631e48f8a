// The document's side of undo: opening and closing actions, the save point and
// its reports, and the replay of one action through the normal change flow.
#include "text/document/Document.h"

#include "text/document/SciEvents.h"
#include "text/document/UndoGroupGuard.h"
#include "text/storage/CSuperBufferBase.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/UndoAction.h"
#include "text/storage/UndoHistory.h"
#include "text/storage/UndoModel.h"
#include "text/storage/UndoReplayReader.h"

#include <algorithm>
#include <vector>

void Document::beginUndoAction(const char* name)
{
    undoHistory_->beginAction(name);
}

bool Document::continueUndoAction()
{
    return undoHistory_->continueLastAction();
}

void Document::endUndoAction(bool mayMerge)
{
    undoHistory_->endAction(mayMerge);
}

bool Document::isUndoCollectionEnabled() const
{
    return undoHistory_->isCollecting();
}

void Document::setUndoCollection(bool collect)
{
    undoHistory_->setCollecting(collect);
}

void Document::deleteUndoHistory()
{
    undoDropped_ = false;
    // Forgetting how the text got here does not make it the saved text: a
    // modified document stays modified, or closing it would not ask to save.
    if (savePointRelation(true) != 0) {
        undoHistory_->clearKeepingModified();
        return;
    }
    undoHistory_->clear();
    reportSavePoint(true);
}

bool Document::canUndo() const
{
    return undoHistory_->canUndo();
}

bool Document::canRedo() const
{
    return undoHistory_->canRedo();
}

void Document::setSavePoint()
{
    undoHistory_->setSavePoint();
    dropSearchWindow(true);
    // The lexer and the scanners read the text through the storage's read
    // buffers, which re-pointing the text at the saved file frees: they stop
    // first. Saves that change nothing leave them running.
    if (storage_->rebindsToFile()) {
        const bool paused = pauseTasks();
        storage_->rebindToFile();
        resumeTasks(paused);
    } else {
        storage_->rebindToFile();
    }
    reportSavePoint(true);
}

int Document::savePointRelation(bool countOpenAction) const
{
    if (alwaysSaved_)
        return 0;
    return undoHistory_->compareWithSavePoint(countOpenAction);
}

void Document::reportSavePoint(bool atSavePoint)
{
    if (atSavePoint) {
        SpinLockGuard guard(prepareLock_);
        lineStates_->setBits(0, LineStateFlags::Saved, 0, lineCount());
    }
    postDocumentEvent(QSharedPointer<QEvent>(new SciSaveStateChangeEvent(!atSavePoint)));
}

std::unique_ptr<UndoModel> Document::createUndoModel(bool redo) const
{
    return undoHistory_->undoModel(redo);
}

bool Document::performUndoStep(bool redo, DocWatcher* watcher, bool restoreSelection)
{
    UndoHistory& history = *undoHistory_;
    if (history.groupingDepth() != 0)
        return false;
    const int32_t index = history.currentIndex() + (redo ? 1 : 0);
    if (index < 0 || index >= history.entryCount())
        return false;
    checkReadError();
    checkReadOnly();
    if (replaceDepth_ != 0 || isReadOnly())
        return false;
    replaceDepth_ = 1;
    bool replayed = false;
    {
        // The group opens before the action is decoded into the open slot:
        // the save state it remembers must not count the replayed action as
        // an unsaved change, or leaving the save point would go unreported.
        UndoGroupGuard group(this, "", UndoGroupGuard::NoUndoAction);
        UndoAction* action = history.prepareReplay(redo);
        if (action) {
            const QByteArray selectionAfter = action->selectionAfter;
            const QByteArray selectionBefore = action->selectionBefore;
            if (restoreSelection && redo && watcher)
                watcher->restoreSelectionResetX(selectionBefore);
            history.setSuspended(true);
            UndoReplayReader reader(*storage_, *action, redo);
            bool complete = true;
            std::vector<int64_t> lines;
            while (reader.nextEntry()) {
                const int64_t position = reader.readPosition();
                const int64_t deleteLength = reader.readInsertedLength();
                const int64_t insertLength = reader.readDeletedLength();
                const char* text = reader.readText();
                if (!reader.collectRemovedText(position, deleteLength)) {
                    complete = false;
                    break;
                }
                fillChange(currentChange_, position, insertLength, text, deleteLength);
                currentChange_.tag = 0;
                const int64_t linesBefore = storage_->lineCount();
                queueModification(currentChange_);
                storage_->applyChange(currentChange_);
                if (!redo) {
                    // The lines this action first marked as changed get back
                    // the marks they had before it.
                    lines.clear();
                    for (int64_t n = reader.lineCount(); n > 0; --n)
                        lines.push_back(reader.readLine());
                    if (!lines.empty()) {
                        std::sort(lines.begin(), lines.end());
                        const bool saved = savePointRelation(false) > 0;
                        const uint8_t setMask = saved ? LineStateFlags::Saved : 0;
                        const uint8_t clearMask =
                            LineStateFlags::ChangedSinceSave | (saved ? 0 : LineStateFlags::Saved);
                        const int64_t lineCountNow = storage_->lineCount();
                        for (size_t i = 0; i < lines.size();) {
                            size_t j = i + 1;
                            while (j < lines.size() && lines[j] <= lines[j - 1] + 1)
                                ++j;
                            const int64_t first = std::max<int64_t>(0, lines[i]);
                            const int64_t last = std::min<int64_t>(lines[j - 1], lineCountNow - 1);
                            if (first <= last)
                                setLineStateBits(first, setMask, clearMask, last - first + 1);
                            i = j;
                        }
                    }
                }
                currentChange_.lineDelta = storage_->lineCount() - linesBefore;
                reportChange(currentChange_);
            }
            history.setSuspended(false);
            if (complete) {
                reader.finish();
                history.finishReplay(redo);
                if (restoreSelection && watcher && redo)
                    watcher->restoreSelectionAfter(selectionAfter);
                else if (restoreSelection && watcher)
                    watcher->restoreSelectionBefore(selectionBefore);
                replayed = true;
            } else {
                // The text now sits between two states of the history, which
                // can describe neither: it goes, and the text stays modified.
                history.abandonReplay();
                dropUndoHistory(QStringLiteral("The text that this undo would remove could not be read from its "
                                               "file: the undo stopped part way, and the changes can no longer be "
                                               "undone."));
                checkReadError();
            }
        }
    }
    replaceDepth_ = 0;
    return replayed;
}
