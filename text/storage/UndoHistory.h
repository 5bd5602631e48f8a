#pragma once

#include "text/storage/StoredUndoRecord.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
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
// Used on the editing thread only.
class UndoHistory {
public:
    using ListEntry = std::pair<uint16_t, uint16_t>; // name id, minutes

    explicit UndoHistory(StorageHost* document);
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    void clear();
    void setCollecting(bool collecting) { collecting_ = collecting; }
    bool isCollecting() const { return collecting_; }
    void setSuspended(bool suspended) { suspended_ = suspended; }
    bool isSuspended() const { return suspended_; }

    // The first non-empty name of a nested group names the action. False when
    // the name could not be given an id (every id is in use): the action then
    // stays unnamed rather than borrowing another name.
    bool beginAction(const char* name);
    void endAction(bool mayMerge);
    // Call before the change is applied; true when it was recorded.
    bool recordChange(const TextChange& change);
    void addLineDelta(int64_t delta);

    bool canUndo() const { return currentIndex_ >= 0; }
    bool canRedo() const { return currentIndex_ + 1 < entryCount(); }
    void setSavePoint() { savePoint_ = currentIndex_; }
    int compareWithSavePoint(bool countOpenAction) const;
    int32_t currentIndex() const { return currentIndex_; }
    int32_t savePoint() const { return savePoint_; }
    int32_t entryCount() const { return static_cast<int32_t>(entries_.size()); }
    const StoredUndoRecord& entry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }

    // Decodes the entry to replay into the open action, or null (nothing to
    // replay, a group is open, or the entry cannot be decoded: replayError()
    // then says why and the history stays as it was).
    UndoAction* prepareReplay(bool redo);
    QByteArray entryBytes(bool redo) const;
    void finishReplay(bool redo);
    QString replayError() const { return replayError_; }

    std::vector<ListEntry> listEntries(bool redoSide) const;
    std::unique_ptr<UndoModel> undoModel(bool redoSide) const;

    // Process-wide action names: ids 0, 1, 2 ... in order of first use.
    // -1 for an empty name, and for a new name once all 511 ids are in use.
    static int nameId(const QByteArray& name);
    static QByteArray nameOf(int id);
    // Milliseconds since the epoch when the history first needed a time.
    static int64_t baseTime();

private:
    void store(UndoAction& action, int32_t index);
    bool tryMerge();
    void recordChangedLines(UndoAction& action, const TextChange& change);

    StorageHost* document_;
    std::unique_ptr<UndoAction> open_;
    std::deque<StoredUndoRecord> entries_;
    int32_t currentIndex_ = -1;
    int32_t depth_ = 0;
    int32_t savePoint_ = -1;
    bool collecting_ = true;
    bool suspended_ = false;
    QString replayError_;
};
