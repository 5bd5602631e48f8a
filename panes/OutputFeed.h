#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

class TextView;

// Hands a tool's output to its view in beats, a bounded time of appending
// each, instead of at every read. A tool that writes faster than the view can
// show would otherwise have the view redrawn after every few kilobytes, which
// leaves the window no time for anything else. While output waits, beats
// follow each other a turn of the event loop apart, so input and reads go
// between them, and the view is drawn a few times a second only. Output
// after a quiet beat shows at once, up to one slice. What waits is kept in
// pieces of at most a slice, so a backlog is never copied whole. Text and
// closing lines keep their order.
// GUI thread only.
class OutputFeed : public QObject {
    Q_OBJECT

public:
    explicit OutputFeed(TextView* view);

    void append(const QByteArray& utf8);
    // A closing line of the run, on a line of its own. What still waits goes
    // first, at once when it is little.
    void appendLine(const QByteArray& utf8);
    // Forgets what is still waiting.
    void clear();
    bool isEmpty() const { return pending_.empty(); }

private:
    void feedBeat();
    void appendNow(const QByteArray& utf8);
    void queue(const QByteArray& utf8);
    QByteArray takeSlice();
    // Holds the view's drawing while output streams in, letting a frame
    // through now and then; false lets it draw at once.
    void holdFrames(bool hold);

    QPointer<TextView> view_;
    std::deque<QByteArray> pending_;
    qsizetype pendingBytes_ = 0;
    QTimer timer_;
    bool held_ = false;
    QElapsedTimer frameClock_;
};
