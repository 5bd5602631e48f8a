#include "text/layout/ViewUpdateGuard.h"

#include "text/layout/ScrollState.h"

ViewUpdateGuard::ViewUpdateGuard(ScrollState* state, int32_t flags) : state_(state)
{
    state_->requestFlags_ |= flags;
    ++state_->updateDepth_;
}

ViewUpdateGuard::~ViewUpdateGuard()
{
    if (--state_->updateDepth_ == 0)
        state_->carryOutRequest();
}
