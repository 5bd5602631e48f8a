#include "text/layout/ScrollState.h"

ScrollState::ScrollState() = default;
ScrollState::~ScrollState() = default;

bool ScrollState::updateScrollBars()
{
    return false;
}

void ScrollState::carryOutRequest()
{
    if (pendingTopLine_ >= 0) {
        topLine_ = pendingTopLine_;
        pendingTopLine_ = -1;
    }
    requestFlags_ = 0;
}
