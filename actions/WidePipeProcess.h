#pragma once

#include <QProcess>

// A process whose output pipes hold a megabyte instead of the system's 64 KB.
// Its output is read on the GUI thread, once per turn of the event loop: with
// the small pipe a tool that prints fast waits for every turn, painting
// included, 64 KB at a time, where a reader of its own (grep -c on the same
// pipe) takes all it writes. Where the system refuses the size the pipe stays
// as it was. Used by ToolRunner only.
class WidePipeProcess : public QProcess {
    Q_OBJECT

public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override;
};
