#pragma once

#include "text/storage/Snapshot.h"
#include "text/storage/TextArrayData.h"

#include <QExplicitlySharedDataPointer>

// A snapshot of a CSuperBuffer64: one more holder of its block text, read
// through the reading thread's own cache and read buffers.
class Snapshot64 final : public Snapshot {
public:
    explicit Snapshot64(const QExplicitlySharedDataPointer<TextArrayData>& data);
    ~Snapshot64() override;

    char charAt(int64_t position) const override;
    const char* rangePointer(int64_t start, int64_t end) override;
    int64_t length() const override;
    const char* block16At(int64_t position) override;
    QString readError() const override;
    bool rangeReadable(int64_t start, int64_t end) const override;

private:
    QExplicitlySharedDataPointer<TextArrayData> data_;
};
