#pragma once

#include <json/value.h>

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class SuperApplication;
class TerminalView;
class TerminalWindow;

// The program as a person has it for an SSH server: the terminal window with
// the shipped settings and a fresh profile, and a tab of a saved session that
// logs in by its stored key, the login pane's "save the login" checked. A
// benchmark makes it first thing after the process set-up and times what it
// does through the tab.
class SshTabProgram {
public:
    // name: the benchmark's, for its messages.
    SshTabProgram(const char* name, int& argc, char** argv);

    SuperApplication& app() const { return *app_; }
    TerminalWindow* window() const { return window_; }

    // Saves a session for the server on the loopback port (its keys and
    // extra ones), opens its tab and waits for the shell's prompt.
    TerminalView* openTab(int port, const QString& keyPath, const Json::Value& extra = Json::Value());

    // Prints the reason and ends the process at once.
    [[noreturn]] void fail(const QString& why) const;
    // Ends the process at once once the figures are out: its tab and window
    // are not closed as a person closes them, and that is not what is timed.
    [[noreturn]] void finish() const;

private:
    const char* name_;
    QTemporaryDir profiles_;
    std::unique_ptr<SuperApplication> app_;
    TerminalWindow* window_ = nullptr;
};

// Runs the event loop until done() holds, looking every few milliseconds;
// the loop sleeps in between, as the program's own does.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);
