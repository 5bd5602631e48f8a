/*
 * Carries out the changes of the text and tells the rest of the document about them. Insertions
 * and deletions come down to replaceRange, which checks the request, opens an undo group, records
 * the change, applies it to the storage and reports it. Structures that hold positions are told
 * later: queueModification gathers adjoining changes in pendingChange_, and notifyModified passes
 * the sum on when a change elsewhere arrives or the group ends. The order matters, because history
 * needs the old text and the followers need matching positions.
 */
#include "text/document/Document.h"

#include "text/document/CodecAdapter.h"
#include "text/document/DocumentTokenClasses.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingDriver.h"
#include "text/document/MatchScanner.h"
#include "text/document/SciEvents.h"
#include "text/document/UndoGroupGuard.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/AttributeLayer.h"
#include "text/storage/CSuperBufferBase.h"
#include "text/storage/DecorationLayers.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/TimestampLayer.h"
#include "text/storage/UndoHistory.h"

#include <algorithm>
#include <cstring>

bool Document::insertString(int64_t position, const std::string& text)
{
    return replaceRange(position, static_cast<int64_t>(text.size()), text.data(), 0);
}

bool Document::insertBytes(int64_t position, const char* text, int64_t length)
{
    return replaceRange(position, length, text, 0);
}

bool Document::insertBytes(int64_t position, const char* text, int64_t length, KnownLineEnds& lineEnds)
{
    // The pointer to the caller's line ends is held for this one call, where fillChange picks it
    // up. The destructor clears it on an exception too, so a later edit cannot meet a dangling
    // pointer.
    struct Reset {
        KnownLineEnds*& ends;
        ~Reset() { ends = nullptr; }
    } reset{knownLineEnds_};
    knownLineEnds_ = &lineEnds;
    return replaceRange(position, length, text, 0);
}

bool Document::deleteChars(int64_t position, int64_t length)
{
    return replaceRange(position, 0, nullptr, length);
}

void Document::fillChange(ChangeRecord& change, int64_t position, int64_t insertLength, const char* text,
                          int64_t deleteLength) const
{
    change = storage_->describeChange(position, text, insertLength, deleteLength,
                                      static_cast<uint64_t>(static_cast<int64_t>(changeTag_)));
    change.lineEnds = knownLineEnds_;
    // At or past the end the change belongs to the last line.
    const int64_t lastLine = storage_->lineCount() - 1;
    if (position >= storage_->length())
        change.firstLine = lastLine;
    if (deleteLength > 0 && position + deleteLength >= storage_->length())
        change.lastLine = lastLine;
}

