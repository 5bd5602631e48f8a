#pragma once

#include <QScrollBar>

#include <cstdint>

// A scroll bar whose range and value are 64-bit, for views with more lines or
// pixels than an int holds. While the maximum fits into 32 bits the slider
// agrees with the 64-bit value one to one; above that the slider runs from 0
// to INT32_MAX and positions are scaled. Callers use the 64-bit operations
// and the 64-bit valueChanged, never the inherited int ones. GUI thread only.
class ScrollBar : public QScrollBar {
    Q_OBJECT

public:
    static constexpr int64_t kSliderMax = 2147483647;

    explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // False (and nothing changes) for a negative minimum, a maximum below the
    // minimum or the current range.
    bool setRange64(int64_t minimum, int64_t maximum);
    bool setMinimum64(int64_t minimum);
    bool setMaximum64(int64_t maximum);
    // Clamps into the range; false when the value stays as it was.
    bool setValue64(int64_t value);
    bool setPageStep(int step);
    bool setSingleStep(int step);

    int64_t maximum64() const { return maximum64_; }
    int64_t minimum64() const { return minimum64_; }
    int64_t value64() const { return value64_; }

signals:
    void pageChanged(int page);
    void rangeChanged(qint64 minimum, qint64 maximum);
    void singleStepChanged(int singleStep);
    void valueChanged(qint64 value, qint64 oldValue);

private:
    bool wide() const { return maximum64_ > kSliderMax; }
    int sliderPositionOf(int64_t value) const;
    int64_t valueOfSliderPosition(int position) const;
    void onSliderValueChanged(int value);
    void onActionTriggered(int action);

    int64_t maximum64_ = 0;
    int64_t minimum64_ = 0;
    int64_t value64_ = 0;
};
