#pragma once

#include "text/storage/PackedDeltaWriter.h"

#include <QByteArray>

#include <cstdint>

class CSuperBufferBase;
class UndoAction;

// Walks a decoded undo action in replay order, undo (last entry first) or redo
// (first entry first), and turns the action into its inverse as it goes: the
// bytes each replayed change deletes are collected, so that after finish()
// the action replayed the other way restores the state before this replay.
class UndoReplayReader {
public:
    UndoReplayReader(CSuperBufferBase& storage, UndoAction& action, bool redo);

    // False when every entry has been handed out; the current entry number
    // then runs n, n - 1, ... 1.
    bool nextEntry();
    int64_t entryNumber() const { return current_; }
    int64_t readPosition();
    int64_t readInsertedLength();
    int64_t readDeletedLength();
    // The recorded deleted bytes of the entry (as long as its deleted length).
    const char* readText();
    // Keeps the bytes that the replayed change at position is about to delete.
    // False when they could not be read as they are (a file-backed text whose
    // file changed): the inverse action would restore zeros, so the replay
    // must stop.
    bool collectRemovedText(int64_t position, int64_t length);
    // Undo: the number of recorded lines of the current entry (0 when none).
    int64_t lineCount();
    int64_t readLine();
    void finish();

private:
    // Reads one stream of the action: values with repeat counts, in order.
    struct Cursor {
        QByteArray bytes;
        uint64_t value = 0;
        uint64_t repeats = 0;
        int64_t running = 0;
        int64_t offset = 0;
        bool atEnd() const { return repeats == 0 && offset >= bytes.size(); }
        uint64_t next();
    };
    static QByteArray reversed(const QByteArray& stream);
    void readNextLineEntry();

    CSuperBufferBase& storage_;
    UndoAction& action_;
    int64_t handedOut_ = 0;
    int64_t current_ = 0;
    int64_t nextLineEntry_ = -1;
    bool redo_;
    QByteArray collected_;
    PackedDeltaWriter collectedOffsets_{true};
    int64_t lastCollectedLength_ = 0;
    Cursor positions_;
    Cursor insertedLengths_;
    Cursor deletedLengths_;
    Cursor textOffsets_;
    Cursor lineEntries_;
    Cursor lines_;
    Cursor lineCounts_;
};
