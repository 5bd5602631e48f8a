#pragma once

#include "text/storage/PackedDeltaWriter.h"

#include <QByteArray>

#include <cstdint>

// One undo action while it is recorded or replayed: its change entries
// (position, inserted length, deleted length, deleted bytes) in packed
// streams, the selections before and after, a name id, a time, and which lines
// it first marked as changed. Stored in the history as a StoredUndoRecord.
class UndoAction {
public:
    static constexpr uint32_t kNoName = 511;
    static constexpr uint32_t kMinutesUnset = 0xFFFFF;

    UndoAction();
    void clear();

    bool isMergeable() const { return header & 1; }
    void setMergeable(bool on) { header = on ? (header | 1u) : (header & ~1u); }
    uint32_t nameId() const { return (header >> 2) & 0x1FF; }
    void setNameId(uint32_t id) { header = (header & ~(0x1FFu << 2)) | ((id & 0x1FF) << 2); }
    uint32_t minutes() const { return (header >> 11) & 0xFFFFF; }
    void setMinutes(uint32_t value) { header = (header & ~(0xFFFFFu << 11)) | ((value & 0xFFFFF) << 11); }

    // Writes the pending line records (the entry number and the line count).
    void flushLineRecords();

    // Bit 0 mergeable, bit 1 reserved, bits 2-10 name id, bits 11-30 minutes.
    uint32_t header;
    uint32_t changeCount;
    QByteArray selectionAfter;
    QByteArray selectionBefore;
    QByteArray deletedText;
    PackedDeltaWriter positions{false};
    PackedDeltaWriter insertedLengths{true};
    PackedDeltaWriter deletedLengths{true};
    PackedDeltaWriter textOffsets{true};
    PackedDeltaWriter lineRecordEntries{true};
    PackedDeltaWriter lines{false};
    PackedDeltaWriter lineCounts{true};
    uint32_t pendingLineEntry;
    int64_t pendingLineCount;
    int64_t lineDelta;
};
