/*
 * Keeps a time for each text position as runs of 8 ms steps since the layer's timer started, and
 * turns the latest one in a range into a date through one of two bases. followChange keeps the
 * runs aligned with the text as it grows and shrinks.
 */
#include "text/storage/TimestampLayer.h"

#include "text/storage/RunStyles.h"
#include "text/storage/StorageHost.h"

#include <QDateTime>

TimestampLayer::TimestampLayer(StorageHost* document, int64_t length)
    : times_(new Uint32SkipRunStyles(length)), document_(document)
{
    timer_.start();
}

TimestampLayer::~TimestampLayer() = default;

bool TimestampLayer::stamp(int64_t position, int64_t length)
{
    bool changed = false;
    // 1000 ms are stored as 125; in steps of 8 ms, 32 bits last about 397 days.
    times_->fillRange(position, static_cast<uint32_t>(timer_.elapsed() / 8), length, &changed);
    return changed;
}

void TimestampLayer::setSteps(int64_t position, int64_t length, uint32_t steps)
{
    times_->fillRange(position, steps, length);
}

void TimestampLayer::setFirstBase(int64_t epochMs)
{
    // The base is the epoch time at which the timer read 0, so that adding 8 * steps gives a date.
    firstBase_ = epochMs - timer_.elapsed();
}

void TimestampLayer::setSecondBase(int64_t epochMs)
{
    secondBase_ = epochMs - timer_.elapsed();
}

int64_t TimestampLayer::length() const
{
    return times_->length();
}

int64_t TimestampLayer::latestTime(Base base, int64_t start, int64_t end) const
{
    uint32_t latest = 0;
    for (int32_t run = times_->runFromPosition(start); run < times_->runCount(); ++run) {
        latest = std::max(latest, times_->valueOfRun(run));
        if (times_->runEnd(run) >= end)
            break;
    }
    return (base == FirstBase ? firstBase_ : secondBase_) + 8 * static_cast<int64_t>(latest);
}

QString TimestampLayer::timestampText(Base base, int64_t start, int64_t end, int formatIndex) const
{
    const int64_t time = latestTime(base, start, end);
    if (time <= 0)
        return QString();
    const QString format = document_ ? document_->dateFormat(formatIndex) : QString();
    return QDateTime::fromMSecsSinceEpoch(time).toString(format);
}

void TimestampLayer::followChange(int64_t position, int64_t insertedLength, int64_t deletedLength)
{
    // Only the net length counts: 3 bytes over 5 remove 2 positions, and equal lengths leave the
    // runs untouched.
    const int64_t delta = insertedLength - deletedLength;
    if (delta < 0)
        times_->deleteRange(position, -delta);
    else if (delta > 0)
        times_->insertSpace(position, delta, 1);
}
