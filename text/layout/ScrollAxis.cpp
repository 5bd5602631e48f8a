/*
 * Applies changes to a scroll bar's range, value and steps, answering true only when a stored
 * number changed, so a caller can skip work after a repeated call.
 */
#include "text/layout/ScrollAxis.h"

#include <algorithm>

bool ScrollAxis::setRange(int64_t minimum, int64_t maximum)
{
    if (!present_)
        return false;
    // A maximum below the minimum is raised to it: (5, 3) gives the range 5 to 5.
    maximum = std::max(minimum, maximum);
    if (minimum == minimum_ && maximum == maximum_)
        return false;
    minimum_ = minimum;
    maximum_ = maximum;
    value_ = std::clamp(value_, minimum_, maximum_);
    return true;
}

bool ScrollAxis::setValue(int64_t value)
{
    if (!present_)
        return false;
    value = std::clamp(value, minimum_, maximum_);
    if (value == value_)
        return false;
    value_ = value;
    return true;
}

bool ScrollAxis::setPageStep(int64_t step)
{
    if (!present_ || step == pageStep_)
        return false;
    pageStep_ = step;
    return true;
}

bool ScrollAxis::setSingleStep(int64_t step)
{
    if (!present_ || step == singleStep_)
        return false;
    singleStep_ = step;
    return true;
}
