#pragma once

#include <QObject>
#include <QString>

#include <memory>

class Tool;

// One run of an external tool, made by the actions layer (through KitHooks)
// as a child of the kit window that runs it. It expands the tool's command,
// feeds its input, routes its output and reports the end. Destroying a runner
// whose process still runs ends that process. GUI thread only.
class ToolProcess : public QObject {
    Q_OBJECT

public:
    ToolProcess(std::shared_ptr<Tool> tool, QObject* parent)
        : QObject(parent)
        , tool_(std::move(tool))
    {
    }

    const std::shared_ptr<Tool>& tool() const { return tool_; }
    // Starts the process; its id, 0 when nothing started.
    virtual qint64 start() = 0;
    // The id of the running process, 0 when it does not run.
    virtual qint64 processId() const = 0;
    // The process was started apart from the runner, which will report no end.
    virtual bool isDetached() const = 0;

Q_SIGNALS:
    void canceled();
    void errored(const QString& error);
    // The process ended: the tool's "stdout" destination and what it printed.
    void captured(const QString& action, const QString& stdoutText);

private:
    std::shared_ptr<Tool> tool_;
};