// Returns true once the change is applied, and false if it is refused or empty. A null text with a
// length to insert stands for the storage's pending chunk, and a length of -1 for a text that ends
// in a zero byte.
bool Document::replaceRange(int64_t position, int64_t insertLength, const char* text, int64_t deleteLength)
{
    if (text && insertLength == -1)
        insertLength = static_cast<int64_t>(std::strlen(text));
    if (deleteLength <= 0 && insertLength <= 0)
        return false;
    // The primitive guards itself: no caller can move it outside the text.
    if (position < 0 || insertLength < 0 || deleteLength < 0 || position > length() ||
        deleteLength > length() - position)
        return false;
    if (insertLength > 0 && !text && !storage_->pendingChunk())
        return false;
    checkReadError();
    checkReadOnly();
    // A change made from within another one, such as by a watcher, is refused: currentChange_ and
    // the storage are in use.
    if (replaceDepth_ != 0)
        return false;
    // An exception part way (the storage or a watcher out of memory) goes to
    // the caller, but must not leave every later edit refused as re-entrant.
    struct DepthReset {
        int32_t& depth;
        ~DepthReset() { depth = 0; }
    } depthReset{replaceDepth_};
    replaceDepth_ = 1;
    // checkReadOnly only announces the attempt; the refusal is made here.
    if (isReadOnly())
        return false;
    fillChange(currentChange_, position, insertLength, text, deleteLength);
    // INT64_MIN as position marks that there is no current change.
    if (!storage_->checkChange(currentChange_).isEmpty()) {
        // The storage cannot hold the result (a text grown past its limit): nothing changes.
        currentChange_.position = INT64_MIN;
        return false;
    }
    const char* name = insertLength > 0 && deleteLength > 0 ? "Replace Text"
                       : deleteLength > 0                   ? "Delete Text"
                                                            : "Insert Text";
    {
        UndoGroupGuard group(this, name, UndoGroupGuard::MayMerge);
        // The guard may have reported to watchers; the lines are taken again.
        fillChange(currentChange_, position, insertLength, text, deleteLength);
        // Taken inside the group, so that the difference below covers this change alone.
        const int64_t linesBefore = storage_->lineCount();
        // A change the history cannot hold is still the user's edit: it is
        // applied, and the history goes first so that no undo replays a text
        // it does not describe.
        if (!undoHistory_->canHold(currentChange_))
            dropUndoHistory(QStringLiteral("The change of %1 bytes is too large for the undo history: it was "
                                           "applied, and the earlier changes can no longer be undone.")
                                .arg(std::max(currentChange_.insertedLength, currentChange_.deletedLength)));
        // Queued before it is applied: if an earlier change does not adjoin this one, it is
        // flushed now, while the storage still holds the text that the earlier change left.
        queueModification(currentChange_);
        // Recorded before applyChange, since the text to be removed must still be in the storage
        // to be read. A refusal costs the history only if a read failed.
        if (!undoHistory_->recordChange(currentChange_) && undoHistory_->lastReadFailed())
            dropUndoHistory(QStringLiteral("The text this change removes could not be read from its file: the "
                                           "change was applied, and the earlier changes can no longer be undone."));
        storage_->applyChange(currentChange_);
        // The line delta is known only after the change is applied, so the history gets it
        // afterwards.
        currentChange_.lineDelta = storage_->lineCount() - linesBefore;
        if (currentChange_.lineDelta != 0)
            undoHistory_->addLineDelta(currentChange_.lineDelta);
        reportChange(currentChange_);
    }
    return true;
}

void Document::dropUndoHistory(const QString& reason)
{
    undoHistory_->dropForUnrecordableChange();
    undoDropped_ = true;
    postDocumentEvent(QSharedPointer<QEvent>(new SciDocumentNoticeEvent(SciEventType::UndoHistoryDropped, reason)));
}

void Document::checkReadOnly()
{
    if (!isReadOnly() || readOnlyNotifying_ != 0)
        return;
    // An attempt to edit made while the event is handled comes back here; the flag keeps it from
    // posting another event.
    readOnlyNotifying_ = 1;
    if (testNotificationBits(uint64_t(1) << 43))
        postDocumentEvent(QSharedPointer<QEvent>(new SciTryModifyReadOnlyEvent));
    readOnlyNotifying_ = 0;
}

void Document::queueModification(const ChangeRecord& change)
{
    dropSearchWindow(true);
    {
        SpinLockGuard guard(columnMarkLock_);
        // A mark at or after the change may have a wrong column or position now and is emptied.
        // Marks before it stay good, since columns are counted from the left.
        for (ColumnMark& mark : columnMarks_) {
            if (change.position <= mark.position)
                mark = ColumnMark();
        }
    }
    // A change that starts where the pending one's insertion ends is added to it. With 3 bytes
    // inserted at 10, an insertion of 2 at 13 makes one change of 5 at 10. Typing thus costs the
    // followers one shift instead of many.
    if (pendingChange_.position != INT64_MIN && pendingChange_.position + pendingChange_.insertedLength == change.position) {
        pendingChange_.insertedLength += change.insertedLength;
        pendingChange_.deletedLength += change.deletedLength;
        return;
    }
    flushPendingModification();
    pendingChange_.position = change.position;
    pendingChange_.tag = change.tag;
    pendingChange_.insertedLength = change.insertedLength;
    pendingChange_.deletedLength = change.deletedLength;
}

