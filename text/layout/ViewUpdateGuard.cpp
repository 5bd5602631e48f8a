#include "text/layout/ViewUpdateGuard.h"

#include "text/layout/ScrollState.h"

ViewUpdateGuard::ViewUpdateGuard(ScrollState* state, int32_t flags) : state_(state)
{
    if (state_->updateDepth_++ == 0)
        state_->entered();
    state_->requestFlags_ |= flags;
}

ViewUpdateGuard::~ViewUpdateGuard()
{
    if (--state_->updateDepth_ == 0)
        state_->carryOutRequest();
}
