#pragma once

#include "text/storage/StoredUndoRecord.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class StorageHost;
class UndoAction;
class UndoModel;
struct TextChange;

// The undo history of one document. The document model reports every change
// before applying it; the editor core groups changes into named actions; undo
// and redo replay one stored entry at a time and store it back turned around,
// so entries at or below the current index always undo and those above redo.
// Used on the editing thread only; the compression of one large record at a
// time runs on a thread of its own, and whatever reads that record waits for it.
class UndoHistory {
public:
    using ListEntry = std::pair<uint16_t, uint32_t>; // name id, minutes (20 bits)

    explicit UndoHistory(StorageHost* document);
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    void clear();
    void setCollecting(bool collecting) { collecting_ = collecting; }
    bool isCollecting() const { return collecting_; }
    // Set while a replay applies an action: the changes it makes are not recorded.
    void setSuspended(bool suspended) { suspended_ = suspended; }
    bool isSuspended() const { return suspended_; }
    int32_t groupingDepth() const { return depth_; }

    // The first non-empty name of a nested group names the action. False when
    // the name could not be given an id (every id is in use): the action then
    // stays unnamed rather than borrowing another name.
    bool beginAction(const char* name);
    // Opens the newest action again instead, so that the changes of the group
    // join it and one undo takes back both (a Replace All that went on once
    // its search had run elsewhere). False, with nothing opened, where that
    // action is not the current state, is the saved one, or a group is open.
    bool continueLastAction();
    void endAction(bool mayMerge);
    // Call before the change is applied; true when it was recorded. A change
    // made while not collecting is not recorded, but the saved text can then
    // no longer be reached: the save point becomes unreachable.
    bool recordChange(const TextChange& change);
    // True when the last recordChange could not read the bytes the change
    // deletes (a file-backed text whose file changed): the open action is then
    // left half-written, and the caller must drop the history before applying.
    bool lastReadFailed() const { return readFailed_; }
    // False when the history collects this change but cannot hold it (its
    // deleted bytes would not fit the open action's text). The caller must
    // then drop the history before applying the change: an entry that lacks
    // it would replay wrongly.
    bool canHold(const TextChange& change) const;
    // Makes room in the open action for bytes more of deleted text at once. A
    // caller about to delete many pieces of one large text (reordering its
    // lines) spares the action's text from growing, and being copied to
    // fresh memory, piece by piece. False when the open action will not
    // record deletions of that many bytes more (no action is open, the history
    // does not collect or replays, or the bytes would not fit).
    bool reserveDeletedText(int64_t bytes);
    // Where the bytes that the last recorded change deleted begin in the open
    // action's text (openDeletedText), -1 when that change deleted nothing or
    // was not recorded. A caller that deletes lines to write them elsewhere
    // reads them there instead of keeping a copy of its own; the text stays
    // as it is until the next deletion is recorded.
    int64_t lastDeletedOffset() const { return lastDeletedOffset_; }
    std::string_view openDeletedText() const;
    // Forgets every entry and the changes of the open action, keeping the
    // open group so that it still closes as its caller expects. The text no
    // longer matches any state the history could reach back to, so the save
    // point becomes unreachable until the next save.
    void dropForUnrecordableChange();
    // Forgets every entry while the text differs from the saved one: nothing
    // the history can reach counts as saved again until the next save.
    void clearKeepingModified();
    // The most deleted bytes that one action keeps (lowered by tests).
    void setActionTextLimit(int64_t bytes) { actionTextLimit_ = bytes; }
    void addLineDelta(int64_t delta);

    bool canUndo() const { return currentIndex_ >= 0; }
    bool canRedo() const { return currentIndex_ + 1 < entryCount(); }
    void setSavePoint() { savePoint_ = currentIndex_; }
    int compareWithSavePoint(bool countOpenAction) const;
    int32_t currentIndex() const { return currentIndex_; }
    // Tells the actions at an index apart: each one stored there gets a new
    // serial, so a state reached again by undo and redo can be known.
    uint64_t serialAt(int32_t index) const
    {
        return index >= 0 && index < static_cast<int32_t>(serials_.size()) ? serials_[static_cast<size_t>(index)] : 0;
    }
    int32_t savePoint() const { return savePoint_; }
    // The save point of a history whose saved text it can no longer reach.
    static constexpr int32_t kUnreachableSavePoint = -2;
    int32_t entryCount() const { return static_cast<int32_t>(entries_.size()); }
    const StoredUndoRecord& entry(int32_t index) const;

    // Decodes the entry to replay into the open action, or null (nothing to
    // replay, a group is open, or the entry cannot be decoded: replayError()
    // then says why and the history stays as it was).
    UndoAction* prepareReplay(bool redo);
    QByteArray entryBytes(bool redo) const;
    void finishReplay(bool redo);
    // A replay that stopped part way: the open action is dropped unstored.
    void abandonReplay();
    QString replayError() const { return replayError_; }

    std::vector<ListEntry> listEntries(bool redoSide) const;
    std::unique_ptr<UndoModel> undoModel(bool redoSide) const;

    // Process-wide action names: ids 0, 1, 2 ... in order of first use.
    // -1 for an empty name, and for a new name once all 511 ids are in use.
    static int nameId(const QByteArray& name);
    static QByteArray nameOf(int id);
    // Milliseconds since the epoch when the history first needed a time.
    static int64_t baseTime();
    // The wall clock (milliseconds since the epoch) that dates new actions;
    // tests set their own to reach times far from the base time.
    void setClock(int64_t (*nowMs)()) { clock_ = nowMs; }

private:
    void store(std::unique_ptr<UndoAction> action, int32_t index);
    // Puts the record being compressed into its entry, waiting for it.
    void settle() const;
    // Stops the record being compressed, whose entry is going away.
    void abandonPending();
    bool tryMerge();
    void recordChangedLines(UndoAction& action, const TextChange& change);

    StorageHost* document_;
    int64_t (*clock_)();
    std::unique_ptr<UndoAction> open_;
    // Mutable for settle(): a reader of an entry waits for its record.
    mutable std::deque<StoredUndoRecord> entries_;
    std::deque<uint64_t> serials_;
    uint64_t lastSerial_ = 0;
    // An action of megabytes (a sort of every line) is compressed while the
    // command returns and the editor goes on; its entry holds the header alone
    // until then.
    mutable std::future<StoredUndoRecord> pendingRecord_;
    std::shared_ptr<std::atomic<bool>> pendingAbandoned_;
    mutable int32_t pendingIndex_ = -1;
    int32_t currentIndex_ = -1;
    int32_t depth_ = 0;
    int32_t savePoint_ = -1;
    // The open action is the newest entry, opened again: it goes back there.
    bool continuing_ = false;
    bool collecting_ = true;
    bool suspended_ = false;
    bool readFailed_ = false;
    int64_t lastDeletedOffset_ = -1;
    int64_t actionTextLimit_ = INT32_MAX - 64;
    QString replayError_;
};