void Document::flushPendingModification()
{
    if (pendingChange_.position == INT64_MIN)
        return;
    // A copy is passed on, because notifyModified clears the pending change while its argument is
    // still in scope.
    const ChangeRecord change = pendingChange_;
    notifyModified(change);
}

// Moves everything that holds positions along with the change, and tells the watchers after that,
// so that what they read already fits the new text.
void Document::notifyModified(const ChangeRecord& change)
{
    const int64_t position = change.position;
    const int64_t inserted = change.insertedLength;
    const int64_t deleted = change.deletedLength;
    const int64_t delta = inserted - deleted;
    multiChange_->addModification(position, inserted, deleted);
    {
        SpinLockGuard guard(prepareLock_);
        editedSpans_.follow(position, inserted, deleted);
    }
    // The attributes are told of a replacement of equal length too, as its old text is gone; the
    // structures under delta != 0 follow only the net shift. Replacing 5 bytes at 100 with 8 gives
    // them 3 more at 100.
    if (delta != 0 || deleted != 0) {
        if (attributes_)
            attributes_->followChange(position, inserted, deleted);
    }
    if (delta != 0) {
        if (lexer_) {
            SpinLockGuard guard(lexer_->lock());
            lexer_->styles().applyLengthChange(position, delta);
        }
        if (tokenClasses_) {
            if (delta > 0)
                tokenClasses_->insertSpace(position, delta);
            else
                tokenClasses_->deleteRange(position, -delta);
        }
        for (LanguageEngine* engine :
             {regionBuilder_.get(), indentEngine_.get(), foldEngine_.get(), outlineEngine_.get(), completeEngine_.get()}) {
            if (engine)
                engine->applyLengthChange(position, delta);
        }
        if (timestamps_)
            timestamps_->followChange(position, std::max<int64_t>(0, delta), std::max<int64_t>(0, -delta));
        decorations_->applyLengthChange(position, delta);
        for (auto& scanner : matchScanners_) {
            if (scanner)
                scanner->applyLengthChange(position, delta);
        }
    }
    if (position < restyleFrom_)
        noteTailSeen(position);
    forEachWatcher([&](DocWatcher* watcher) { watcher->modified(change); });
    pendingChange_.position = INT64_MIN;
}

// Moves the state from 0 to 1 and leaves other states alone. The old state is read first: if it
// was already 1 and the position lies at or after tailStart_, restyleFrom_ keeps its value.
void Document::noteTailSeen(int64_t position)
{
    int expected = 0;
    const bool wasInForce = tailState_.load(std::memory_order_acquire) == 1;
    tailState_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    if (!(wasInForce && position >= tailStart_))
        restyleFrom_ = position;
}

void Document::reportChange(const ChangeRecord& change)
{
    // Counted before the test below, so with coalescing on, the first change of a group still
    // posts its event and the later ones do not.
    ++multiChange_->count;
    shiftSelections(change);
    if (testNotificationBits(uint64_t(1) << 40) && !(coalesceTextChanges_ && multiChange_->count > 1)) {
        postDocumentEvent(QSharedPointer<QEvent>(
            new SciTextChangeEvent(SciEventType::TextChange, change.position,
                                   static_cast<int64_t>(static_cast<int32_t>(change.tag)), change.lineDelta,
                                   change.insertedLength, change.deletedLength)));
    }
}

void Document::shiftSelections(const ChangeRecord& change)
{
    forEachWatcher([&](DocWatcher* watcher) { watcher->changed(change); });
}

void Document::notifyEditGroupStart()
{
    multiChange_->linesBefore = lineCount();
    forEachWatcher([](DocWatcher* watcher) { watcher->editGroupStarted(); });
}

void Document::notifyEditGroupEnd()
{
    // The pending change has to be flushed first, as notifyModified adds it to the event that is
    // posted here.
    flushPendingModification();
    multiChange_->linesAfter = lineCount();
    const QSharedPointer<QEvent> event = multiChange_;
    postDocumentEvent(event);
    // The posted event shares the old object, so the next group needs a fresh one to write to,
    // with its count starting again.
    multiChange_.reset(new SciTextMultiChangeEvent);
}
