/*
 * Carries a 64-bit range and value on a QScrollBar, whose own numbers are int. value64_ is the
 * value that counts; in a wide range the slider position is only a scaled image of it. The setters
 * change value64_ and then place the slider with signals blocked, while user input arrives through
 * the slider's signals and is mapped back. On both paths valueChanged reports the new and the old
 * value.
 */
#include "widgets/ScrollBar.h"

#include <algorithm>

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
    , maximum64_(QScrollBar::maximum())
    , minimum64_(QScrollBar::minimum())
    , value64_(QScrollBar::value())
{
    // Unlike NoContextMenu, this policy does not pass the request on to the parent.
    setContextMenuPolicy(Qt::PreventContextMenu);
    connect(this, &QAbstractSlider::valueChanged, this, &ScrollBar::onSliderValueChanged);
    connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBar::onActionTriggered);
}

// Scales from 0, not from minimum64_: half of maximum64_ maps to half of kSliderMax. The fraction
// is cut off, so several values can share a position and mapping back may not return the same
// value.
int ScrollBar::sliderPositionOf(int64_t value) const
{
    if (!wide())
        return static_cast<int>(value);
    return static_cast<int>(static_cast<double>(kSliderMax) / static_cast<double>(maximum64_)
                            * static_cast<double>(value));
}

// With a maximum four times kSliderMax, position 10 stands for 40.
int64_t ScrollBar::valueOfSliderPosition(int position) const
{
    if (!wide())
        return position;
    return static_cast<int64_t>(static_cast<double>(maximum64_) / static_cast<double>(kSliderMax)
                                * static_cast<double>(position));
}

bool ScrollBar::setRange64(int64_t minimum, int64_t maximum)
{
    if (minimum < 0 || maximum < minimum || (minimum == minimum64_ && maximum == maximum64_))
        return false;
    // Stored before the slider's range is touched, because the value handler that may run then
    // maps with these fields.
    maximum64_ = maximum;
    minimum64_ = minimum;
    // The slider may clamp its int value here; its value handler then derives
    // value64 again from the new range.
    QScrollBar::setRange(static_cast<int>(std::min(minimum, kSliderMax)),
                         static_cast<int>(std::min(maximum, kSliderMax)));
    // In a wide range the slider's own range may not change at all, so it
    // clamps nothing: the value is kept within the new range here, and the
    // slider placed where that value now maps to.
    const int64_t old = value64_;
    value64_ = std::max(std::min(value64_, maximum64_), minimum64_);
    const bool wasBlocked = blockSignals(true);
    QScrollBar::setValue(sliderPositionOf(value64_));
    blockSignals(wasBlocked);
    // When the slider's own clamp has already reported the change, old was read after it and no
    // second signal follows.
    if (value64_ != old)
        emit valueChanged(value64_, old);
    emit rangeChanged(minimum, maximum);
    return true;
}

// Pushes the maximum up if needed: 150 on a range of 0 to 100 gives 150 to 150.
bool ScrollBar::setMinimum64(int64_t minimum)
{
    return setRange64(minimum, std::max(minimum, maximum64_));
}

// Pulls the minimum down if needed: 50 on a range of 80 to 100 gives 50 to 50. A negative maximum
// is refused by setRange64.
bool ScrollBar::setMaximum64(int64_t maximum)
{
    return setRange64(std::min(maximum, minimum64_), maximum);
}

bool ScrollBar::setValue64(int64_t value)
{
    value = std::max(std::min(value, maximum64_), minimum64_);
    if (value == value64_)
        return false;
    const int64_t old = value64_;
    value64_ = value;
    // Unblocked, the slider would call onSliderValueChanged, which could replace the exact value
    // with one rounded to a position. The earlier state is restored so that a caller's own block
    // stays in force.
    const bool wasBlocked = blockSignals(true);
    QScrollBar::setValue(sliderPositionOf(value));
    blockSignals(wasBlocked);
    emit valueChanged(value, old);
    return true;
}

bool ScrollBar::setPageStep(int step)
{
    if (step <= 0 || step == pageStep())
        return false;
    QScrollBar::setPageStep(step);
    emit pageChanged(step);
    return true;
}

bool ScrollBar::setSingleStep(int step)
{
    if (step < 1 || step == singleStep())
        return false;
    QScrollBar::setSingleStep(step);
    emit singleStepChanged(step);
    return true;
}

void ScrollBar::onSliderValueChanged(int value)
{
    const int64_t v = valueOfSliderPosition(value);
    if (v == value64_)
        return;
    const int64_t old = value64_;
    value64_ = v;
    emit valueChanged(v, old);
}

// Qt emits this after moving the slider position but before changing its value, so the step is
// taken here in 64 bits. In a range that is not wide, onSliderValueChanged then finds the value
// already set and stays silent.
void ScrollBar::onActionTriggered(int action)
{
    const int64_t old = value64_;
    switch (action) {
    case SliderSingleStepAdd:
        // Stops at the end of the range: 95 plus a step of 10 with maximum 100 gives 100.
        value64_ = std::min(value64_ + singleStep(), maximum64_);
        break;
    case SliderPageStepAdd:
        value64_ = std::min(value64_ + pageStep(), maximum64_);
        break;
    case SliderSingleStepSub:
        value64_ = std::max(value64_ - singleStep(), minimum64_);
        break;
    case SliderPageStepSub:
        value64_ = std::max(value64_ - pageStep(), minimum64_);
        break;
    case SliderToMinimum:
        value64_ = minimum64_;
        break;
    case SliderToMaximum:
        value64_ = maximum64_;
        break;
    case SliderMove:
        value64_ = valueOfSliderPosition(sliderPosition());
        break;
    default:
        break;
    }
    // Qt has moved the slider by the step counted in positions, each of which can span many
    // values; this puts it where the 64-bit value belongs.
    if (wide())
        setSliderPosition(sliderPositionOf(value64_));
    if (value64_ != old)
        emit valueChanged(value64_, old);
}
