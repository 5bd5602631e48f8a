#pragma once

#include <QString>

#include <cstdint>
#include <string>

class QDateTime;

// The process-wide diagnostic trace file. It is open while at least one
// component has asked for it; each opening starts a file named by its time in
// the profile's "terminal/logs/debug" folder, readable by the user only.
// Never write a secret to it.

// Callers pair their enables and disables.
void setDebugLogEnabled(bool on);
// One message (UTF-8); dropped while the log is closed.
void writeDebugLog(const std::string& text);
bool isDebugLogOpen();

// The clock that names the files: local time unless a test hands in its own;
// null restores it.
void setDebugLogClock(QDateTime (*now)());

// Where the log goes while no settings store (and so no profile) exists: a
// folder of the user's own, ending with a slash.
QString debugLogFallbackFolder();

// Writes an enter line now and a leave line with the elapsed time when it ends,
// indented by one nesting level shared by all threads.
class TraceScope {
public:
    explicit TraceScope(const QString& name);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    QString name_;
    int64_t start_;
};
