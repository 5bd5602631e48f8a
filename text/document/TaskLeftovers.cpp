/*
 * Links the collectors of one thread through outer_, the newest being current, so nested ones must
 * be destroyed in the reverse order of their making, on the same thread.
 */
#include "text/document/TaskLeftovers.h"

namespace {

thread_local TaskLeftovers* currentLeftovers = nullptr;

} // namespace

TaskLeftovers::TaskLeftovers()
    : outer_(currentLeftovers)
{
    currentLeftovers = this;
}

TaskLeftovers::~TaskLeftovers()
{
    currentLeftovers = outer_;
    free();
}

void TaskLeftovers::free()
{
    held_.clear();
}

void TaskLeftovers::release(std::shared_ptr<void> owner)
{
    if (owner && currentLeftovers)
        currentLeftovers->held_.push_back(std::move(owner));
}
