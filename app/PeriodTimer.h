#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

// A single-shot timer that its owner can also fire itself once the period has
// passed: a thread whose event loop is flooded would otherwise see the timeout
// late. One period produces exactly one timeout, from the timer or from check().
class PeriodTimer : public QObject {
    Q_OBJECT

public:
    explicit PeriodTimer(QObject* parent = nullptr);

    // Starts a period of msec; a running period restarts from now.
    void start(int msec);
    bool isActive() const;
    // Fires now when the running period is over.
    void check();

    // Milliseconds on the clock that start() and check() read: the wall clock
    // unless a test hands in its own. The toolkit timer keeps real time.
    using Clock = std::function<int64_t()>;
    void setClock(Clock clock);

Q_SIGNALS:
    void timeout();

private:
    void onTimeout();

    QTimer* timer_;
    Clock clock_;
    int interval_ = 0;
    // Milliseconds since the epoch; 0 when no period runs.
    int64_t startTime_ = 0;
};
