#pragma once

#include <cstdint>

// The model of one scroll bar: a 64-bit range, value and steps. The scroll
// state sizes and moves it; the widget layer mirrors it on the real bar. An
// absent bar reads 0 everywhere and ignores every change.
class ScrollAxis {
public:
    bool isPresent() const { return present_; }
    void setPresent(bool present) { present_ = present; }

    int64_t minimum() const { return present_ ? minimum_ : 0; }
    int64_t maximum() const { return present_ ? maximum_ : 0; }
    int64_t value() const { return present_ ? value_ : 0; }
    int64_t pageStep() const { return present_ ? pageStep_ : 0; }
    int64_t singleStep() const { return present_ ? singleStep_ : 0; }

    // Each setter answers whether anything changed. The value stays inside the range.
    bool setRange(int64_t minimum, int64_t maximum);
    bool setValue(int64_t value);
    bool setPageStep(int64_t step);
    bool setSingleStep(int64_t step);

private:
    bool present_ = true;
    int64_t minimum_ = 0;
    int64_t maximum_ = 0;
    int64_t value_ = 0;
    int64_t pageStep_ = 10;
    int64_t singleStep_ = 1;
};
