/*
 * Keeps the tools in a vector and announces a change only after the vector has it, so receivers
 * that read list() see the new state.
 */
#include "app/Tools.h"

#include "app/Tool.h"

#include <algorithm>

Tools::Tools() = default;

Tools::~Tools() = default;

std::shared_ptr<Tool> Tools::addTool(const Json::Value& object)
{
    auto tool = std::make_shared<Tool>(object);
    tools_.push_back(tool);
    Q_EMIT toolAdded(tool->name(), tool->scheme());
    return tool;
}

void Tools::removeTool(const std::shared_ptr<Tool>& tool)
{
    const auto found = std::find(tools_.begin(), tools_.end(), tool);
    if (found == tools_.end())
        return;
    tools_.erase(found);
    Q_EMIT toolRemoved(tool->name(), tool->scheme());
}

void Tools::clear()
{
    std::vector<std::shared_ptr<Tool>> removed;
    // The local vector keeps the tools alive while they are announced, with the list already
    // empty.
    removed.swap(tools_);
    for (const std::shared_ptr<Tool>& tool : removed)
        Q_EMIT toolRemoved(tool->name(), tool->scheme());
}
