#pragma once

#include "kit/ToolProcess.h"

#include <QProcess>
#include <QString>

#include <memory>

class KitWindow;
class QTextDecoder;

// One run of an external tool, as a child of the kit window that started it.
// The command is split into program and arguments as a POSIX shell splits
// words (CommandLine) before any $(Name) is expanded, each piece on its own,
// so text from a document never becomes an option or a further argument; no
// shell ever reads the command. Output goes where the definition's "stdout"
// says: nowhere, the output pane, or collected for the window, as much of it
// as the window uses. Destroying a runner ends a process that still runs.
// GUI thread only.
class ToolRunner : public ToolProcess {
    Q_OBJECT

public:
    ToolRunner(std::shared_ptr<Tool> tool, QObject* parent);
    ~ToolRunner() override;

    qint64 start() override;
    qint64 processId() const override;
    bool isDetached() const override { return detached_; }

    // The process, for the output pane, which reads it through decodeOutput.
    QProcess* process() const { return process_; }
    // A read of the tool's output as UTF-8 text, through the decoder of its
    // "stdoutEncoding"; where that is UTF-8 (the locale's, mostly) a read of
    // whole, valid characters is its own text and goes through as it is.
    QByteArray decodeOutput(const QByteArray& bytes);
    QTextDecoder* ensureStdoutDecoder();
    QTextDecoder* decoder() const { return decoder_.get(); }
    const QString& capturedText() const { return capturedText_; }

private:
    QString expand(const QString& text) const;
    void showOutputPane(KitWindow* kit);
    void feedStdin();
    void captureStdout();
    void reportError();
    void reportFinished();
    // Reports a start that could not be made; 0, the process id of no process.
    qint64 failToStart(const QString& reason);
    void playSound() const;

    QProcess* process_;
    QString stdinText_;
    QString capturedText_;
    // The most of the output that is kept, -1 for all of it.
    int outputLimit_ = -1;
    std::unique_ptr<QTextDecoder> decoder_;
    bool utf8Output_ = false;
    // The decoder read the start of the output, byte order mark and all.
    bool outputStarted_ = false;
    bool detached_ = false;
};
