#pragma once

class QObject;

// The output pane of a kit window, made above this layer, as a tool run
// whose output goes there hands itself over. GUI thread only.
class ToolOutputAccess {
public:
    virtual ~ToolOutputAccess() = default;

    // runner: the ToolRunner; the pane shows its output as it comes.
    virtual void runTool(QObject* runner) = 0;
};
