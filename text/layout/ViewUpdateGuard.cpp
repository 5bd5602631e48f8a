/*
 * Counts the open guards on a shared ScrollState, so that only the first to open and the last to
 * close start the work around a group of changes.
 */
#include "text/layout/ViewUpdateGuard.h"

#include "text/layout/ScrollRequest.h"
#include "text/layout/ScrollState.h"

ViewUpdateGuard::ViewUpdateGuard(ScrollState* state, int32_t flags) : state_(state)
{
    if (flags != 0)
        state_->request_->flags = static_cast<uint16_t>(flags);
    if (state_->nesting_++ == 0)
        state_->enterOutermost(flags);
}

ViewUpdateGuard::~ViewUpdateGuard()
{
    if (--state_->nesting_ == 0)
        state_->exitOutermost();
}

void ViewUpdateGuard::cancel()
{
    if (state_->nesting_ == 1)
        state_->clearRequest();
}
