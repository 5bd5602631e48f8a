#include "app/PeriodTimer.h"

#include <QDateTime>
#include <QTimer>

PeriodTimer::PeriodTimer(QObject* parent)
    : QObject(parent)
    , timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &PeriodTimer::onTimeout);
}

void PeriodTimer::start(int msec)
{
    interval_ = msec;
    startTime_ = QDateTime::currentMSecsSinceEpoch();
    timer_->start(msec);
}

bool PeriodTimer::isActive() const
{
    return timer_->isActive();
}

void PeriodTimer::check()
{
    if (startTime_ > 0 && QDateTime::currentMSecsSinceEpoch() - startTime_ >= interval_)
        onTimeout();
}

void PeriodTimer::onTimeout()
{
    timer_->stop();
    startTime_ = 0;
    Q_EMIT timeout();
}
