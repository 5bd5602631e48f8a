#pragma once

#include <json/value.h>

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class Tool;

// The list of external tools in load order: the global ones first, then those
// of each language as it is loaded. Owned by the global settings store, no
// parent; GUI thread only.
class Tools : public QObject {
    Q_OBJECT

public:
    Tools();
    ~Tools() override;

    // Wraps a copy of the object in a new shared tool and appends it.
    std::shared_ptr<Tool> addTool(const Json::Value& object);
    void removeTool(const std::shared_ptr<Tool>& tool);
    // Removes every tool, announcing each.
    void clear();

    const std::vector<std::shared_ptr<Tool>>& list() const { return tools_; }

Q_SIGNALS:
    void toolAdded(const QString& name, const QString& scheme);
    void toolRemoved(const QString& name, const QString& scheme);

private:
    std::vector<std::shared_ptr<Tool>> tools_;
};
