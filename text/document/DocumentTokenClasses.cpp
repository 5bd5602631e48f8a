/*
 * Keeps the class bytes as runs, with a spin lock taken for each call that touches them and an
 * atomic progress beside it. A run number holds only until the runs next change, so
 * runFromPosition() followed by classOfRun() can mix two states if an edit or a fill comes
 * between. The classify() here writes no classes: it just brings the progress to end().
 */
#include "text/document/DocumentTokenClasses.h"

#include "text/storage/RunStyles.h"

DocumentTokenClasses::DocumentTokenClasses(int64_t length, LexingDriver* lexer)
    : lexer_(lexer), store_(new Uint8RunStyles(length))
{
}

DocumentTokenClasses::~DocumentTokenClasses() = default;

uint8_t DocumentTokenClasses::runAt(int64_t position, int64_t* runStart, int64_t* runEnd) const
{
    // One hold of the lock covers the lookup and the three reads, so the bounds and the class
    // belong to the same run.
    SpinLockGuard guard(lock_);
    const int32_t run = store_->runFromPosition(position);
    *runStart = store_->runStart(run);
    *runEnd = store_->runEnd(run);
    return store_->valueOfRun(run);
}

void DocumentTokenClasses::lowerProgress(int64_t position)
{
    int64_t current = progress_.load(std::memory_order_acquire);
    // A failed exchange reloads current, so the loop ends once another thread has gone lower: from
    // 500, position 200 is stored and position 800 is not.
    while (position < current && !progress_.compare_exchange_weak(current, position, std::memory_order_acq_rel)) {
    }
}

bool DocumentTokenClasses::prepare()
{
    return progress() < end_;
}

void DocumentTokenClasses::classify(const std::atomic<uint8_t>&)
{
    setProgress(end_);
}

void DocumentTokenClasses::classifyAhead(int64_t, int64_t, const std::atomic<uint8_t>&) {}

void DocumentTokenClasses::fillZero(int64_t start, int64_t end)
{
    if (end <= start)
        return;
    SpinLockGuard guard(lock_);
    store_->fillRange(start, 0, end - start);
}

void DocumentTokenClasses::insertSpace(int64_t position, int64_t length)
{
    SpinLockGuard guard(lock_);
    store_->insertSpace(position, length, 1);
}

void DocumentTokenClasses::deleteRange(int64_t position, int64_t length)
{
    SpinLockGuard guard(lock_);
    store_->deleteRange(position, length);
}

uint8_t DocumentTokenClasses::classOfRun(int32_t run) const
{
    SpinLockGuard guard(lock_);
    return store_->valueOfRun(run);
}

int32_t DocumentTokenClasses::runFromPosition(int64_t position) const
{
    SpinLockGuard guard(lock_);
    return store_->runFromPosition(position);
}

int32_t DocumentTokenClasses::runCount() const
{
    SpinLockGuard guard(lock_);
    return store_->runCount();
}

int64_t DocumentTokenClasses::runEnd(int32_t run) const
{
    SpinLockGuard guard(lock_);
    return store_->runEnd(run);
}
