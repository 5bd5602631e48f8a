#pragma once

#include "text/storage/SharedGapText.h"
#include "text/storage/Snapshot.h"

#include <QExplicitlySharedDataPointer>

// A snapshot of a CSuperBuffer32: one more holder of its current bytes.
class Snapshot32 final : public Snapshot {
public:
    explicit Snapshot32(const QExplicitlySharedDataPointer<SharedGapText>& text);
    ~Snapshot32() override;

    char charAt(int64_t position) const override;
    const char* rangePointer(int64_t start, int64_t end) override;
    int64_t length() const override;
    const char* block16At(int64_t position) override;

private:
    QExplicitlySharedDataPointer<SharedGapText> text_;
};
