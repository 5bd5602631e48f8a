#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class ProgramProcess;

namespace TestSupport {

// The real program as a person meets it: the built binary on a fresh home and
// profile with the shipped settings, on an X server of its own (Xvfb) with a
// window manager, driven by xdotool. The test process takes the server's
// display for the tools it starts. A test that must read what a view shows
// installs a probe after the first start (a profile made ahead would not be a
// first start): a key binding whose script copies the active view's state to
// the clipboard as JSON, read back with xclip, from the next start on.
class ProgramUnderX {
public:
    ProgramUnderX();
    ~ProgramUnderX();

    // Empty when the server, the window manager and the program came up and
    // the program's main window is mapped; else what failed.
    QString start(const QString& program);

    QString home() const { return home_.path(); }
    // The profile folder the program reads and writes.
    QString profile() const;

    bool key(const QString& keys) const;
    bool type(const QString& text) const;
    // Puts the text into the focused field through the clipboard: a loaded X
    // server now and then loses a modifier from typed keys, never a paste.
    bool paste(const QString& text) const;
    // What the focused field holds, selected and copied to the clipboard;
    // empty when no copy came (a key that went astray), so a caller that
    // checks a field against what it put there tries again.
    QString focusedText() const;
    // Waits until a window whose title holds the text is mapped.
    bool waitForWindow(const QString& title) const;

    // Writes the probe's key binding into the profile; the program reads it
    // when it starts.
    bool installProbe() const;
    // What the active view shows: "kit", "view" (its class), "scrollLeft",
    // "scrollTop" (a display row), "rows" (the display rows the view has room
    // for), "lineCount" (display rows in all) and "lines" (the text of the rows
    // shown); an empty object when no answer came.
    QJsonObject probe() const;

    // Ends the program with a termination signal, as a desktop session does;
    // true when it exited normally.
    bool terminate();

    QString clipboard() const;

private:
    // Hands the text to xclip, which serves the clipboard from then on.
    bool setClipboard(const QString& text) const;
    QString startServer();
    QString startWindowManager();

    QTemporaryDir home_;
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> windowManager_;
    std::unique_ptr<ProgramProcess> program_;
    QByteArray previousDisplay_;
};

} // namespace TestSupport
