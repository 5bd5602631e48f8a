#pragma once
// What the press and the pointer handling of the editor share: the modifier
// bits a mouse event carries, how far a second click may land from the first,
// the notification mask bit of an event type, and the dwell time that stands
// for no dwell notices.
#include "text/document/SciEvents.h"
#include "text/editor/Editor.h"

#include <cmath>
#include <cstdint>

namespace PointerRules {

constexpr int32_t kShift = 0x02000000;
constexpr int32_t kControl = 0x04000000;
constexpr int32_t kAlt = 0x08000000;
constexpr double kClickSlop = 3.0;
constexpr int32_t kNeverDwell = 10000000;

inline uint64_t maskOfType(int type)
{
    const int bit = notificationBitOfType(type);
    return bit >= 0 ? uint64_t(1) << bit : 0;
}

inline bool nearPoint(Editor::Point a, Editor::Point b)
{
    return std::fabs(a.x - b.x) <= kClickSlop && std::fabs(a.y - b.y) <= kClickSlop;
}

} // namespace PointerRules
