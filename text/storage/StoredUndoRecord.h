#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>

class UndoAction;

// The compact form of an undo action kept in the history: a header and the
// action's numbers and bytes, zstd-compressed when they take more than 80 bytes.
struct StoredUndoRecord {
    static constexpr int64_t kCompressAbove = 80;
    // Records this large are compressed on several threads, away from the
    // editing thread.
    static constexpr int64_t kCompressOnThreadsFrom = int64_t(4) << 20;

    // Bit 0 compressed, bit 1 mergeable, bits 3-11 name id, bits 12-31 minutes.
    uint32_t header = 0xFFFFFFF8u;
    QByteArray data;

    bool isCompressed() const { return header & 1; }
    bool isMergeable() const { return header & 2; }
    void setMergeable(bool on) { header = on ? (header | 2u) : (header & ~2u); }
    uint32_t nameId() const { return (header >> 3) & 0x1FF; }
    uint32_t minutes() const { return header >> 12; }

    // Raising abandoned stops the compression at its next megabyte and gives
    // an empty record: nobody will read it.
    static StoredUndoRecord serialize(UndoAction& action, const std::atomic<bool>* abandoned = nullptr);
    // The record's header alone, for an entry whose data is still being made.
    static uint32_t headerOf(const UndoAction& action);
    // The bytes of the action's record before compression, near enough to
    // choose where to compress it.
    static int64_t plainSize(const UndoAction& action);
    // Fills the action from the record. A record whose data cannot be
    // decompressed or read leaves the action as it was and gives false; a
    // record decompressed once stays uncompressed.
    bool decode(UndoAction& action);
};
