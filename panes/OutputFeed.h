#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

class TextView;

// Hands a tool's output to its view at most once per beat, a bounded time of
// appending each, instead of at every read. A tool that writes faster than
// the view can show would otherwise have the view redrawn after every few
// kilobytes, which leaves the window no time for anything else. Output after
// a quiet beat shows at once, up to one slice. What waits is kept in pieces
// of at most a slice, so a backlog is never copied whole. Text and closing
// lines keep their order.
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

    QPointer<TextView> view_;
    std::deque<QByteArray> pending_;
    qsizetype pendingBytes_ = 0;
    QTimer timer_;
};
