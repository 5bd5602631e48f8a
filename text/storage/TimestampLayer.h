#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <memory>

class StorageHost;
class Uint32SkipRunStyles;

// The time of the last edit of every character, in 8-millisecond steps since
// the layer was made (32 bits cover about 397 days), from which the document
// answers when a range was last changed. GUI thread only.
class TimestampLayer {
public:
    enum Base { FirstBase = 0, SecondBase = 1 };

    TimestampLayer(StorageHost* document, int64_t length);
    ~TimestampLayer();

    // Stamps the range with now; returns whether anything changed.
    bool stamp(int64_t position, int64_t length);
    void setFirstBase(int64_t epochMs);
    void setSecondBase(int64_t epochMs);
    int64_t firstBase() const { return firstBase_; }
    int64_t secondBase() const { return secondBase_; }
    // The latest time of the runs from the one that holds start up to the first
    // that reaches end, as epoch milliseconds from the chosen base.
    int64_t latestTime(Base base, int64_t start, int64_t end) const;
    QString timestampText(Base base, int64_t start, int64_t end, int formatIndex) const;
    // New text takes the time of the run it extends until it is stamped.
    void followChange(int64_t position, int64_t insertedLength, int64_t deletedLength);
    int64_t length() const;
    // For tests: sets the stored step value over a range.
    void setSteps(int64_t position, int64_t length, uint32_t steps);

private:
    std::unique_ptr<Uint32SkipRunStyles> times_;
    StorageHost* document_;
    QElapsedTimer timer_;
    int64_t firstBase_ = 0;
    int64_t secondBase_ = 0;
};
