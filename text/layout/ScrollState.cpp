#include "text/layout/ScrollState.h"

ScrollState::ScrollState() = default;
ScrollState::~ScrollState() = default;

bool ScrollState::updateScrollBars()
{
    return false;
}

void ScrollState::entered()
{
    if (entryHook_)
        entryHook_(*this);
}

void ScrollState::carryOutRequest()
{
    if (pendingTopLine_ >= 0) {
        topLine_ = pendingTopLine_;
        pendingTopLine_ = -1;
    }
    if (carrier_ && requestFlags_ != 0)
        carrier_(*this);
    requestFlags_ = 0;
}
