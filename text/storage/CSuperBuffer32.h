#pragma once

#include "text/storage/CSuperBufferBase.h"
#include "text/storage/SharedGapText.h"

#include <QExplicitlySharedDataPointer>

// The default text storage: the whole text in memory in one byte gap buffer
// shared with snapshots (copied before the first write while one holds it).
// Lengths inside are 32-bit: texts of 2 GiB and more are refused and belong in
// CSuperBuffer64.
class CSuperBuffer32 final : public CSuperBufferBase {
public:
    explicit CSuperBuffer32(StorageHost* host);
    ~CSuperBuffer32() override;

    bool applyChange(const TextChange& change) override;
    char charAt(int64_t position) const override;
    int64_t getCharRange(char* buffer, int64_t position, int64_t count) const override;
    bool matchesText(const char* text, int64_t start, int64_t end) const override;
    const char* rangePointer(int64_t position, int64_t* start, int64_t* end) const override;
    const char* block16At(int64_t position) const override;
    std::unique_ptr<Snapshot> createSnapshot() const override;
    int64_t maximumLength() const override;

    // True while a snapshot still shares the current bytes.
    bool isShared() const;
    // The bytes held for the text, the gap included.
    int64_t allocatedBytes() const;

private:
    // Texts smaller than this keep what they hold.
    static constexpr int64_t kGiveBackFrom = int64_t(1) << 20;

    void overwrite(int64_t position, const char* bytes, int64_t count);
    void giveBackRoom();

    QExplicitlySharedDataPointer<SharedGapText> text_;
};
