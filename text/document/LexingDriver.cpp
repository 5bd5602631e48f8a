/*
 * Keeps the style runs and the styled position that a derived lexer works with, and supplies
 * defaults for its optional operations. Style values are reached under lock_, the shown range
 * under its own lock, and the styled position is atomic.
 */
#include "text/document/LexingDriver.h"

#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>

LexingDriver::LexingDriver(int64_t length)
    : styles_(new AdaptiveRunStyles(length, false))
{
}

LexingDriver::~LexingDriver() = default;

void LexingDriver::lowerStyledPosition(int64_t position)
{
    int64_t current = styled_.load(std::memory_order_acquire);
    // Retries until the exchange succeeds or the position is already low enough, so a concurrent
    // deeper invalidation is not undone.
    while (position < current && !styled_.compare_exchange_weak(current, position, std::memory_order_acq_rel)) {
    }
}

uint32_t LexingDriver::styleAt(int64_t position)
{
    SpinLockGuard guard(lock_);
    return styles_->valueAt(position);
}

void LexingDriver::invalidate(int64_t start, int64_t)
{
    lowerStyledPosition(start);
}

void LexingDriver::invalidateEdited(int64_t start, int64_t, int64_t end)
{
    invalidate(start, end);
}

bool LexingDriver::canStyleWithin(int64_t, int32_t)
{
    return true;
}

bool LexingDriver::isCommentStyle(uint32_t)
{
    return false;
}

void LexingDriver::setShownRange(int64_t start, int64_t end)
{
    {
        SpinLockGuard guard(shownLock_);
        if (start == shownStart_ && end == shownEnd_)
            return;
        shownStart_ = start;
        shownEnd_ = end;
    }
    // Raised after the range is stored, so whoever sees the new count reads this range or a later
    // one.
    shownChanges_.fetch_add(1, std::memory_order_acq_rel);
}

std::pair<int64_t, int64_t> LexingDriver::shownRange() const
{
    SpinLockGuard guard(shownLock_);
    return {shownStart_, shownEnd_};
}

uint32_t LexingDriver::plainStyle()
{
    return 0;
}

void LexingDriver::forgetStylesBefore(int64_t position)
{
    // Asked for before the lock is taken, so an override does not run with it held.
    const uint32_t plain = plainStyle();
    SpinLockGuard guard(lock_);
    const int64_t end = std::min(position, styles_->length());
    if (end <= 0)
        return;
    styles_->fillRange(0, plain, end);
    // Only moves forward: forgetting up to 200 raises a styled position of 120 to 200 and leaves
    // 600 as it is.
    if (styledPosition() < end)
        setStyledPosition(end);
}
