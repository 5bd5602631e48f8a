/*
 * Measures a period twice, with a toolkit timer and with a stored start time; whichever of the
 * timer and check() notices the end first runs onTimeout().
 */
#include "app/PeriodTimer.h"

#include <QDateTime>
#include <QTimer>

PeriodTimer::PeriodTimer(QObject* parent)
    : QObject(parent)
    , timer_(new QTimer(this))
    , clock_([] { return int64_t(QDateTime::currentMSecsSinceEpoch()); })
{
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &PeriodTimer::onTimeout);
}

void PeriodTimer::start(int msec)
{
    interval_ = msec;
    startTime_ = clock_();
    timer_->start(msec);
}

bool PeriodTimer::isActive() const
{
    return timer_->isActive();
}

void PeriodTimer::check()
{
    if (startTime_ > 0 && clock_() - startTime_ >= interval_)
        onTimeout();
}

void PeriodTimer::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void PeriodTimer::onTimeout()
{
    // Both are cleared before the signal, so a connected slot can call start() again.
    timer_->stop();
    startTime_ = 0;
    Q_EMIT timeout();
}
