#include "widgets/TabSlideOffsets.h"

#include <QEasingCurve>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// About one frame of a 60 Hz screen.
constexpr int kFrameMs = 16;

} // namespace

TabSlideOffsets::TabSlideOffsets(QWidget* bar)
    : bar_(bar)
    , timer_(new QTimer(bar))
{
    timer_->setInterval(kFrameMs);
    QObject::connect(timer_, &QTimer::timeout, bar, [this] { tick(); });
    clock_.start();
}

int TabSlideOffsets::offset(int index) const
{
    if (index < 0 || index >= slides_.size())
        return 0;
    const Slide& s = slides_.at(index);
    const qint64 elapsed = clock_.elapsed() - s.start;
    if (s.distance == 0 || s.duration <= 0 || elapsed >= s.duration)
        return 0;
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    const double left = 1.0 - curve.valueForProgress(static_cast<double>(elapsed) / s.duration);
    return static_cast<int>(std::lround(s.distance * left));
}

void TabSlideOffsets::slide(int index, int distance, int durationMs)
{
    if (index < 0)
        return;
    if (index >= slides_.size())
        slides_.resize(index + 1);
    // A tab that is still on its way starts the new slide from where it is.
    slides_[index] = Slide{offset(index) + distance, clock_.elapsed(), durationMs};
    if (!timer_->isActive())
        timer_->start();
    bar_->update();
}

void TabSlideOffsets::swap(int a, int b)
{
    if (a < 0 || b < 0)
        return;
    const int size = std::max(a, b) + 1;
    if (size > slides_.size())
        slides_.resize(size);
    std::swap(slides_[a], slides_[b]);
}

void TabSlideOffsets::clear()
{
    slides_.clear();
    timer_->stop();
}

void TabSlideOffsets::tick()
{
    bar_->update();
    for (int i = 0; i < slides_.size(); ++i) {
        if (offset(i) != 0)
            return;
    }
    // The frame just asked for paints every tab in its place.
    clear();
}
