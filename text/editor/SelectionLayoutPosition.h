#pragma once

// The editor's selection positions as the layout takes them and back. The
// cached x stays behind: the layout has its own.

#include "text/editor/SelectionPosition.h"
#include "text/layout/LayoutPosition.h"

#include <cstdint>

// Virtual space never exceeds SelectionPosition::kMaxVirtualSpace, so it fits the layout's 32 bits.
inline LayoutPosition toLayout(const SelectionPosition& p)
{
    return LayoutPosition{p.position(), static_cast<int32_t>(p.virtualSpace()), p.atWrapEnd()};
}

inline SelectionPosition fromLayout(const LayoutPosition& p)
{
    return SelectionPosition(p.position, p.virtualSpace, p.atWrapEnd);
}
