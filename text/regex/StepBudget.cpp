/*
 * Sets a search's step limit from its length and counts what it spends, with sums that stop at
 * UINT64_MAX instead of wrapping.
 */
#include "text/regex/StepBudget.h"

#include "text/regex/RegexRecord.h"

#include <algorithm>

StepBudget StepBudget::forPositions(int64_t positions)
{
    StepBudget budget;
    const uint64_t base = matchStepLimit();
    if (base == 0)
        return budget;
    const uint64_t count = positions > 0 ? static_cast<uint64_t>(positions) : 0;
    // Tested by division, since the product itself could overflow. The limit then becomes exactly
    // UINT64_MAX.
    const uint64_t perPositions =
        count > (UINT64_MAX - base) / StepsPerPosition ? UINT64_MAX - base : count * StepsPerPosition;
    budget.limit = base + perPositions;
    return budget;
}

uint64_t StepBudget::left() const
{
    const uint64_t bound = std::min(limit, pauseAt);
    if (stopRequested() || spent >= bound)
        return 0;
    return bound - spent;
}

bool StepBudget::spend(uint64_t steps)
{
    spent = steps > UINT64_MAX - spent ? UINT64_MAX : spent + steps;
    return !exhausted();
}
