#pragma once

#include <atomic>
#include <cstdint>

// The DEC locator as the host set it up. Written by the session thread, read
// by the view's thread when it decides whether a mouse event is the host's.
struct LocatorState {
    enum Event : uint8_t {
        ExplicitOnly = 0x01,
        ButtonDown = 0x02,
        ButtonUp = 0x04,
        FilterValid = 0x08,
    };

    std::atomic<uint8_t> events{0};
    // 0 reports off, 1 on, 2 one shot.
    std::atomic<uint8_t> mode{0};
    // 1 device pixels, 2 character cells.
    std::atomic<uint8_t> unit{2};
    std::atomic<int32_t> filterTop{-1};
    std::atomic<int32_t> filterBottom{-1};
    std::atomic<int32_t> filterLeft{-1};
    std::atomic<int32_t> filterRight{-1};

    void reset()
    {
        events.store(0);
        mode.store(0);
        unit.store(2);
        clearFilter();
    }
    void clearFilter() { setFilter(-1, -1, -1, -1); }
    void setFilter(int top, int left, int bottom, int right)
    {
        filterTop.store(top);
        filterLeft.store(left);
        filterBottom.store(bottom);
        filterRight.store(right);
        const bool valid = top >= 0 && left >= 0 && bottom >= 0 && right >= 0;
        if (valid)
            events.fetch_or(FilterValid);
        else
            events.fetch_and(uint8_t(~FilterValid));
    }
    bool filterValid() const { return (events.load() & FilterValid) != 0; }
    bool enabled() const { return mode.load() != 0 || filterValid(); }
};
