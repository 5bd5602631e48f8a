#pragma once

#include <QByteArray>
#include <QObject>

// A session log as a commander writes to it. The session layer's loggers
// implement it; a commander holds weak references, so a log may go away at
// any time.
class TermLogSink : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Tovik::LogType bits of what the log records.
    virtual int kinds() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool isPaused() const = 0;
    // One record; unlogged marks text written while logging was paused.
    virtual void writeRecord(const QByteArray& text, bool unlogged) = 0;
};
