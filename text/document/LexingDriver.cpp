#include "text/document/LexingDriver.h"

#include "text/storage/AdaptiveRunStyles.h"

LexingDriver::LexingDriver(int64_t length)
    : styles_(new AdaptiveRunStyles(length, false))
{
}

LexingDriver::~LexingDriver() = default;

void LexingDriver::lowerStyledPosition(int64_t position)
{
    int64_t current = styled_.load(std::memory_order_acquire);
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
